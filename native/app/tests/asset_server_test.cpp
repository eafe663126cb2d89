/*
 * Checks how the web page's files are answered from an in-memory tree: status, type and body for a
 * path, the cache headers added around a handler, and the security policy written into the index.
 * Each test that serves paths builds its own server over the same four files, so no state passes
 * between tests. The cache wrapper is fed by a lambda over the server, which shows what it adds to
 * a plain response.
 */
#include "app/asset_server.h"

#include <gtest/gtest.h>

namespace lumeno {
namespace {

const char* const kIndex =
    "<!doctype html><html><head><title>Lumeno</title></head><body><div "
    "id=\"root\"></div></body></html>";

// The keys have no leading slash while the requests do: "/assets/x.js" has to find "assets/x.js",
// and both "/" and "" have to find "index.html".
AssetServer sampleServer() {
  return AssetServer({{"index.html", kIndex},
                      {"assets/index-CZWTNzbD.css", "body{}"},
                      {"assets/index-Do19XEIq.js", "console.log(1)"},
                      {"assets/montserrat-latin-400-normal-BLhwKU8k.woff2", "wOF2"}},
                     "default-src 'self'");
}

// A missing header gives a marker rather than "", so it can't pass for a header that is present
// but empty. Names are compared with their exact case.
std::string header(const AssetResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

TEST(NoCacheHtml, MarksDocumentsAndFoldersOnly) {
  AssetServer server = sampleServer();
  AssetHandler handler =
      noCacheHTML([&server](const std::string& path) { return server.serve(path); });
  // The path alone decides, not the outcome: "/other.html" and "/deep/folder/" are not in the tree
  // and still get the headers.
  for (const char* path : {"", "/", "/index.html", "/assets/", "/deep/folder/", "/other.html"}) {
    AssetResponse response = handler(path);
    EXPECT_EQ(header(response, "Cache-Control"), "no-store, no-cache, must-revalidate") << path;
    EXPECT_EQ(header(response, "Pragma"), "no-cache") << path;
    EXPECT_EQ(header(response, "Expires"), "0") << path;
    EXPECT_EQ(response.headers.size(), 3u) << path;
  }
  for (const char* path :
       {"/assets/index-Do19XEIq.js", "/assets/index-CZWTNzbD.css",
        "/assets/montserrat-latin-400-normal-BLhwKU8k.woff2", "/missing.png", "/index.htm"}) {
    EXPECT_TRUE(handler(path).headers.empty()) << path;
  }
}

TEST(AssetServer, ServesTheTreeAtTheSiteRoot) {
  AssetServer server = sampleServer();
  // A folder has no index of its own, so "/assets/" is a 404, and "/../index.html" is not folded
  // back to the root. Misses are typed text/plain whatever their extension.
  struct Case {
    const char* path;
    int status;
    const char* type;
  } cases[] = {
      {"/", 200, "text/html"},
      {"", 200, "text/html"},
      {"/index.html", 200, "text/html"},
      {"/assets/index-Do19XEIq.js", 200, "text/javascript"},
      {"/assets/index-CZWTNzbD.css", 200, "text/css"},
      {"/assets/montserrat-latin-400-normal-BLhwKU8k.woff2", 200, "font/woff2"},
      {"/assets/missing.js", 404, "text/plain"},
      {"/../index.html", 404, "text/plain"},
      {"/assets/", 404, "text/plain"},
  };
  for (const auto& c : cases) {
    AssetResponse response = server.serve(c.path);
    EXPECT_EQ(response.status, c.status) << c.path;
    EXPECT_EQ(response.contentType, c.type) << c.path;
  }
  EXPECT_EQ(server.serve("/assets/index-Do19XEIq.js").body, "console.log(1)");
}

TEST(AssetServer, IndexCarriesThePolicyAsTheFirstHeadElement) {
  AssetServer server = sampleServer();
  std::string body(server.serve("/").body);
  // The tag must come before the title and everything else in the head, because a policy in a meta
  // element does not cover content that precedes it.
  EXPECT_EQ(body,
            "<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" "
            "content=\"default-src "
            "'self'\"><title>Lumeno</title></head><body><div id=\"root\"></div></body></html>");
  EXPECT_EQ(server.serve("/index.html").body, body);
}

TEST(AssetServer, PolicyIsEscapedAndPlacedEvenWithoutHead) {
  // The head tag is found in upper case and with attributes. In the attribute value &, " and < are
  // escaped, while > stays as it is.
  EXPECT_EQ(withContentSecurityPolicy("<HEAD lang=\"x\"></HEAD>", "a \"b\" <c> & d"),
            "<HEAD lang=\"x\"><meta http-equiv=\"Content-Security-Policy\" content=\"a "
            "&quot;b&quot; &lt;c> "
            "&amp; d\"></HEAD>");
  EXPECT_EQ(withContentSecurityPolicy("<p>x</p>", "p"),
            "<meta http-equiv=\"Content-Security-Policy\" content=\"p\"><p>x</p>");
}

TEST(AssetServer, PagePolicyAllowsWhatTheAppNeedsOnly) {
  std::string policy = kPageContentSecurityPolicy;
  for (const char* needed :
       {"default-src 'self'", "'wasm-unsafe-eval'",
        "connect-src 'self' data: blob: ws: wss: http: https:", "media-src 'self' data: blob:",
        "object-src 'none'", "frame-src 'none'"}) {
    EXPECT_NE(policy.find(needed), std::string::npos) << needed;
  }
  // The opening quote belongs to the search text: 'wasm-unsafe-eval' has a hyphen before "unsafe",
  // so it doesn't match here.
  EXPECT_EQ(policy.find("'unsafe-eval'"), std::string::npos);
  EXPECT_EQ(policy.find("script-src 'self' 'unsafe-inline'"), std::string::npos);
}

}  // namespace
}  // namespace lumeno
