/*
 * Registers the handlers for the log, reveal and save calls in a method table. Each handler
 * unpacks its positional JSON arguments and hands over to the log, reveal or save functions. The
 * handlers hold the shell by reference, so the context's shell must outlive the table. The
 * piecewise saves share one StreamedSaves object, which is set up after the leftovers of earlier
 * runs are removed.
 */
#include "diag/diag_methods.h"

#include <memory>

#include "common/exit_hooks.h"
#include "common/strfmt.h"
#include "diag/downloads_dir.h"
#include "diag/file_reveal.h"
#include "diag/file_saver.h"
#include "diag/log_export.h"
#include "diag/log_ring.h"
#include "diag/streamed_save.h"

namespace lumeno {

void bindDiagMethods(MethodTable& table, ServiceContext& context) {
  ShellPort& shell = context.shell;

  table.add("GetGoLogs", [](const Json&) { return Json(goLogText()); });

  table.add("SaveLogs", [&shell](const Json& args) {
    // Without a second argument the metadata stays null, which logExportMetadata turns into an
    // empty object.
    Json meta = args.is_array() && args.size() > 1 ? args[1] : Json();
    return Json(saveLogs(downloadsDir(), argString(args, 0), meta, shell));
  });

  table.add("RevealPath", [&shell](const Json& args) {
    std::string path = argString(args, 0);
    if (!path.empty()) revealInFileManager(path, shell);
    return Json();
  });

  // The common end of SaveFile and SaveFileFinish; it runs only after the save succeeded, because
  // both savers throw on failure.
  auto announce = [&shell](const SavedFile& saved) {
    revealInFileManager(saved.path, shell);
    goLogPush("INFO", "SaveFile: wrote %zu bytes to %s", saved.size, saved.path.c_str());
    shell.shellLog(strfmt("SaveFile: wrote %zu bytes to %s", saved.size, saved.path.c_str()));
    return Json(saved.path);
  };

  table.add("SaveFile", [announce](const Json& args) {
    return announce(saveBase64File(downloadsDir(), argString(args, 0), argString(args, 1)));
  });

  // Large exports: SaveFileStart(name) -> id, SaveFileAppend(id, base64 piece) in order,
  // then SaveFileFinish(id) -> path, or SaveFileCancel(id).
  std::string journal = unfinishedSavesDir(context.brand.configDirName, processEnv);
  // An empty journal folder means that none could be determined; saves then run without records.
  if (!journal.empty()) {
    if (std::size_t cleaned = cleanUnfinishedSaves(journal); cleaned > 0)
      goLogPush("INFO", "SaveFile: removed the files of %zu unfinished save(s)", cleaned);
  }
  // At most 8 saves may be open at once. Shared ownership keeps the object alive for the handlers
  // and the exit hook alike.
  auto saves = std::make_shared<StreamedSaves>(8, journal);
  // Covers an orderly exit; after a crash the journal records let the next start clean up.
  atOrderlyExit([saves] { saves->discardAll(); });
  table.add("SaveFileStart", [saves](const Json& args) {
    return Json(saves->start(downloadsDir(), argString(args, 0)));
  });
  table.add("SaveFileAppend", [saves](const Json& args) {
    saves->append(argString(args, 0), argString(args, 1));
    return Json();
  });
  table.add("SaveFileFinish", [saves, announce](const Json& args) {
    return announce(saves->finish(argString(args, 0)));
  });
  table.add("SaveFileCancel", [saves](const Json& args) {
    saves->cancel(argString(args, 0));
    return Json();
  });
}

}  // namespace lumeno
