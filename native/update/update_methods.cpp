/*
 * Assembles the updater's configuration from the service context and exposes the updater through
 * three table entries. The handlers share ownership of one Updater, so the offer recorded by a
 * check is the one a later download is compared with, and progress reads the same state.
 */
#include "update/update_methods.h"

#include <memory>

#include "diag/log_export.h"
#include "update/install_target.h"
#include "update/relaunch.h"
#include "update/update_trace.h"
#include "update/updater.h"

namespace lumeno {

void bindUpdateMethods(MethodTable& table, ServiceContext& context) {
  update::UpdaterConfig config;
  config.slug = context.brand.slug;
  config.brandManifestUrl = context.brand.updateManifestUrl;
  config.installTarget = [] { return update::currentInstallTarget(); };
  config.relaunch = [](const std::string& path) { return update::relaunchDetached(path); };
  config.quit = [&shell = context.shell] { shell.quit(); };
  config.tracePath = update::updateTracePath(context.brand.slug);
  // Must come before the config is moved into the updater in the next statement.
  setUpdateTraceFile(config.tracePath);
  auto updater = std::make_shared<update::Updater>(std::move(config));

  table.add("CheckForAppUpdate",
            [updater](const Json& args) { return updater->check(argInt(args, 0)).toJson(); });
  table.add("DownloadAndApplyUpdate", [updater](const Json& args) {
    updater->downloadAndApply(argString(args, 0), argString(args, 1));
    return Json();
  });
  table.add("GetUpdateProgress", [updater](const Json&) { return updater->progress(); });
}

}  // namespace lumeno
