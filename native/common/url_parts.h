#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumeno {

// The pieces of an absolute URL that the bridge decides on.
struct UrlParts {
  std::string scheme;    // lower case
  std::string hostPort;  // authority without user info, as written ("[fe80::1]:8080")
  std::string hostname;  // host without port and brackets, IPv6 zone unescaped
};

// Parses scheme://authority... Fails on control characters, bad percent escapes, characters
// a host cannot hold and non-numeric ports. A URL without "//" has an empty authority.
std::optional<UrlParts> parseUrl(std::string_view url);

// Query-component encoding: unreserved characters stay, space becomes "+", everything else
// is percent-encoded in upper-case hex.
std::string queryEscape(std::string_view text);

// The inverse for a query component: "+" is a space, "%XX" a byte; malformed escapes stay as
// they are.
std::string queryUnescape(std::string_view text);

}  // namespace lumeno
