// The bridge's LAN road end to end: real HLS made by ffmpeg, served by a stand-in appliance on
// loopback that wants a bearer token, fetched through the shared HTTP engine, and read back by
// ffmpeg's own HLS player through the bridge.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "common/method_table.h"
#include "net/http_client.h"
#include "relay/hls_bridge.h"
#include "relay/hls_lan_fetch.h"
#include "testing/http_test_server.h"
#include "testing/raw_http_client.h"

namespace lumeno::relay {
namespace {

namespace fs = std::filesystem;
using ::lumeno::testing::portOf;
using ::lumeno::testing::rawGet;

// A file that cannot be opened reads as an empty string, with no error raised. The appliance
// handler therefore checks is_regular_file before it calls this.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Only standard output is captured and the exit status is dropped, so a caller that wants the
// error text has to redirect it, as framesPlayed does with 2>&1.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// Media lines and EXT-X-MAP URIs of a playlist, in order.
std::vector<std::string> playlistUris(const std::string& playlist) {
  std::vector<std::string> out;
  std::istringstream in(playlist);
  std::string line;
  while (std::getline(in, line)) {
    // getline splits at LF and leaves the CR of a CRLF line in place. Without this step the URIs
    // of absolute.m3u8 would end in a stray CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.rfind("#EXT-X-MAP:URI=\"", 0) == 0) {
      // The prefix is 16 characters long, so the URI starts at 16 and runs to the next quote. For
      // init.mp4 the closing quote sits at 24, which gives 24 - 16 = 8 characters.
      out.push_back(line.substr(16, line.find('"', 16) - 16));
    } else if (line[0] != '#') {
      out.push_back(line);
    }
  }
  return out;
}

// The recordings and the appliance are made once for the suite, since encoding is the slow part.
// The bridge is new for each test, so sessions registered in one test do not exist in the next.
class HlsLanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/relay-hls-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    fs::create_directories(root / "ts");
    fs::create_directories(root / "fmp4");
    // Two seconds at 25 frames a second make the 50 frames the tests expect. A keyframe every 25
    // frames lets the muxer cut at each full second, so there is more than one segment to fetch.
    std::string source =
        "ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=duration=2:size=320x240:rate=25 "
        "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -f hls -hls_time 1 "
        "-hls_playlist_type vod ";
    ASSERT_EQ(
        std::system(
            (source + "-hls_segment_type mpegts " + (root / "ts/index.m3u8").string()).c_str()),
        0);
    // With fmp4 the codec set-up goes to a separate init.mp4 that the playlist names in EXT-X-MAP,
    // which is why playlistUris collects that tag as well as the media lines.
    ASSERT_EQ(std::system((source + "-hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4 " +
                           (root / "fmp4/index.m3u8").string())
                              .c_str()),
              0);

    appliance = new ::lumeno::testing::HttpTestServer;
    appliance->http.Get(R"(/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      // The token is checked before the path, so a session without it gets 401 for any request,
      // the redirect included.
      if (req.get_header_value("Authorization") != "Bearer tok") {
        res.status = 401;
        return;
      }
      // No such file exists on disk, so this has to come before the file lookup, which would
      // answer 404.
      if (req.path == "/redirect-out.ts") {
        res.set_redirect("http://8.8.8.8/x.ts");
        return;
      }
      // The leading slash has to go: joining root with an absolute path would discard root and
      // keep only the right-hand side.
      fs::path file = root / req.path.substr(1);
      if (req.path.find("..") != std::string::npos || !fs::is_regular_file(file)) {
        res.status = 404;
        return;
      }
      // Everything goes out as an opaque download, as some recorders do.
      res.set_content(readFile(file),
                      file.extension() == ".m3u8" ? "text/plain" : "application/octet-stream");
    });
    // The server has to be running before its port is read, because the absolute playlist below
    // and applianceUrl both build URLs from that port.
    ASSERT_TRUE(appliance->start());
    appliancePort = appliance->port();

    // A playlist naming its segments by absolute URLs, with CRLF line ends.
    std::string absolute = "#EXTM3U\r\n#EXT-X-VERSION:3\r\n#EXT-X-TARGETDURATION:1\r\n";
    // The names come from ffmpeg's own playlist, so absolute.m3u8 describes the same recording as
    // index.m3u8 and also plays as 50 frames.
    for (const auto& uri : playlistUris(readFile(root / "ts/index.m3u8"))) {
      absolute += "#EXTINF:1.0,\r\nhttp://127.0.0.1:" + std::to_string(appliancePort) + "/ts/" +
                  uri + "\r\n";
    }
    absolute += "#EXT-X-ENDLIST\r\n";
    std::ofstream(root / "ts/absolute.m3u8", std::ios::binary) << absolute;
  }

  static void TearDownTestSuite() {
    // The appliance is deleted before the directory its handler reads from. If set-up stopped
    // early the pointer is still null, and deleting null does nothing.
    delete appliance;
    fs::remove_all(root);
  }

  void SetUp() override {
    HlsBridgeOptions options;
    // The fetch and the host check are the real ones. Only the route through the page is replaced,
    // so that using it fails the test.
    options.requestFetch = [](const Json&) { ADD_FAILURE() << "a LAN session asked the page"; };
    options.fetchLocal = hlsFetchLan;
    options.isLocalHost = net::isLocalApplianceHost;
    bridge = std::make_unique<HlsBridge>(std::move(options));
    base = bridge->start();
  }

  std::string applianceUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(appliancePort) + path;
  }

  // Frames that ffmpeg's HLS player decodes from a bridge URL.
  static int framesPlayed(const std::string& url) {
    // -count_frames makes ffprobe decode the whole stream, and csv=p=0 prints the bare number.
    // Error text comes first when playback fails, and atoi turns that into 0, so a comparison with
    // 50 fails.
    std::string out =
        run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=nb_read_frames -of csv=p=0 '" +
            url + "' 2>&1");
    return std::atoi(out.c_str());
  }

  static inline fs::path root;
  static inline ::lumeno::testing::HttpTestServer* appliance = nullptr;
  static inline int appliancePort = 0;
  std::unique_ptr<HlsBridge> bridge;
  std::string base;
};

