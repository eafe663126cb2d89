#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

#include "common/body_slots.h"
#include "common/json.h"

namespace lumeno::net {

// The clients behind the page's HTTP methods.
struct ProxyLimits {
  std::chrono::milliseconds cloudTimeout{20000};
  std::chrono::milliseconds lanTimeout{120000};
  // LocalProbe's time-out: zero or negative means the default; anything above the maximum is
  // the maximum, so a huge value neither overflows the clock nor holds a thread for ever.
  std::chrono::milliseconds defaultProbeTimeout{2500};
  std::chrono::milliseconds maxProbeTimeout{30000};
  std::size_t maxBody = std::size_t{512} << 20;
  std::size_t maxProbeSocketBody = std::size_t{1} << 20;
  // Answers from this size on go to the page as raw bytes through a body slot; below it the
  // JSON road is as quick (bench/local-api.sh) and spares the page a second request.
  std::size_t rawBodyFrom = std::size_t{64} << 10;
};

using StringMap = std::map<std::string, std::string>;

// Carries out the page's plain HTTP requests to the cloud and to appliances on the LAN.
// Results are the JSON records the page reads; failures throw MethodError with the page's
// text. Safe for concurrent use. Without body slots every body travels inside the JSON.
class HttpProxy {
 public:
  explicit HttpProxy(std::string userAgent, ProxyLimits limits = {}, BodySlots* slots = nullptr);

  // {"status", "body"}, or {"status", "body": "", "bodySlot"} for a large body
  Json apiRequest(const std::string& method, const std::string& url, const StringMap& headers,
                  const std::string& body) const;
  // {"status", "bodyB64", "headers"}, or with "bodyB64" empty and "bodySlot" for a large body
  Json localApiRequest(const std::string& method, const std::string& url, const StringMap& headers,
                       const std::string& bodyB64) const;
  bool localProbe(const std::string& url, long long timeoutMs) const;
  // {"status", "body"}
  Json probeWebSocket(const std::string& url) const;

  const ProxyLimits& limits() const { return limits_; }

 private:
  // Moves a large body into a slot; returns the slot id, or "" when the body stays inline.
  std::string toSlot(std::string& body) const;

  std::string userAgent_;
  ProxyLimits limits_;
  BodySlots* slots_;
};

// {"status": status, "body": body as valid UTF-8}
Json textResponse(int status, const std::string& body);

}  // namespace lumeno::net
