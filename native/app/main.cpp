#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/app.h"
#include "app/asset_server.h"
#include "app/brand_record.h"
#include "app/core_methods.h"
#include "app/debug_methods.h"
#include "app/embedded_assets.h"
#include "app/fatal.h"
#include "app/methods.h"
#include "common/body_slots.h"
#include "diag/log_ring.h"
#include "dispatch/dispatcher.h"
#include "shell/desktop_shell.h"

namespace {

// Live views make the window's software compositor allocate and free frame-sized buffers many
// times a second. glibc raises its mmap threshold to the size of each such buffer freed, so
// later ones come from the heap, whose top then stays fragmented: the process grew by tens of
// MiB a minute while its live allocations stayed under 20 MiB. A fixed threshold keeps large
// buffers in their own mappings, returned at free. The engine's processes read the variable.
void keepLargeBuffersMapped() {
#if defined(__GLIBC__)
  // A value the user chose is left to glibc, which has read it already.
  if (::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr) return;
  constexpr int threshold = 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, threshold);
  ::setenv("MALLOC_MMAP_THRESHOLD_", std::to_string(threshold).c_str(), 0);
#endif
}

}  // namespace

int main() {
  using namespace lumeno;
  keepLargeBuffersMapped();
  Brand brand;
  try {
    brand = decodeBrandRecord(embeddedBrandRecord());
  } catch (const BrandRecordError& error) {
    fatal(error.what());
  }
  logRing();

  App app(brand, processEnv);
  DesktopShell shell;
  // Declared in this order so that the dispatcher, and every call it runs, ends before the
  // services those calls use.
  BoundMethods methods(brand, shell, debugHooksEnabled(processEnv));
  DispatcherOptions dispatch;
  dispatch.fault = [](const std::string& line) { goLogPush("ERROR", "%s", line.c_str()); };
  Dispatcher dispatcher(methods.table(), dispatch);

  AssetServer assets(embeddedAssets(), kPageContentSecurityPolicy);
  ShellOptions options;
  options.title = brand.appName;
  options.dataDirName = brand.configDirName;
  options.assets = noCacheHTML([&assets](const std::string& path) { return assets.serve(path); });
  options.assetBuildId = std::string(embeddedAssetsBuildId());
  options.bodySlots = &bodySlots();
  options.startup = [&app](WindowControl& window) { app.startup(window); };
  options.domReady = [&app](WindowControl& window) { app.domReady(window); };
  options.shutdown = [&app, &dispatcher] {
    app.shutdown();
    dispatcher.close();
  };
  options.dispatcher = &dispatcher;
  // The environment is read once: the service addresses cannot change under a running page.
  options.preloadedAnswers = {{"GetEnv", getEnv(processEnv)}};

  std::string error = shell.run(options);
  if (!error.empty()) std::fprintf(stderr, "Error: %s\n", error.c_str());
  // Waits for the calls still running; their waits were cut short when the window closed.
  dispatcher.join();
  return 0;
}
