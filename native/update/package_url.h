#pragma once

#include <string>

namespace lumeno::update {

// The manifest and the packages travel over https only; plain http is accepted for loopback
// hosts (a local test site).
bool allowedUpdateUrl(const std::string& url);

// Resolves a redirect's Location against the URL that answered with it.
std::string resolveLocation(const std::string& base, const std::string& location);

}  // namespace lumeno::update
