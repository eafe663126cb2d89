/*
 * Sends requests to an identity server's OpenID Connect endpoints and hands back status and body.
 * The realm's path prefix is not known in advance, so send and resolveRealmBase walk the
 * candidates from keycloakBaseUrls. send moves on only after a 404, whereas resolveRealmBase also
 * moves on after a transport error or any status but 200. The layout that answered is not
 * remembered, so each call starts with the first one again.
 */
#include "net/keycloak_client.h"

#include "common/method_table.h"
#include "common/strfmt.h"
#include "diag/log_ring.h"
#include "diag/url_redact.h"
#include "net/form_encode.h"
#include "net/http_client.h"
#include "net/http_proxy.h"

namespace lumeno::net {

namespace {

std::string trimSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

std::array<std::string, 2> keycloakBaseUrls(const std::string& serverUrl,
                                            const std::string& realm) {
  const std::string root = trimSlashes(serverUrl);
  return {root + "/realms/" + realm, root + "/auth/realms/" + realm};
}

KeycloakClient::KeycloakClient(std::chrono::milliseconds timeout, std::size_t maxBody)
    : timeout_(timeout), maxBody_(maxBody) {}

KeycloakClient::Answer KeycloakClient::send(
    const std::string& serverUrl, const std::string& realm, const std::string& suffix,
    const std::string& method, const std::string& body,
    const std::vector<std::pair<std::string, std::string>>& headers) const {
  for (const std::string& base : keycloakBaseUrls(serverUrl, realm)) {
    HttpRequest request;
    request.method = method;
    request.url = base + suffix;
    request.headers = headers;
    request.body = body;
    request.timeout = timeout_;
    request.maxBody = maxBody_;
    HttpResponse response;
    try {
      response = httpPerform(request);
    } catch (const HttpError& error) {
      // Both candidates lie on the same server, so a transport error ends the call without trying
      // the second.
      throw MethodError(error.what());
    }
    // Tested before the body checks, so a cut-off 404 page does not keep the second layout from
    // being tried. Other statuses, 400 and 401 included, count as the endpoint's own answer and go
    // to the caller.
    if (response.status == 404) continue;
    // Tokens cut short are worse than no tokens.
    if (!response.bodyError.empty()) throw MethodError(response.bodyError);
    if (response.truncated) {
      throw MethodError(strfmt("response body exceeds the limit of %zu bytes", maxBody_));
    }
    return {response.status, std::move(response.body), base};
  }
  // Both layouts answered 404. The default Answer has status 404 and no base, so the page receives
  // a plain 404 rather than an error.
  return {};
}

Json KeycloakClient::tokenRequest(const std::string& serverUrl, const std::string& realm,
                                  const std::string& formBody) const {
  Answer answer =
      send(serverUrl, realm, "/protocol/openid-connect/token", "POST", formBody,
           {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}});
  // An empty base marks the synthetic 404, for which there is no URL to log. The form body is left
  // out of the log line, as it can carry codes and tokens.
  if (!answer.base.empty()) {
    goLogPush("INFO", "KeycloakTokenRequest %s \u2192 %d", redactURLForLog(answer.base).c_str(),
              answer.status);
  }
  return textResponse(answer.status, answer.body);
}

Json KeycloakClient::userInfo(const std::string& serverUrl, const std::string& realm,
                              const std::string& accessToken) const {
  Answer answer =
      send(serverUrl, realm, "/protocol/openid-connect/userinfo", "GET", "",
           {{"Authorization", "Bearer " + accessToken}, {"Accept", "application/json"}});
  return textResponse(answer.status, answer.body);
}

// Builds and encodes the form itself, unlike tokenRequest, whose caller passes a finished one.
Json KeycloakClient::logout(const std::string& serverUrl, const std::string& realm,
                            const std::string& clientId, const std::string& refreshToken) const {
  // client_id first, then refresh_token: formEncode's alphabetical order gives exactly that.
  std::string form = formEncode({{"client_id", clientId}, {"refresh_token", refreshToken}});
  Answer answer = send(serverUrl, realm, "/protocol/openid-connect/logout", "POST", form,
                       {{"Content-Type", "application/x-www-form-urlencoded"}});
  return textResponse(answer.status, answer.body);
}

std::string KeycloakClient::resolveRealmBase(const std::string& serverUrl,
                                             const std::string& realm) const {
  for (const std::string& base : keycloakBaseUrls(serverUrl, realm)) {
    HttpRequest request;
    request.url = base + "/.well-known/openid-configuration";
    request.timeout = timeout_;
    // Only the status matters here. Stopping at the first body byte sets bodyError but does not
    // throw, so the status can still be read.
    request.onBody = [](const char*, std::size_t) { return false; };
    try {
      if (httpPerform(request).status == 200) return base;
    } catch (const HttpError&) {
      // Try the other layout.
    }
  }
  // Transport errors on both candidates end here too, so this text also covers a server that could
  // not be reached.
  throw MethodError(strfmt("keycloak realm '%s' not found at %s (tried /realms/ and /auth/realms/)",
                           realm.c_str(), trimSlashes(serverUrl).c_str()));
}

}  // namespace lumeno::net
