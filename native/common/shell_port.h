#pragma once

#include <string>

#include "common/json.h"

namespace lumeno {

// What the services may ask of the desktop shell. The shell implements it with Qt; tests use
// fakes. Every operation is safe to call from any thread.
class ShellPort {
 public:
  virtual ~ShellPort() = default;
  // Delivers a named event to every page listener registered with EventsOn.
  virtual void emitEvent(const std::string& name, const Json& payload) = 0;
  // Opens an http(s) URL in the user's browser. Returns an error text, empty on success.
  virtual std::string openUrl(const std::string& url) = 0;
  // The shell's own info log (not the native log ring).
  virtual void shellLog(const std::string& line) = 0;
  // Ends the application through the same road as closing the window.
  virtual void quit() = 0;
};

}  // namespace lumeno
