#pragma once

#include <string>

#include "common/brand.h"

namespace lumeno::net {

// The page the browser shows after the sign-in redirect. Only "#RGB" and "#RRGGBB" colours
// from the page's branding are used; anything else falls back to the built-in colours.
std::string signInResultPage(const BrowserBrand& brand, const Brand& record, bool ok,
                             const std::string& message);

std::string htmlEscape(const std::string& text);
bool isHexColour(const std::string& colour);

}  // namespace lumeno::net
