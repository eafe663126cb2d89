/*
 * Judges whether a URL may serve updates and turns a redirect's Location into an absolute URL.
 * Both public functions split a URL with splitOrigin and keep no state. resolveLocation applies no
 * scheme rule to its result; that judgement belongs to allowedUpdateUrl.
 */
#include "update/package_url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace lumeno::update {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

struct Origin {
  std::string scheme;
  std::string authority;  // as written, user information removed
  std::string host;       // without brackets or port, lower case
};

bool splitOrigin(const std::string& url, Origin& out) {
  std::size_t sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  out.scheme = lower(url.substr(0, sep));
  std::size_t start = sep + 3;
  std::size_t end = url.find_first_of("/?#", start);
  std::string authority =
      url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // The last '@' ends the user information, so a@b@host leaves host.
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  out.authority = authority;
  // An IPv6 address holds colons itself, so its end is the bracket and not the first colon:
  // [::1]:80 gives ::1.
  if (!authority.empty() && authority[0] == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    out.host = lower(authority.substr(1, close - 1));
  } else {
    out.host = lower(authority.substr(0, authority.find(':')));
  }
  return !out.host.empty();
}

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

bool allowedUpdateUrl(const std::string& url) {
  Origin origin;
  if (!splitOrigin(url, origin)) return false;
  if (origin.scheme == "https") return true;
  return origin.scheme == "http" && isLoopbackHost(origin.host);
}

std::string resolveLocation(const std::string& base, const std::string& location) {
  if (location.find("://") != std::string::npos &&
      location.find("://") < location.find_first_of("/?#"))
    return location;
  Origin origin;
  if (!splitOrigin(base, origin)) return location;
  if (location.rfind("//", 0) == 0) return origin.scheme + ":" + location;
  std::string prefix = origin.scheme + "://" + origin.authority;
  if (!location.empty() && location[0] == '/') return prefix + location;
  std::size_t pathStart = base.find('/', base.find("://") + 3);
  std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  // Keeps the base path up to its last slash: /x/y.zip with z.zip gives /x/z.zip. Dot segments are
  // not collapsed.
  return prefix + path.substr(0, path.rfind('/') + 1) + location;
}

}  // namespace lumeno::update
