#pragma once

#include <optional>
#include <string>

#include "common/env.h"
#include "common/window_control.h"

namespace lumeno {

// <user configuration folder>/<configDirName>/window.json, creating the folder (0755).
// The configuration folder is $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
// Returns nullopt when no folder can be found or created.
std::optional<std::string> windowStatePath(const std::string& configDirName, const EnvLookup& env);

// The saved size when the file reads, decodes and lies within 900..10000 x 600..10000.
std::optional<WindowState> loadWindowState(const std::string& path);

// Writes {"width":W,"height":H} over the file (0644). Returns false on any failure.
bool saveWindowState(const std::string& path, WindowState state);

// Sizes the window at start: the saved size when usable, else 85 % of the current screen.
void applyStartupWindowSize(WindowControl& window, const std::optional<std::string>& statePath);

// Saves the window size at exit unless the window is full-screen or below the minimum.
void persistWindowSize(WindowControl& window, const std::optional<std::string>& statePath);

}  // namespace lumeno
