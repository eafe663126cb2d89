#include "relay/hls_lan_fetch.h"

#include <charconv>
#include <optional>

#include "common/strfmt.h"
#include "common/text.h"
#include "net/http_client.h"

namespace lumeno::relay {

namespace {

std::optional<std::size_t> decimal(const std::string& text) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

void hlsFetchLan(const std::string& url, const std::string& bearer, const UpstreamSink& sink) {
  net::HttpRequest request;
  request.url = url;
  request.timeout = std::chrono::seconds(60);
  request.lanOnly = true;
  request.maxBody = kHlsUpstreamLimit;
  if (!bearer.empty()) request.headers.emplace_back("Authorization", "Bearer " + bearer);
  bool headGiven = false;
  bool stopped = false;
  request.onHead = [&](int status, const net::HeaderList& headers) {
    headGiven = true;
    std::string type;
    std::optional<std::size_t> length;
    for (const auto& [name, value] : headers) {
      const std::string lower = toLowerAscii(name);
      if (lower == "content-type" && type.empty()) type = value;
      if (lower == "content-length" && !length) length = decimal(value);
    }
    stopped = !sink.head(status, type, length);
    return !stopped;
  };
  request.onBody = [&](const char* data, std::size_t size) {
    stopped = !sink.body(std::string_view(data, size));
    return !stopped;
  };
  net::HttpResponse response;
  try {
    response = net::httpPerform(request);
  } catch (const net::HttpError& e) {
    throw UpstreamError(UpstreamError::Kind::Transport, e.what());
  }
  if (stopped) return;
  if (!response.bodyError.empty()) {
    throw UpstreamError(UpstreamError::Kind::Read, response.bodyError);
  }
  // A cut-off segment would play as garbage; the player gets an error instead.
  if (response.truncated) {
    throw UpstreamError(UpstreamError::Kind::Read,
                        strfmt("body exceeds %zu bytes", kHlsUpstreamLimit));
  }
  // An empty body brings no first byte to announce the head.
  if (!headGiven) sink.head(response.status, response.header("Content-Type"), 0);
}

}  // namespace lumeno::relay