TEST_F(HlsLanTest, TsAndFmp4RecordingsComeThroughByteForByte) {
  struct Variant {
    std::string dir;
    // The appliance labels each segment application/octet-stream, so the types expected here can
    // only come from the bridge.
    std::map<std::string, std::string> typeBySuffix;
  };
  const Variant variants[] = {
      {"ts", {{".ts", "video/mp2t"}}},
      {"fmp4", {{".m4s", "video/mp4"}, {".mp4", "video/mp4"}}},
  };
  for (const auto& v : variants) {
    SCOPED_TRACE(v.dir);
    // The base has no trailing slash here but has one in the next test. File names have to resolve
    // inside the directory in both cases.
    std::string sid = bridge->registerLocal(applianceUrl("/" + v.dir), "tok");
    std::string prefix = "/hls/" + sid + "/";
    auto playlist = rawGet(portOf(base), prefix + "index.m3u8");
    ASSERT_EQ(playlist.status, 200) << playlist.body;
    EXPECT_EQ(playlist.headers["content-type"], "application/vnd.apple.mpegurl");
    EXPECT_EQ(playlist.body, readFile(root / v.dir / "index.m3u8"));
    auto uris = playlistUris(playlist.body);
    ASSERT_GE(uris.size(), 2u);
    for (const auto& uri : uris) {
      SCOPED_TRACE(uri);
      auto file = rawGet(portOf(base), prefix + uri);
      ASSERT_EQ(file.status, 200);
      // at() throws for a suffix missing from the table, so an unexpected kind of file fails the
      // test instead of passing unchecked.
      EXPECT_EQ(file.headers["content-type"], v.typeBySuffix.at(fs::path(uri).extension()));
      EXPECT_EQ(file.headers["cache-control"], "no-store");
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary segments, as
      // EXPECT_EQ would.
      EXPECT_TRUE(file.body == readFile(root / v.dir / uri));
    }
    EXPECT_EQ(framesPlayed(base + prefix + "index.m3u8"), 50);
  }
}

TEST_F(HlsLanTest, AbsoluteSegmentUrlsAreRewrittenAndPlayThroughTheBridge) {
  std::string sid = bridge->registerLocal(applianceUrl("/ts/"), "tok");
  auto playlist = rawGet(portOf(base), "/hls/" + sid + "/absolute.m3u8");
  ASSERT_EQ(playlist.status, 200);
  auto uris = playlistUris(playlist.body);
  ASSERT_FALSE(uris.empty());
  for (const auto& uri : uris) {
    // The whole upstream URL travels as one query value, so its colons and slashes must be
    // percent-encoded, while dots stay as they are.
    EXPECT_TRUE(uri.starts_with("/hls/" + sid + "/abs?u=http%3A%2F%2F127.0.0.1%3A")) << uri;
  }
  // This looks at the raw body because playlistUris has already stripped any CR from its results.
  EXPECT_EQ(playlist.body.find(".ts\r\n"), std::string::npos) << "CR kept on a rewritten line";
  EXPECT_EQ(framesPlayed(base + "/hls/" + sid + "/absolute.m3u8"), 50);
}

// An HTTP error from the appliance keeps its status, here 401. When no usable answer exists, as
// with a refused redirect or a dead port, the player gets 502 and a body that starts with
// "upstream: ".
TEST_F(HlsLanTest, UpstreamRefusalsReachThePlayer) {
  std::string noToken = bridge->registerLocal(applianceUrl("/ts/"), "");
  auto unauthorised = rawGet(portOf(base), "/hls/" + noToken + "/index.m3u8");
  EXPECT_EQ(unauthorised.status, 401);
  EXPECT_EQ(unauthorised.body, "upstream HTTP 401\n");

  // A redirect off the LAN is refused on the hop itself.
  std::string sid = bridge->registerLocal(applianceUrl("/"), "tok");
  auto redirected = rawGet(portOf(base), "/hls/" + sid + "/redirect-out.ts");
  EXPECT_EQ(redirected.status, 502);
  EXPECT_TRUE(redirected.body.starts_with("upstream: ")) << redirected.body;
  // Finding the redirect target in the message shows that the hop was the reason, not some other
  // failed fetch.
  EXPECT_NE(redirected.body.find("8.8.8.8"), std::string::npos) << redirected.body;

  // Nothing listens on a port that was bound and let go again.
  int closedPort = 0;
  {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The zeroed address asks for port 0, so the kernel picks a free port and getsockname reads it
    // back. The socket never listens, and once it is closed a connection to that port is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    closedPort = ntohs(addr.sin_port);
    ::close(fd);
  }
  std::string dead =
      bridge->registerLocal("http://127.0.0.1:" + std::to_string(closedPort) + "/", "");
  auto refused = rawGet(portOf(base), "/hls/" + dead + "/a.ts");
  EXPECT_EQ(refused.status, 502);
  EXPECT_TRUE(refused.body.starts_with("upstream: ")) << refused.body;
}

}  // namespace
}  // namespace lumeno::relay
