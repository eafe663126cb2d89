/*
 * Checks the text side of HTTP without a socket: request heads parsed into fields, one value
 * picked from a query, and answer heads written out. The request table pairs a raw head with the
 * expected outcome, and the rejected heads sit at its end with empty expectations. Heads are
 * passed without the blank line that ends them on the wire.
 */
#include "common/http_wire.h"

#include <gtest/gtest.h>

namespace lumeno {
namespace {

TEST(ParseRequestHead, ReadsMethodTargetAndConnectionRules) {
  struct Case {  // NOLINT(clang-analyzer-optin.performance.Padding): a readable test table
    std::string head;
    bool ok;
    std::string method, path, query;
    bool hasQuery, keepAlive, hasBody;
  };
  // A request with a body is expected to give up keep-alive even under HTTP/1.1, while
  // "Content-Length: 0" counts as no body and keeps it. HTTP/1.0 closes unless the client asks
  // otherwise.
  const Case cases[] = {
      {"GET /hls/a/b.ts?x=1 HTTP/1.1\r\nHost: h", true, "GET", "/hls/a/b.ts", "x=1", true, true,
       false},
      {"GET /hls/a/b.ts? HTTP/1.1", true, "GET", "/hls/a/b.ts", "", true, true, false},
      {"HEAD /x HTTP/1.0", true, "HEAD", "/x", "", false, false, false},
      {"GET /x HTTP/1.0\r\nConnection: Keep-Alive", true, "GET", "/x", "", false, true, false},
      {"GET /x HTTP/1.1\r\nconnection: upgrade, close", true, "GET", "/x", "", false, false, false},
      {"POST /x HTTP/1.1\r\nContent-Length: 5", true, "POST", "/x", "", false, false, true},
      {"POST /x HTTP/1.1\r\nContent-Length: 0", true, "POST", "/x", "", false, true, false},
      {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked", true, "POST", "/x", "", false, false,
       true},
      {"POST /x HTTP/1.1\r\nContent-Length: 5x", false, "", "", "", false, false, false},
      {"GET http://h/x HTTP/1.1", false, "", "", "", false, false, false},
      {"GET /x HTTP/2.0", false, "", "", "", false, false, false},
      {"GET /x", false, "", "", "", false, false, false},
      {"GET  HTTP/1.1", false, "", "", "", false, false, false},
      {"GET /x HTTP/1.1\r\nno colon here", false, "", "", "", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    auto head = parseRequestHead(c.head);
    // Stops the test on a mismatch, so the fields below are read only from a head that exists.
    ASSERT_EQ(head.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(head->request.method, c.method);
    EXPECT_EQ(head->request.path, c.path);
    EXPECT_EQ(head->request.query, c.query);
    // Tells "/hls/a/b.ts?" from the same path without "?", since the query text is empty in both.
    EXPECT_EQ(head->request.hasQuery, c.hasQuery);
    EXPECT_EQ(head->keepAlive, c.keepAlive);
    EXPECT_EQ(head->hasBody, c.hasBody);
  }
}

TEST(QueryValue, FirstValueDecoded) {
  // The first "u" wins; its %3A and %2F turn into ":" and "/", and its "+" into a space.
  EXPECT_EQ(queryValue("u=https%3A%2F%2Fh%2Fa+b.ts&u=second", "u"), "https://h/a b.ts");
  EXPECT_EQ(queryValue("x=1&u=v", "u"), "v");
  // The name must match as a whole, so "uu" does not answer for "u".
  EXPECT_EQ(queryValue("x=1&uu=v", "u"), "");
  EXPECT_EQ(queryValue("u", "u"), "");
  EXPECT_EQ(queryValue("", "u"), "");
  // A broken escape is handed back as written, not refused.
  EXPECT_EQ(queryValue("u=%zz", "u"), "%zz");
}

TEST(AnswerHead, CarriesLengthAndConnection) {
  // The body is 15 characters and a newline, hence the expected length of 16.
  ServerAnswer answer{404, {{"Content-Type", "text/plain; charset=utf-8"}}, "unknown session\n"};
  EXPECT_EQ(answerHead(answer, true),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Content-Length: 16\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(answerHead(ServerAnswer{200, {}, ""}, false),
            "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

}  // namespace
}  // namespace lumeno
