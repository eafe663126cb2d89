#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/asset_handler.h"
#include "common/body_slots.h"
#include "common/shell_port.h"
#include "common/window_control.h"
#include "dispatch/dispatcher.h"

namespace lumeno {

struct ShellOptions {
  std::string title;
  int width = 1440;
  int height = 860;
  int minWidth = 900;
  int minHeight = 600;
  std::uint8_t backgroundRed = 0x1F;
  std::uint8_t backgroundGreen = 0x25;
  std::uint8_t backgroundBlue = 0x4E;
  std::uint8_t backgroundAlpha = 0xFF;
  // Names the folder of the persistent web profile (local storage, cache).
  std::string dataDirName;
  AssetHandler assets;
  // Changes with every front-end build; a change clears the engine's HTTP cache.
  std::string assetBuildId;
  // Large answers that the app's page reads once as raw bytes; emptied when the page goes.
  BodySlots* bodySlots = nullptr;
  std::function<void(WindowControl&)> startup;
  std::function<void(WindowControl&)> domReady;
  std::function<void()> shutdown;
  // Runs the page's calls; the shell only hands them over and posts the outcomes back.
  Dispatcher* dispatcher = nullptr;
  // Answers of argument-free methods that never change while the process runs, handed to the
  // page with the bootstrap script (see pageBootstrapScript).
  Json preloadedAnswers = Json::object();
};

// The desktop shell: one window with a web view showing the embedded front end, the bound
// methods and the event channel. Qt stays behind this interface.
class DesktopShell : public ShellPort {
 public:
  DesktopShell();
  ~DesktopShell() override;

  // Blocks until the window is closed (by the user, quit(), SIGTERM or SIGINT). Returns an
  // error text when the shell cannot run, "" after a normal end.
  std::string run(const ShellOptions& options);

  void emitEvent(const std::string& name, const Json& payload) override;
  std::string openUrl(const std::string& url) override;
  void shellLog(const std::string& line) override;
  void quit() override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumeno
