#include "diag/url_redact.h"

#include <gtest/gtest.h>

namespace lumeno {
namespace {

TEST(RedactUrl, KeepsSchemeHostAndPathOnly) {
  struct Case {
    std::string url;
    std::string expected;
  };
  const Case cases[] = {
      {"https://user:secret@api.example.com:8443/v1/things?access_token=SECRET#frag",
       "https://api.example.com:8443/v1/things?\u2026"},
      {"http://192.168.1.20/api/token/", "http://192.168.1.20/api/token/"},
      {"http://[fe80::1]:8080/x?y=1", "http://[fe80::1]:8080/x?\u2026"},
      {"https://h/p?", "https://h/p"},
      {"https://h", "https://h"},
      {"wss://h/ws#only-fragment", "wss://h/ws"},
      {"/api/events/?token=abc", ":///api/events/?\u2026"},
      {"", "://"},
  };
  for (const auto& c : cases) EXPECT_EQ(redactURLForLog(c.url), c.expected) << c.url;
}

TEST(RedactUrl, UnparseableTextIsReplacedByItsLength) {
  const std::string cases[] = {
      "https://h/a\nb?token=SECRET",  // control character
      "https://h/\x7f",
      "https://h:port/x",  // port that is not a number
      "https://h/%zz",     // broken escape
      "1:2/x",             // colon in the first path segment without a scheme
      ":no-scheme",
      "https://[::1/x",  // unclosed IPv6 literal
  };
  for (const auto& url : cases) {
    EXPECT_EQ(redactURLForLog(url), "<unparseable url, " + std::to_string(url.size()) + " chars>")
        << url;
  }
  // The length counts bytes, not characters.
  EXPECT_EQ(redactURLForLog("\xc3\xa9\x01"), "<unparseable url, 3 chars>");
}

}  // namespace
}  // namespace lumeno
