/*
 * Decides which hosts count as local, resolves names, and parses hosts and header names. Address
 * literals are judged by their range, but isLocalApplianceHost accepts every name, so a caller
 * that must stay on the LAN has to check the addresses from resolveHost as well. resolveHost uses
 * the resolver given to setHostResolver or, without one, the system's. That resolver is the only
 * state shared between calls, and resolverMu guards it.
 */
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "common/strfmt.h"
#include "net/http_client.h"
#include "net/lan_resolve.h"

namespace lumeno::net {

namespace {

bool isTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  // strchr also finds the terminating zero, so '\0' has to be ruled out separately.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool localV4(std::uint32_t a) {
  return (a >> 24) == 127 ||     // 127.0.0.0/8
         (a >> 24) == 10 ||      // 10.0.0.0/8
         (a >> 20) == 0xAC1 ||   // 172.16.0.0/12
         (a >> 16) == 0xC0A8 ||  // 192.168.0.0/16
         (a >> 16) == 0xA9FE;    // 169.254.0.0/16
}

bool localV6(const in6_addr& addr) {
  const unsigned char* b = addr.s6_addr;
  static const unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(b, mappedPrefix, 12) == 0) {
    return localV4(std::uint32_t{b[12]} << 24 | std::uint32_t{b[13]} << 16 |
                   std::uint32_t{b[14]} << 8 | b[15]);
  }
  static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (std::memcmp(b, loopback, 16) == 0) return true;
  if ((b[0] & 0xFE) == 0xFC) return true;        // fc00::/7
  // The mask keeps the top two bits of the second byte: febf:: gives 0xBF & 0xC0 = 0x80 and
  // matches, fec0:: gives 0xC0 and does not.
  return b[0] == 0xFE && (b[1] & 0xC0) == 0x80;  // fe80::/10
}

std::vector<std::string> systemResolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo would list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return {};
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, freeaddrinfo);
  std::vector<std::string> out;
  for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* src = nullptr;
    if (ai->ai_family == AF_INET) {
      src = &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr;
    } else if (ai->ai_family == AF_INET6) {
      src = &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr;
    } else {
      continue;
    }
    if (inet_ntop(ai->ai_family, src, text, sizeof text) == nullptr) continue;
    if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
  }
  return out;
}

std::mutex resolverMu;
// Use the returned reference only while holding resolverMu.
HostResolver& resolverSlot() {
  static HostResolver slot;
  return slot;
}

}  // namespace

std::string lanRefusalText(const std::string& host) {
  return "local request refused: " + quoted(host) + " is not a LAN/appliance host";
}

LanHostRefused::LanHostRefused(std::string host)
    : HttpError(lanRefusalText(host)), host_(std::move(host)) {}

// A name with a character outside the token set, such as "bad name", comes back unchanged.
// Otherwise "x-request-ID" becomes "X-Request-Id".
std::string canonicalHeaderName(const std::string& name) {
  for (unsigned char c : name) {
    if (!isTokenChar(c)) return name;
  }
  std::string out = name;
  bool upper = true;
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
    upper = c == '-';
  }
  return out;
}

bool isLocalApplianceHost(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return localV4(ntohl(v4.s_addr));
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return localV6(v6);
  return true;
}

bool isIpLiteral(const std::string& host) {
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

std::string urlHost(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  // The flag lets schemes through that curl itself cannot fetch; this function only needs the
  // host.
  CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    throw HttpInvalidRequest(strfmt("parse %s: %s", quoted(url).c_str(), curl_url_strerror(rc)));
  }
  char* raw = nullptr;
  rc = curl_url_get(parsed.get(), CURLUPART_HOST, &raw, 0);
  if (rc != CURLUE_OK) {
    throw HttpInvalidRequest(strfmt("parse %s: %s", quoted(url).c_str(), curl_url_strerror(rc)));
  }
  std::string host = raw;
  curl_free(raw);
  // curl keeps the brackets of an IPv6 host, but inet_pton rejects them.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return host;
}

void setHostResolver(HostResolver resolver) {
  std::lock_guard lock(resolverMu);
  resolverSlot() = std::move(resolver);
}

std::vector<std::string> resolveHost(const std::string& host) {
  // Copied under the lock and called outside it, so a slow lookup does not block other threads.
  HostResolver resolver;
  {
    std::lock_guard lock(resolverMu);
    resolver = resolverSlot();
  }
  return resolver ? resolver(host) : systemResolve(host);
}

}  // namespace lumeno::net
