#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/asset_server.h"
#include "app/brand_record.h"
#include "app/core_methods.h"
#include "app/debug_methods.h"
#include "app/embedded_assets.h"
#include "app/fatal.h"
#include "app/methods.h"
#include "common/body_slots.h"
#include "common/service_context.h"
#include "diag/log_ring.h"
#include "shell/desktop_shell.h"

int main() {
  using namespace lumeno;
  Brand brand;
  try {
    brand = decodeBrandRecord(embeddedBrandRecord());
  } catch (const BrandRecordError& error) {
    fatal(error.what());
  }
  logRing();

  App app(brand, processEnv);
  DesktopShell shell;
  MethodTable methods;
  ServiceContext context{brand, shell, [&app] { return app.currentBrand(); }};
  bindCoreMethods(methods, app.branding());
  bindAllMethods(methods, context);
  if (debugHooksEnabled(processEnv)) bindDebugMethods(methods, shell);

  AssetServer assets(embeddedAssets(), kPageContentSecurityPolicy);
  ShellOptions options;
  options.title = brand.appName;
  options.dataDirName = brand.configDirName;
  options.assets = noCacheHTML([&assets](const std::string& path) { return assets.serve(path); });
  options.assetBuildId = std::string(embeddedAssetsBuildId());
  options.bodySlots = &bodySlots();
  options.startup = [&app](WindowControl& window) { app.startup(window); };
  options.domReady = [&app](WindowControl& window) { app.domReady(window); };
  options.shutdown = [&app] { app.shutdown(); };
  options.methods = &methods;

  std::string error = shell.run(options);
  if (!error.empty()) std::fprintf(stderr, "Error: %s\n", error.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  // A call may still be waiting (a sign-in, a download); its thread must not outlive main's
  // objects, so leave without running destructors.
  if (shell.callsInFlight() > 0) std::_Exit(0);
  return 0;
}
