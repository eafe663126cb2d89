#include "relay/hls_lan_fetch.h"

#include "common/strfmt.h"
#include "net/http_client.h"

namespace lumeno::relay {

UpstreamAnswer hlsFetchLan(const std::string& url, const std::string& bearer) {
  net::HttpRequest request;
  request.url = url;
  request.timeout = std::chrono::seconds(60);
  request.lanOnly = true;
  request.maxBody = kHlsUpstreamLimit;
  if (!bearer.empty()) request.headers.emplace_back("Authorization", "Bearer " + bearer);
  net::HttpResponse response;
  try {
    response = net::httpPerform(request);
  } catch (const net::HttpError& e) {
    throw UpstreamError(UpstreamError::Kind::Transport, e.what());
  }
  if (!response.bodyError.empty()) {
    throw UpstreamError(UpstreamError::Kind::Read, response.bodyError);
  }
  // A cut-off segment would play as garbage; the player gets an error instead.
  if (response.truncated) {
    throw UpstreamError(UpstreamError::Kind::Read,
                        strfmt("body exceeds %zu bytes", kHlsUpstreamLimit));
  }
  return UpstreamAnswer{response.status, response.header("Content-Type"), std::move(response.body)};
}

}  // namespace lumeno::relay
