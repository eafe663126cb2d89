/*
 * Binds the page's method names to one NetService that all of them share. Each lambda holds a
 * shared_ptr to it, so the service lives as long as any of these table entries does. Arguments are
 * read by position, so their order here is the contract with the page.
 */
#include "net/net_methods.h"

#include <memory>

#include "net/browser_sign_in.h"
#include "net/http_proxy.h"
#include "net/keycloak_client.h"

namespace lumeno {

namespace {

// The member order matters: members are built in the order of declaration, and signIn is given
// keycloak, which therefore has to stand before it. The proxy runs with the default limits and
// sends large bodies through bodySlots().
struct NetService {
  net::HttpProxy proxy;
  net::KeycloakClient keycloak;
  net::BrowserSignIn signIn;

  explicit NetService(ServiceContext& context)
      : proxy(context.brand.userAgent, {}, &bodySlots()),
        signIn(context.shell, context.brand, context.currentBrand, keycloak) {}
};

}  // namespace

void bindNetMethods(MethodTable& table, ServiceContext& context) {
  auto service = std::make_shared<NetService>(context);

  table.add("ApiRequest", [service](const Json& args) {
    return service->proxy.apiRequest(argString(args, 0), argString(args, 1), argStringMap(args, 2),
                                     argString(args, 3));
  });
  table.add("LocalApiRequest", [service](const Json& args) {
    return service->proxy.localApiRequest(argString(args, 0), argString(args, 1),
                                          argStringMap(args, 2), argString(args, 3));
  });
  table.add("LocalProbe", [service](const Json& args) {
    return Json(service->proxy.localProbe(argString(args, 0), argInt(args, 1)));
  });
  table.add("ProbeWebSocket", [service](const Json& args) {
    return service->proxy.probeWebSocket(argString(args, 0));
  });

  table.add("KeycloakAuthorize", [service](const Json& args) {
    return service->signIn.authorize(argString(args, 0), argString(args, 1), argString(args, 2));
  });
  table.add("KeycloakAuthorizeCancel", [service](const Json&) {
    // Has to reach the same signIn object that KeycloakAuthorize uses, which the shared service
    // ensures. There is no result, so the page gets a null value.
    service->signIn.cancel();
    return Json();
  });
  table.add("KeycloakTokenRequest", [service](const Json& args) {
    return service->keycloak.tokenRequest(argString(args, 0), argString(args, 1),
                                          argString(args, 2));
  });
  table.add("KeycloakUserInfo", [service](const Json& args) {
    return service->keycloak.userInfo(argString(args, 0), argString(args, 1), argString(args, 2));
  });
  table.add("KeycloakLogout", [service](const Json& args) {
    return service->keycloak.logout(argString(args, 0), argString(args, 1), argString(args, 2),
                                    argString(args, 3));
  });
}

}  // namespace lumeno
