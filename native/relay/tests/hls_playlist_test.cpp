/*
 * Checks, with plain strings and no server, how the bridge chooses a content type and rewrites a
 * playlist. Playlists are compared whole, so a changed line ending or an added newline fails as
 * surely as a wrong URL.
 */
#include "relay/hls_playlist.h"

#include <gtest/gtest.h>

namespace lumeno::relay {
namespace {

TEST(HlsContentTypeFor, ExtensionDecidesThenUpstream) {
  struct Case {
    std::string path, upstream, want;
  };
  const Case cases[] = {
      {"index.m3u8", "text/plain", "application/vnd.apple.mpegurl"},
      {"dir/SEG01.TS", "application/octet-stream", "video/mp2t"},
      {"init.mp4", "", "video/mp4"},
      {"chunk.m4s", "application/octet-stream", "video/mp4"},
      {"abs", "application/x-mpegURL", "application/x-mpegURL"},
      {"abs", "", "application/octet-stream"},
      {"key.bin?x=.ts", "application/pgp-keys", "application/pgp-keys"},
      {"seg.ts?token=1", "", "video/mp2t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(hlsContentTypeFor(c.path, c.upstream), c.want);
  }
}

TEST(HlsRewritePlaylist, AbsoluteLinesGoThroughTheBridgeAndTheRestStays) {
  std::string body =
      "#EXTM3U\r\n"
      "#EXT-X-MAP:URI=\"https://cdn.example/init.mp4\"\r\n"
      "#EXTINF:2.0,\r\n"
      "  https://10.0.0.5:8443/rec/seg 1.ts?sig=a&b=c\r\n"
      "#EXTINF:2.0,\r\n"
      "seg2.ts\r\n"
      "http://10.0.0.5/rec/seg3.ts\n";
  // A rewritten line loses its indentation and its CR, and the space in "seg 1.ts" becomes a plus.
  // Tag lines keep their bytes, even an absolute EXT-X-MAP URI.
  std::string want =
      "#EXTM3U\r\n"
      "#EXT-X-MAP:URI=\"https://cdn.example/init.mp4\"\r\n"
      "#EXTINF:2.0,\r\n"
      "/hls/s1/abs?u=https%3A%2F%2F10.0.0.5%3A8443%2Frec%2Fseg+1.ts%3Fsig%3Da%26b%3Dc\n"
      "#EXTINF:2.0,\r\n"
      "seg2.ts\r\n"
      "/hls/s1/abs?u=http%3A%2F%2F10.0.0.5%2Frec%2Fseg3.ts\n";
  EXPECT_EQ(hlsRewritePlaylist(body, "/hls/s1/"), want);
}

TEST(HlsRewritePlaylist, BodyWithoutAbsoluteLinesComesBackUnchanged) {
  for (std::string body : {std::string("#EXTM3U\r\n#EXTINF:2,\r\nseg1.ts\r\n"), std::string(""),
                           std::string("\n\n"), std::string("httpx://no\nftp://x/y\n")}) {
    EXPECT_EQ(hlsRewritePlaylist(body, "/hls/s/"), body);
  }
}

}  // namespace
}  // namespace lumeno::relay
