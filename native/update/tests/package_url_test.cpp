/*
 * Two tables fix which URLs may serve updates and how a redirect's Location joins its base. The
 * functions work on text alone, so no case opens a connection.
 */
#include "update/package_url.h"

#include <gtest/gtest.h>

namespace lumeno::update {
namespace {

TEST(PackageUrl, HttpsOrLoopbackHttpOnly) {
  struct Case {
    std::string url;
    bool allowed;
  };
  // The host is judged after user information and port are gone. A loopback address behind an '@'
  // is therefore allowed, while a host name that begins with one is not. Loopback excuses plain
  // http but no other scheme.
  const Case cases[] = {
      {"https://updates.example.com/p.zip", true},
      {"HTTPS://updates.example.com/p.zip", true},
      {"http://127.0.0.1:8080/p.zip", true},
      {"http://127.9.9.9/p.zip", true},
      {"http://[::1]:80/p.zip", true},
      {"http://localhost/p.zip", true},
      {"http://updates.example.com/p.zip", false},
      {"http://127.0.0.1.example.com/p.zip", false},
      {"http://user@192.168.1.2/p.zip", false},
      {"http://example.com@127.0.0.1/p.zip", true},
      {"ftp://127.0.0.1/p.zip", false},
      {"file:///tmp/p.zip", false},
      {"/relative/p.zip", false},
  };
  for (const auto& c : cases) EXPECT_EQ(allowedUpdateUrl(c.url), c.allowed) << c.url;
}

TEST(PackageUrl, RedirectLocations) {
  struct Case {
    std::string base;
    std::string location;
    std::string expected;
  };
  // The port 444 survives and the query of the base does not. A base without a path counts as the
  // folder "/".
  const Case cases[] = {
      {"https://a.example/x/y.zip", "https://b.example/z.zip", "https://b.example/z.zip"},
      {"https://a.example:444/x/y.zip?q=1", "/z.zip", "https://a.example:444/z.zip"},
      {"https://a.example/x/y.zip", "z.zip", "https://a.example/x/z.zip"},
      {"https://a.example/x/y.zip", "//c.example/z.zip", "https://c.example/z.zip"},
      {"https://a.example", "z.zip", "https://a.example/z.zip"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveLocation(c.base, c.location), c.expected);
}

}  // namespace
}  // namespace lumeno::update
