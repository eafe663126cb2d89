#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include "common/json.h"

namespace lumeno::net {

// Calls to the identity server's realm endpoints. The realm may live under "/realms/" or,
// on older servers, under "/auth/realms/"; both are tried in that order.
class KeycloakClient {
 public:
  explicit KeycloakClient(std::chrono::milliseconds timeout = std::chrono::seconds(20),
                          std::size_t maxBody = std::size_t{512} << 20);

  // Each returns {"status", "body"}; failures throw MethodError with the page's text.
  Json tokenRequest(const std::string& serverUrl, const std::string& realm,
                    const std::string& formBody) const;
  Json userInfo(const std::string& serverUrl, const std::string& realm,
                const std::string& accessToken) const;
  Json logout(const std::string& serverUrl, const std::string& realm, const std::string& clientId,
              const std::string& refreshToken) const;

  // The first candidate whose discovery document answers 200; throws MethodError otherwise.
  std::string resolveRealmBase(const std::string& serverUrl, const std::string& realm) const;

 private:
  struct Answer {
    int status = 404;
    std::string body;
    std::string base;  // empty for the synthetic 404
  };
  Answer send(const std::string& serverUrl, const std::string& realm, const std::string& suffix,
              const std::string& method, const std::string& body,
              const std::vector<std::pair<std::string, std::string>>& headers) const;

  std::chrono::milliseconds timeout_;
  std::size_t maxBody_;
};

std::array<std::string, 2> keycloakBaseUrls(const std::string& serverUrl, const std::string& realm);

}  // namespace lumeno::net
