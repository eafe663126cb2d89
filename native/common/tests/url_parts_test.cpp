/*
 * Checks how URLs are split into scheme, authority and host, which malformed ones are refused, and
 * how text is escaped for a query.
 */
#include "common/url_parts.h"

#include <gtest/gtest.h>

namespace lumeno {
namespace {

struct ParseCase {
  std::string url;
  bool ok;
  std::string scheme, hostPort, hostname;
};

TEST(ParseUrl, SplitsWhatTheBridgeComparesAndRefusesMalformedInput) {
  // The scheme is lowered while the host keeps its case. User info is dropped, and "%25" in an
  // IPv6 zone becomes "%" in the host name but stays in hostPort.
  const ParseCase cases[] = {
      {"http://192.168.1.20:8080/rec/a.m3u8?x=1", true, "http", "192.168.1.20:8080",
       "192.168.1.20"},
      {"HTTPS://Cam.Local/rec/", true, "https", "Cam.Local", "Cam.Local"},
      {"http://user:pw@10.0.0.2/x", true, "http", "10.0.0.2", "10.0.0.2"},
      {"http://[fe80::1%25eth0]:81/x", true, "http", "[fe80::1%25eth0]:81", "fe80::1%eth0"},
      {"http://[::1]/", true, "http", "[::1]", "::1"},
      {"ftp://10.0.0.2/", true, "ftp", "10.0.0.2", "10.0.0.2"},
      {"mailto:someone", true, "mailto", "", ""},
      {"http://10.0.0.2:80x/", false, "", "", ""},
      {"http://bad host/", false, "", "", ""},
      {"http://10.0.0.2/a%zz", false, "", "", ""},
      {"http://10.0.0.2/a\nb", false, "", "", ""},
      {"http://[fe80::1/", false, "", "", ""},
      {"//10.0.0.2/x", false, "", "", ""},
      {"1http://x/", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto parts = parseUrl(c.url);
    // Ends the test on a mismatch, before missing parts could be read.
    ASSERT_EQ(parts.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(parts->scheme, c.scheme);
    EXPECT_EQ(parts->hostPort, c.hostPort);
    EXPECT_EQ(parts->hostname, c.hostname);
  }
}

TEST(QueryEscape, EncodesLikeAQueryComponent) {
  EXPECT_EQ(queryEscape("https://h:1/a b/c.ts?x=1&y=~_-."),
            "https%3A%2F%2Fh%3A1%2Fa+b%2Fc.ts%3Fx%3D1%26y%3D~_-.");
  // The accented letter is two UTF-8 bytes, escaped one by one. A real "+" must become %2B, since
  // a bare one stands for a space.
  EXPECT_EQ(queryEscape("\xc3\xa9+%"), "%C3%A9%2B%25");
}

}  // namespace
}  // namespace lumeno
