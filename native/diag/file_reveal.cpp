/*
 * Shows a saved file in the desktop's file manager by running helper programs detached from this
 * process. revealPlan only builds the list of commands, and revealInFileManager starts it, so the
 * caller never waits and learns nothing of the outcome.
 */
#include "diag/file_reveal.h"

#include <cctype>
#include <filesystem>

#include "common/shell_port.h"
#include "common/strfmt.h"

namespace lumeno {

std::string fileUri(const std::string& absolutePath) {
  std::string uri = "file://";
  for (unsigned char c : absolutePath) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      // A space becomes "%20" and "é" becomes "%C3%A9", byte by byte. A comma becomes "%2C", which
      // matters because dbus-send splits array items at commas.
      uri += strfmt("%%%02X", c);
    }
  }
  return uri;
}

DetachedPlan revealPlan(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  absolute = absolute.lexically_normal();
  std::string folder = absolute.parent_path().string();
  if (folder.empty()) folder = "/";
  DetachedPlan plan;
  // With --print-reply dbus-send waits for the answer, so a missing file manager shows in its exit
  // status and the xdg-open step gets its turn.
  plan.steps.push_back({"dbus-send", "--session", "--print-reply",
                        "--dest=org.freedesktop.FileManager1", "--type=method_call",
                        "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                        "array:string:" + fileUri(absolute.string()), "string:"});
  plan.steps.push_back({"xdg-open", folder});
  return plan;
}

void revealInFileManager(const std::string& path, ShellPort& shell) {
  std::string error = startDetached(revealPlan(path));
  if (!error.empty()) shell.shellLog("revealInFileManager failed: " + error);
}

}  // namespace lumeno
