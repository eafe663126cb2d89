#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/env.h"

namespace lumeno {

// Starts a program detached from us; returns an error text, empty on success.
using ProcessSpawner = std::function<std::string(const std::vector<std::string>& argv)>;

std::string spawnDetached(const std::vector<std::string>& argv);

// Whether the text is an absolute http:// or https:// URL with nothing a command line could
// misread (no white space or control characters).
bool isBrowserUrl(const std::string& url);

// Opens an http(s) URL in the user's browser: $BROWSER when set, else xdg-open, with the URL as
// the single argument and no shell in between.
std::string openInBrowser(const std::string& url, const EnvLookup& env,
                          const ProcessSpawner& spawn = spawnDetached);

}  // namespace lumeno
