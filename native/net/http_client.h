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
  HeaderList
      headers;       // sent as given, in order; a later entry of the same name replaces an earlier
  std::string body;  // empty: no body
  bool hasBody = false;
  std::chrono::milliseconds timeout{20000};  // overall, body reading included
  bool followRedirects = true;               // at most 10 hops
  std::size_t maxBody = std::size_t{512} << 20;
  // Only connect to addresses that pass isLocalApplianceHost, on every hop: a host name is
  // resolved and the connection pinned to its checked addresses. Such requests never go
  // through a proxy and never share connections with other requests.
  bool lanOnly = false;
  // When set, body bytes are handed here instead of being collected; return false to abort.
  std::function<bool(const char* data, std::size_t size)> onBody;
  // With onBody: the final answer's status and headers, once, before its first body byte
  // (not called for an empty body); return false to abort.
  std::function<bool(int status, const HeaderList& headers)> onHead;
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

// The request could not be built (malformed URL, method or header); nothing was sent.
class HttpInvalidRequest : public HttpError {
 public:
  using HttpError::HttpError;
};

// A lanOnly request whose host (first hop or a redirect) is not a LAN/appliance address, or
// is a name that resolves to no such address. Nothing was sent to it.
class LanHostRefused : public HttpError {
 public:
  explicit LanHostRefused(std::string host);
  const std::string& host() const { return host_; }

 private:
  std::string host_;
};

// "local request refused: \"8.8.8.8\" is not a LAN/appliance host"
std::string lanRefusalText(const std::string& host);

// A 101 answer ends the exchange at once: status 101 and the headers, no body.
HttpResponse httpPerform(const HttpRequest& request);

// "content-type" -> "Content-Type".
std::string canonicalHeaderName(const std::string& name);

// Loopback, private and link-local IP literals pass; other IP literals are refused; anything
// that is not an IP literal passes (names are checked after resolution by lanOnly requests).
bool isLocalApplianceHost(const std::string& host);

// The host of an absolute URL without port or IPv6 brackets; throws HttpInvalidRequest with
// the parser's message.
std::string urlHost(const std::string& url);

// Name resolution used by lanOnly requests: the numeric addresses of a host name, empty when
// it does not resolve. Tests replace it to control what a name points at; an empty function
// restores the system resolver.
using HostResolver = std::function<std::vector<std::string>(const std::string& host)>;
void setHostResolver(HostResolver resolver);

}  // namespace lumeno::net
