#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lumeno::net {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The one HTTP engine behind every native client (cloud proxy, LAN client, probes, HLS bridge,
// updater). Connections are reused across calls; proxies come from the usual environment
// variables; certificates are verified.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;  // sent as given, in order; a later entry of the same name replaces an earlier
  std::string body;    // empty: no body
  bool hasBody = false;
  std::chrono::milliseconds timeout{20000};  // overall, body reading included
  bool followRedirects = true;               // at most 10 hops
  std::size_t maxBody = std::size_t{512} << 20;
  // Only connect to addresses that pass isLocalApplianceHost, on every hop: a host name is
  // resolved and the connection pinned to its checked addresses.
  bool lanOnly = false;
  // When set, body bytes are handed here instead of being collected; return false to abort.
  std::function<bool(const char* data, std::size_t size)> onBody;
  // Download progress: bytes received so far and the announced total (0 when unknown).
  std::function<void(std::size_t received, std::size_t total)> onProgress;
};

struct HttpResponse {
  int status = 0;
  HeaderList headers;      // canonical names, every value in arrival order (final hop only)
  std::string body;        // empty when onBody was used
  bool truncated = false;  // the body hit maxBody
  std::string bodyError;   // non-empty when reading the body failed after the status arrived

  // First value of a header, case-insensitive name; empty when absent.
  std::string header(const std::string& name) const;
};

// Transport failure (no connection, TLS, time-out, refused LAN pin). what() is the text the
// page sees.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

HttpResponse httpPerform(const HttpRequest& request);

// "content-type" -> "Content-Type".
std::string canonicalHeaderName(const std::string& name);

// Loopback, private and link-local IP literals pass; other IP literals are refused; anything
// that is not an IP literal passes (names are checked after resolution by lanOnly requests).
bool isLocalApplianceHost(const std::string& host);

}  // namespace lumeno::net
