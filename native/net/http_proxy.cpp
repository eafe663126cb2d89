/*
 * Turns the page's HTTP calls into HttpRequest objects, runs them through httpPerform and packs
 * the answers as JSON. The cloud, LAN and WebSocket calls translate transport exceptions into
 * MethodError, while the LAN probe folds them into false. The two LAN calls check the URL's host
 * before anything is sent and also set lanOnly, so that resolved names and redirect targets are
 * checked during the transfer. The const methods only read the limits and the user agent; large
 * bodies leave through the BodySlots object passed in at construction.
 */
#include "net/http_proxy.h"

#include <algorithm>
#include <cctype>

#include "common/base64.h"
#include "common/method_table.h"
#include "common/strfmt.h"
#include "diag/log_ring.h"
#include "diag/url_redact.h"
#include "net/http_client.h"
#include "net/utf8_text.h"

namespace lumeno::net {

namespace {

using Clock = std::chrono::steady_clock;

long long millisSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::string capText(std::size_t cap) {
  return strfmt("response body exceeds the limit of %zu bytes", cap);
}

HeaderList toHeaderList(const StringMap& headers) {
  return HeaderList(headers.begin(), headers.end());
}

// The WebSocket key of the opening handshake example; the answer's accept value is not
// checked, so a fixed key is enough for a reachability probe.
constexpr const char* kProbeSocketKey = "dGhlIHNhbXBsZSBub25jZQ==";

}  // namespace

Json textResponse(int status, const std::string& body) {
  Json result = Json::object();
  result["status"] = status;
  // A JSON string has to be UTF-8, but a server may send any bytes.
  result["body"] = toValidUtf8(body);
  return result;
}

HttpProxy::HttpProxy(std::string userAgent, ProxyLimits limits, BodySlots* slots)
    : userAgent_(std::move(userAgent)), limits_(limits), slots_(slots) {}

std::string HttpProxy::toSlot(std::string& body) const {
  // With the default of 64 KiB, a body of 65535 bytes stays inline and one of 65536 bytes goes to
  // a slot. Callers read an empty id as "still inline" and then use the body, which is moved from
  // only on the other path.
  if (slots_ == nullptr || body.size() < limits_.rawBodyFrom) return "";
  return slots_->put(std::move(body));
}

Json HttpProxy::apiRequest(const std::string& method, const std::string& url,
                           const StringMap& headers, const std::string& body) const {
  HttpRequest request;
  request.method = method;
  // httpPerform sends the method as given, so "patch" would otherwise go out in lower case.
  std::transform(request.method.begin(), request.method.end(), request.method.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  request.url = url;
  request.headers = {{"User-Agent", userAgent_},
                     {"Accept", "application/json, text/plain, */*"},
                     {"Accept-Language", "en-GB,en;q=0.9"}};
  // The page's headers go after the defaults because the last value of a repeated name is the one
  // sent: a page that passes its own Accept replaces the one above.
  for (const auto& entry : headers) request.headers.push_back(entry);
  request.body = body;
  request.timeout = limits_.cloudTimeout;
  request.maxBody = limits_.maxBody;

  const std::string shownUrl = redactURLForLog(url);
  auto failed = [&](const std::string& why) {
    goLogPush("ERROR", "ApiRequest %s %s failed: %s", request.method.c_str(), shownUrl.c_str(),
              why.c_str());
    return MethodError(why);
  };
  auto start = Clock::now();
  HttpResponse response;
  try {
    response = httpPerform(request);
  } catch (const HttpInvalidRequest& error) {
    // A malformed request goes back to the page without a log line; transport failures are logged
    // through failed.
    throw MethodError(error.what());
  } catch (const HttpError& error) {
    throw failed(error.what());
  }
  // A cut-off body would reach the page as if it were whole.
  if (!response.bodyError.empty()) throw failed(response.bodyError);
  // Reaching maxBody is no exception in httpPerform: it returns the shortened body with its normal
  // status and sets truncated.
  if (response.truncated) throw failed(capText(request.maxBody));
  goLogPush("INFO", "ApiRequest %s %s \u2192 %d (%lldms, %zuB)", request.method.c_str(),
            shownUrl.c_str(), response.status, millisSince(start), response.body.size());
  // toSlot may move the body out, so the log line above, which reads its size, has to come first.
  std::string slot = toSlot(response.body);
  if (slot.empty()) return textResponse(response.status, response.body);
  return Json{{"status", response.status}, {"body", ""}, {"bodySlot", std::move(slot)}};
}

Json HttpProxy::localApiRequest(const std::string& method, const std::string& url,
                                const StringMap& headers, const std::string& bodyB64) const {
  HttpRequest request;
  // An empty argument means a request without a body, so hasBody is left alone. Bad base64 ends
  // the call before any connection is made.
  if (!bodyB64.empty()) {
    std::string error;
    auto decoded = base64Decode(bodyB64, &error);
    if (!decoded) throw MethodError(error);
    request.body = std::move(*decoded);
    request.hasBody = true;
  }
  std::string host;
  try {
    host = urlHost(url);
  } catch (const HttpInvalidRequest& error) {
    throw MethodError(error.what());
  }
  // Shared by the check before the request and by the one httpPerform makes during it, so the page
  // sees the same text for both.
  auto refuse = [](const std::string& refusedHost) {
    goLogPush("ERROR", "LocalApiRequest refused non-LAN host %s", quoted(refusedHost).c_str());
    return MethodError(lanRefusalText(refusedHost));
  };
  // This settles only address literals. A name such as "example.com" passes here and is judged by
  // its resolved addresses under lanOnly.
  if (!isLocalApplianceHost(host)) throw refuse(host);

  request.method = method;
  request.url = url;
  request.headers = toHeaderList(headers);
  request.timeout = limits_.lanTimeout;
  request.maxBody = limits_.maxBody;
  request.lanOnly = true;

  const std::string shownUrl = redactURLForLog(url);
  auto start = Clock::now();
  HttpResponse response;
  try {
    response = httpPerform(request);
  } catch (const HttpInvalidRequest& error) {
    throw MethodError(error.what());
  } catch (const LanHostRefused& error) {
    // LanHostRefused derives from HttpError, so this handler has to stand before the general one.
    // After a redirect error.host() is the redirect's target, not the host of url.
    throw refuse(error.host());
  } catch (const HttpError& error) {
    goLogPush("ERROR", "LocalApiRequest %s %s failed: %s", method.c_str(), shownUrl.c_str(),
              error.what());
    throw MethodError(error.what());
  }
  if (!response.bodyError.empty()) throw MethodError(response.bodyError);
  if (response.truncated) throw MethodError(capText(request.maxBody));
  goLogPush("INFO", "LocalApiRequest %s %s \u2192 %d (%lldms, %zuB)", method.c_str(),
            shownUrl.c_str(), response.status, millisSince(start), response.body.size());

  Json headerMap = Json::object();
  for (const auto& [name, value] : response.headers) {
    // The first value of a repeated header wins: "X-Multi: one" followed by "X-Multi: two" gives
    // "one".
    if (!headerMap.contains(name)) headerMap[name] = toValidUtf8(value);
  }
  // Assigned member by member: a braced list would copy the multi-megabyte body text.
  Json result = Json::object();
  result["status"] = response.status;
  std::string slot = toSlot(response.body);
  if (slot.empty()) {
    // Base64 carries binary bodies such as images unchanged, where toValidUtf8 could alter them.
    result["bodyB64"] = base64Encode(response.body);
  } else {
    result["bodyB64"] = "";
    result["bodySlot"] = std::move(slot);
  }
  result["headers"] = std::move(headerMap);
  return result;
}

bool HttpProxy::localProbe(const std::string& url, long long timeoutMs) const {
  try {
    if (!isLocalApplianceHost(urlHost(url))) return false;
  } catch (const HttpInvalidRequest&) {
    return false;
  }
  HttpRequest request;
  request.url = url;
  // With the default limits, 0 or -5 gives 2500 ms, 1000 stays 1000 and 60000 is cut to 30000.
  request.timeout = timeoutMs <= 0 ? limits_.defaultProbeTimeout
                                   : std::chrono::milliseconds(std::min<long long>(
                                         timeoutMs, limits_.maxProbeTimeout.count()));
  request.lanOnly = true;
  // Any answer will do: stop at the first body byte.
  request.onBody = [](const char*, std::size_t) { return false; };
  try {
    // Stopping from onBody sets bodyError instead of throwing, so the call returns normally. The
    // status is not looked at: a 404 or 500 also proves that the host is reachable.
    httpPerform(request);
    return true;
  } catch (const LanHostRefused&) {
    return false;
  } catch (const HttpInvalidRequest&) {
    return false;
  } catch (const HttpError& error) {
    goLogPush("INFO", "LocalProbe %s unreachable: %s", redactURLForLog(url).c_str(), error.what());
    return false;
  }
}

Json HttpProxy::probeWebSocket(const std::string& url) const {
  HttpRequest request;
  if (url.rfind("wss://", 0) == 0) {
    request.url = "https://" + url.substr(6);
  } else if (url.rfind("ws://", 0) == 0) {
    request.url = "http://" + url.substr(5);
  } else {
    request.url = url;
  }
  request.headers = {{"Upgrade", "websocket"},
                     {"Connection", "Upgrade"},
                     {"Sec-WebSocket-Version", "13"},
                     {"Sec-WebSocket-Key", kProbeSocketKey}};
  request.timeout = limits_.cloudTimeout;
  request.maxBody = limits_.maxProbeSocketBody;
  try {
    HttpResponse response = httpPerform(request);
    // A 101 is reported like any other status; httpPerform ends the exchange there, so an open
    // socket does not hold the call until the time-out.
    return textResponse(response.status, response.body);
  } catch (const HttpError& error) {
    throw MethodError(error.what());
  }
}

}  // namespace lumeno::net
