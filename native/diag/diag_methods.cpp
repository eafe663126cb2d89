#include "diag/diag_methods.h"

#include "common/strfmt.h"
#include "diag/downloads_dir.h"
#include "diag/file_reveal.h"
#include "diag/file_saver.h"
#include "diag/log_export.h"
#include "diag/log_ring.h"

namespace lumeno {

void bindDiagMethods(MethodTable& table, ServiceContext& context) {
  ShellPort& shell = context.shell;

  table.add("GetGoLogs", [](const Json&) { return Json(goLogText()); });

  table.add("SaveLogs", [&shell](const Json& args) {
    Json meta = args.is_array() && args.size() > 1 ? args[1] : Json();
    return Json(saveLogs(downloadsDir(), argString(args, 0), meta, shell));
  });

  table.add("RevealPath", [&shell](const Json& args) {
    std::string path = argString(args, 0);
    if (!path.empty()) revealInFileManager(path, shell);
    return Json();
  });

  table.add("SaveFile", [&shell](const Json& args) {
    SavedFile saved = saveBase64File(downloadsDir(), argString(args, 0), argString(args, 1));
    revealInFileManager(saved.path, shell);
    goLogPush("INFO", "SaveFile: wrote %zu bytes to %s", saved.size, saved.path.c_str());
    shell.shellLog(strfmt("SaveFile: wrote %zu bytes to %s", saved.size, saved.path.c_str()));
    return Json(saved.path);
  });
}

}  // namespace lumeno
