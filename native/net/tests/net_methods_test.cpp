/*
 * Binds the network methods into a MethodTable and calls several through it with a JSON array of
 * positional arguments. A raw server that echoes request heads shows what ApiRequest sent, so a
 * wrong argument order would surface in the method, path, headers or status.
 */
#include "net/net_methods.h"

#include <gtest/gtest.h>

#include "testing/http_test_server.h"
#include "testing/raw_http_server.h"

namespace lumeno {
namespace {

class QuietShell : public ShellPort {
 public:
  void emitEvent(const std::string&, const Json&) override {}
  std::string openUrl(const std::string&) override { return {}; }
  void shellLog(const std::string&) override {}
  void quit() override {}
};

TEST(NetMethods, BindsThePageMethodsWithTheirArgumentOrder) {
  Brand record;
  record.userAgent = "Lumeno-Bound/2";
  QuietShell shell;
  ServiceContext context{record, shell, [] { return BrowserBrand{}; }};
  MethodTable table;
  bindNetMethods(table, context);
  for (const char* name :
       {"ApiRequest", "LocalApiRequest", "LocalProbe", "ProbeWebSocket", "KeycloakAuthorize",
        "KeycloakAuthorizeCancel", "KeycloakLogout", "KeycloakTokenRequest", "KeycloakUserInfo"}) {
    EXPECT_NE(table.find(name), nullptr) << name;
  }

  ::lumeno::testing::RawServer server([](const std::string& head, bool&) {
    // The request head comes back as the body, with Content-Length counted from it, so the checks
    // below can read what was sent.
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
           std::to_string(head.size()) + "\r\n\r\n" + head;
  });
  // Arguments are method, URL, headers and body; the lower-case "put" must arrive as PUT in the
  // request line.
  Json api = (*table.find("ApiRequest"))(
      Json::array({"put", server.url("/v1/"), Json{{"X-A", "1"}}, "body"}));
  EXPECT_EQ(api["status"], 200);
  const std::string head = api["body"];
  EXPECT_EQ(head.rfind("PUT /v1/ ", 0), 0u) << head;
  EXPECT_NE(head.find("User-Agent: Lumeno-Bound/2\r\n"), std::string::npos);
  EXPECT_NE(head.find("X-A: 1\r\n"), std::string::npos);

  EXPECT_EQ((*table.find("LocalProbe"))(Json::array({server.url("/api/verify/"), 500})), true);
  EXPECT_TRUE((*table.find("KeycloakAuthorizeCancel"))(Json::array()).is_null());
  // The refusal arrives as a MethodError; FAIL is reached only if the call returns.
  try {
    (*table.find("LocalApiRequest"))(Json::array({"GET", "http://8.8.8.8/", Json::object(), ""}));
    FAIL() << "a public host must be refused";
  } catch (const MethodError& error) {
    EXPECT_STREQ(error.what(), "local request refused: \"8.8.8.8\" is not a LAN/appliance host");
  }
}

}  // namespace
}  // namespace lumeno
