#include "relay/hls_bridge.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "common/base64.h"
#include "common/method_table.h"
#include "common/peer_user.h"
#include "testing/raw_http_client.h"

namespace lumeno::relay {
namespace {

using ::lumeno::testing::portOf;
using ::lumeno::testing::rawGet;
using ::lumeno::testing::rawRequest;
using ::lumeno::testing::TricklingClient;
using namespace std::chrono_literals;

struct LanFile {
  int status = 200;
  std::string contentType;
  std::string body;
};

// Stands in for the appliance behind a LAN session: answers from a table, records requests.
// A body arrives in two pieces with its length announced; under "/unsized" without it, and
// under "/cut-off" only its first piece arrives before the read fails.
struct FakeLan {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> requests;  // url, bearer
  std::map<std::string, LanFile> files;                       // by url

  void fetch(const std::string& url, const std::string& bearer, const UpstreamSink& sink) {
    std::unique_lock<std::mutex> lock(mu);
    requests.emplace_back(url, bearer);
    if (url.find("/transport-fails") != std::string::npos) {
      throw UpstreamError(UpstreamError::Kind::Transport, "dial tcp: connection refused");
    }
    if (url.find("/read-fails") != std::string::npos) {
      throw UpstreamError(UpstreamError::Kind::Read, "unexpected EOF");
    }
    auto it = files.find(url);
    LanFile file = it == files.end() ? LanFile{404, "text/html", "<h1>nope</h1>"} : it->second;
    lock.unlock();
    const bool unsized = url.find("/unsized") != std::string::npos;
    if (!sink.head(file.status, file.contentType,
                   unsized ? std::nullopt : std::optional<std::size_t>(file.body.size()))) {
      return;
    }
    std::string_view body = file.body;
    if (!sink.body(body.substr(0, body.size() / 2))) return;
    if (url.find("/cut-off") != std::string::npos) {
      throw UpstreamError(UpstreamError::Kind::Read, "unexpected EOF");
    }
    sink.body(body.substr(body.size() / 2));
  }
};

// Stands in for the page: collects fetch requests; the test answers them.
struct FakePage {
  std::mutex mu;
  std::condition_variable changed;
  std::vector<Json> fetches;

  // Runs on the bridge's side and only records the request. The answer comes later and separately,
  // when the test calls deliver.
  void onFetch(const Json& payload) {
    std::lock_guard<std::mutex> lock(mu);
    fetches.push_back(payload);
    changed.notify_all();
  }
  // index counts the fetches since the fixture was made, even across a replaced bridge: the first
  // request is 0, the next 1.
  Json waitFetch(std::size_t index) {
    std::unique_lock<std::mutex> lock(mu);
    if (!changed.wait_for(lock, 5s, [&] { return fetches.size() > index; })) {
      ADD_FAILURE() << "no fetch request " << index;
      // The keys exist but are empty, so the caller can go on reading them after the failure has
      // been noted.
      return Json::object({{"reqId", ""}, {"sessionId", ""}, {"url", ""}});
    }
    // Copied while mu is held, since a later push_back may move the vector's storage.
    return fetches[index];
  }
};

class HlsBridgeTest : public ::testing::Test {
 protected:
  std::unique_ptr<HlsBridge> makeBridge(std::chrono::milliseconds wait) {
    HlsBridgeOptions options;
    options.requestFetch = [this](const Json& p) { page.onFetch(p); };
    options.fetchLocal = [this](const std::string& u, const std::string& b,
                                const UpstreamSink& sink) { lan.fetch(u, b, sink); };
    options.isLocalHost = [this](const std::string& host) {
      hostsAsked.push_back(host);
      return host != "8.8.8.8" && host != "2001:4860::8888";
    };
    options.deliveryWait = wait;
    return std::make_unique<HlsBridge>(std::move(options));
  }

  void SetUp() override {
    // Three seconds leave a test time to answer a fetch; the time-out test swaps in a bridge that
    // waits only 200 ms.
    bridge = makeBridge(3s);
    base = bridge->start();
    port = portOf(base);
  }

  // The fakes are declared before the bridge, so they are destroyed after it and its callbacks
  // stay valid during shutdown.
  FakeLan lan;
  FakePage page;
  std::vector<std::string> hostsAsked;
  std::unique_ptr<HlsBridge> bridge;
  std::string base;
  int port = 0;
};

TEST_F(HlsBridgeTest, StartTwiceGivesTheSameListener) {
  EXPECT_TRUE(base.starts_with("http://127.0.0.1:"));
  EXPECT_GT(port, 0);
  EXPECT_EQ(bridge->start(), base);
  EXPECT_EQ(rawGet(port, "/hls/").status, 404);
}

TEST_F(HlsBridgeTest, LocalRegistrationChecksSchemeAndHost) {
  struct Case {
    std::string url;
    std::string error;  // empty: accepted
    // Empty means the URL has to be refused before the LAN check is asked at all.
    std::string hostAsked;
  };
  const Case cases[] = {
      {"http://192.168.1.20/rec/", "", "192.168.1.20"},
      {"HTTP://nvr-7.local:8080/rec", "", "nvr-7.local"},
      {"https://[fe80::1]:8443/rec", "", "fe80::1"},
      {"http://8.8.8.8/rec/", "host \"8.8.8.8\" is not a LAN address", "8.8.8.8"},
      {"http://[2001:4860::8888]/x", "host \"2001:4860::8888\" is not a LAN address",
       "2001:4860::8888"},
      {"ftp://192.168.1.20/rec/", "bad base URL", ""},
      {"file:///etc/", "bad base URL", ""},
      {"http:///rec/", "bad base URL", ""},
      {"not a url", "bad base URL", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Cleared for each row, so the comparison at the end sees only the hosts this URL caused.
    hostsAsked.clear();
    if (c.error.empty()) {
      std::string id = bridge->registerLocal(c.url, "tok");
      EXPECT_EQ(id.size(), 32u);
      EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    } else {
      try {
        bridge->registerLocal(c.url, "tok");
        ADD_FAILURE() << "accepted";
      } catch (const MethodError& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    }
    EXPECT_EQ(hostsAsked, c.hostAsked.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{c.hostAsked});
  }
}

TEST_F(HlsBridgeTest, LocalSessionAnswersTable) {
  std::string sid = bridge->registerLocal("http://10.1.2.3:8080/api/rec/7", "secret");
  lan.files["http://10.1.2.3:8080/api/rec/7/seg1.ts?token=a%20b"] =
      LanFile{206, "application/octet-stream", "TSDATA"};
  lan.files["http://10.1.2.3:8080/other/x.bin"] = LanFile{200, "", "RAW"};
  lan.files["http://10.1.2.3:8080/api/rec/7/index.m3u8"] =
      LanFile{200, "text/plain", "#EXTM3U\r\nhttp://10.1.2.3:8080/other/x.bin\r\nseg1.ts\r\n"};

  struct Case {
    std::string target;
    int status;
    std::string type;
    std::string body;
  };
  std::string p = "/hls/" + sid + "/";
  const Case cases[] = {
      {"/hls/", 404, "text/plain; charset=utf-8", "not found\n"},
      {"/hls/" + sid, 404, "text/plain; charset=utf-8", "not found\n"},
      {"/hls/0123/seg1.ts", 404, "text/plain; charset=utf-8", "unknown session\n"},
      {"/elsewhere", 404, "text/plain; charset=utf-8", "not found\n"},
      {p + "seg1.ts?token=a%20b", 200, "video/mp2t", "TSDATA"},
      {p + "index.m3u8", 200, "application/vnd.apple.mpegurl",
       "#EXTM3U\r\n" + p + "abs?u=http%3A%2F%2F10.1.2.3%3A8080%2Fother%2Fx.bin\nseg1.ts\r\n"},
      {p + "abs?u=http%3A%2F%2F10.1.2.3%3A8080%2Fother%2Fx.bin", 200, "application/octet-stream",
       "RAW"},
      {p + "abs", 400, "text/plain; charset=utf-8", "missing u\n"},
      {p + "abs?u=", 400, "text/plain; charset=utf-8", "missing u\n"},
      {p + "abs?u=http%3A%2F%2F10.1.2.3%3A9000%2Fx.ts", 403, "text/plain; charset=utf-8",
       "forbidden\n"},
      {p + "abs?u=http%3A%2F%2F10.1.2.4%3A8080%2Fx.ts", 403, "text/plain; charset=utf-8",
       "forbidden\n"},
      {p + "abs?u=ftp%3A%2F%2F10.1.2.3%3A8080%2Fx.ts", 403, "text/plain; charset=utf-8",
       "forbidden\n"},
      {p + "abs?u=http%3A%2F%2F10.1.2.3%3A8080%2F%25zz", 403, "text/plain; charset=utf-8",
       "forbidden\n"},
      {p + "missing.ts", 404, "text/plain; charset=utf-8", "upstream HTTP 404\n"},
      {p + "transport-fails/a.ts", 502, "text/plain; charset=utf-8",
       "upstream: dial tcp: connection refused\n"},
      {p + "read-fails/a.ts", 502, "text/plain; charset=utf-8", "upstream read: unexpected EOF\n"},
      {p + "bad%zz.ts", 400, "text/plain; charset=utf-8", "bad target\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto r = rawGet(port, c.target);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.headers["content-type"], c.type);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.headers["content-length"], std::to_string(c.body.size()));
    if (c.status == 200) {
      EXPECT_EQ(r.headers["cache-control"], "no-store");
    } else {
      EXPECT_EQ(r.headers["x-content-type-options"], "nosniff");
    }
  }
  std::lock_guard<std::mutex> lock(lan.mu);
  for (const auto& [url, bearer] : lan.requests) EXPECT_EQ(bearer, "secret") << url;
}

// A LAN file goes out as it arrives: with the upstream's length when it gave one, chunked
// when not. A file cut off half-way never looks whole: the connection closes short of the
// length or without the chunked end.
TEST_F(HlsBridgeTest, LocalFilesStreamAndACutOffFileNeverLooksWhole) {
  std::string sid = bridge->registerLocal("http://10.1.2.3/r/", "");
  const std::string body = "0123456789abcdef";
  for (const char* dir : {"whole", "unsized", "cut-off", "unsized/cut-off"}) {
    lan.files[std::string("http://10.1.2.3/r/") + dir + "/a.ts"] = LanFile{200, "", body};
  }
  struct Case {
    std::string dir;
    std::string raw;  // the body as it went over the wire
  };
  const Case cases[] = {
      {"whole", body},
      {"unsized", "8\r\n01234567\r\n8\r\n89abcdef\r\n0\r\n\r\n"},
      {"cut-off", "01234567"},
      {"unsized/cut-off", "8\r\n01234567\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    auto r = rawGet(port, "/hls/" + sid + "/" + c.dir + "/a.ts");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-type"], "video/mp2t");
    EXPECT_EQ(r.body, c.raw);
    if (c.dir.starts_with("unsized")) {
      EXPECT_EQ(r.headers["transfer-encoding"], "chunked");
      EXPECT_EQ(r.headers.count("content-length"), 0u);
    } else {
      EXPECT_EQ(r.headers["content-length"], std::to_string(body.size()));
    }
  }
}

TEST_F(HlsBridgeTest, AnyMethodIsAGetAndHeadHasNoBody) {
  std::string sid = bridge->registerLocal("http://10.1.2.3/r/", "");
  lan.files["http://10.1.2.3/r/a.ts"] = LanFile{200, "", "0123456789"};
  auto post = rawRequest(port, "POST", "/hls/" + sid + "/a.ts");
  EXPECT_EQ(post.status, 200);
  EXPECT_EQ(post.body, "0123456789");
  auto head = rawRequest(port, "HEAD", "/hls/" + sid + "/a.ts");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["content-length"], "10");
  EXPECT_EQ(head.body, "");
  std::lock_guard<std::mutex> lock(lan.mu);
  ASSERT_EQ(lan.requests.size(), 2u);
  EXPECT_EQ(lan.requests[0].second, "");
}

TEST_F(HlsBridgeTest, KeepAliveConnectionServesSeveralRequests) {
  std::string sid = bridge->registerLocal("http://10.1.2.3/r/", "");
  lan.files["http://10.1.2.3/r/a.ts"] = LanFile{200, "", "AAAA"};
  lan.files["http://10.1.2.3/r/b.ts"] = LanFile{200, "", "BB"};
  // Two pipelined requests on one connection, the second one closing it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string both = "GET /hls/" + sid + "/a.ts HTTP/1.1\r\nHost: x\r\n\r\nGET /hls/" + sid +
                     "/b.ts HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(fd, both.data(), both.size(), 0), static_cast<ssize_t>(both.size()));
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  std::size_t first = got.find("\r\n\r\nAAAA");
  std::size_t second = got.find("\r\n\r\nBB");
  EXPECT_NE(first, std::string::npos) << got;
  EXPECT_NE(second, std::string::npos) << got;
  EXPECT_LT(first, second);
  EXPECT_NE(got.find("Connection: keep-alive"), std::string::npos);
}

TEST_F(HlsBridgeTest, CloudFetchGoesThroughThePage) {
  std::string sid = bridge->registerCloud("http://localhost/api/rec/9");
  // rawGet returns only once the bridge has answered, and that needs the deliver below, so it
  // cannot run on this thread.
  auto answer = std::async(std::launch::async,
                           [&] { return rawGet(port, "/hls/" + sid + "/index.m3u8?start=5"); });
  Json fetch = page.waitFetch(0);
  EXPECT_EQ(fetch["sessionId"], sid);
  // The session's base, the file and the player's query are joined into the URL the page has to
  // fetch.
  EXPECT_EQ(fetch["url"], "http://localhost/api/rec/9/index.m3u8?start=5");
  EXPECT_EQ(fetch["reqId"].get<std::string>().size(), 32u);
  // The type delivered here is generic on purpose: the .m3u8 ending decides, and it also causes
  // the body to be rewritten.
  bridge->deliver(fetch["reqId"], 200, "application/octet-stream",
                  base64Encode("#EXTM3U\nhttps://relay.example/seg.ts\r\nseg2.ts\n"));
  auto r = answer.get();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-type"], "application/vnd.apple.mpegurl");
  EXPECT_EQ(r.body,
            "#EXTM3U\n/hls/" + sid + "/abs?u=https%3A%2F%2Frelay.example%2Fseg.ts\nseg2.ts\n");

  // Cloud sessions follow absolute URLs anywhere: the page fetches them over its own link.
  auto abs = std::async(std::launch::async, [&] {
    return rawGet(port, "/hls/" + sid + "/abs?u=https%3A%2F%2Frelay.example%2Fseg.ts");
  });
  Json second = page.waitFetch(1);
  EXPECT_EQ(second["url"], "https://relay.example/seg.ts");
  bridge->deliver(second["reqId"], 200, "video/mp2t", base64Encode("TS"));
  EXPECT_EQ(abs.get().body, "TS");
}

TEST_F(HlsBridgeTest, CloudDeliveryOutcomes) {
  struct Case {  // NOLINT(clang-analyzer-optin.performance.Padding): a readable test table
    int status;
    std::string type;
    std::string bodyB64;
    int wantStatus;
    std::string wantType;
    std::string wantBody;
  };
  // An upstream error keeps its status but loses its body. Status 0 and undecodable base64 both
  // read as a failed transport. An empty body with status 200 is a valid empty file, and 206
  // becomes 200. 101 is no final answer a player could use, so it turns into 502 with the number
  // in the text.
  const Case cases[] = {
      {404, "text/html", base64Encode("<h1>gone</h1>"), 404, "text/plain; charset=utf-8",
       "upstream HTTP 404\n"},
      {0, "", "", 502, "text/plain; charset=utf-8", "upstream transport failed\n"},
      {200, "video/mp2t", "not*base64", 502, "text/plain; charset=utf-8",
       "upstream transport failed\n"},
      {200, "", "", 200, "video/mp2t", ""},
      {206, "", base64Encode("part"), 200, "video/mp2t", "part"},
      {101, "", "", 502, "text/plain; charset=utf-8", "upstream HTTP 101\n"},
  };
  std::string sid = bridge->registerCloud("http://localhost/rec/");
  // Every row sends one request, so the row's number is also the number of its fetch.
  std::size_t index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    auto answer =
        std::async(std::launch::async, [&] { return rawGet(port, "/hls/" + sid + "/a.ts"); });
    Json fetch = page.waitFetch(index++);
    bridge->deliver(fetch["reqId"], c.status, c.type, c.bodyB64);
    auto r = answer.get();
    EXPECT_EQ(r.status, c.wantStatus);
    EXPECT_EQ(r.headers["content-type"], c.wantType);
    EXPECT_EQ(r.body, c.wantBody);
  }
}

TEST_F(HlsBridgeTest, UnansweredCloudFetchTimesOutAndALateDeliveryIsDropped) {
  // The assignment destroys the fixture's first bridge, so the port has to be read again from the
  // new one; base still names the old listener.
  bridge = makeBridge(200ms);
  port = portOf(bridge->start());
  std::string sid = bridge->registerCloud("http://localhost/rec");
  auto answer =
      std::async(std::launch::async, [&] { return rawGet(port, "/hls/" + sid + "/a.ts"); });
  Json fetch = page.waitFetch(0);
  // A delivery for some other request does not answer this one.
  bridge->deliver("00000000000000000000000000000000", 200, "", base64Encode("wrong"));
  auto r = answer.get();
  EXPECT_EQ(r.status, 504);
  EXPECT_EQ(r.body, "upstream timeout\n");
  // The wait for this id is over, so the delivery must vanish without leaving anything for a later
  // request.
  bridge->deliver(fetch["reqId"], 200, "", base64Encode("late"));

  // The next request is not served from the late delivery.
  auto again =
      std::async(std::launch::async, [&] { return rawGet(port, "/hls/" + sid + "/a.ts"); });
  Json next = page.waitFetch(1);
  // A fresh id per request is what keeps a late answer away from the retry of the same file.
  EXPECT_NE(next["reqId"], fetch["reqId"]);
  bridge->deliver(next["reqId"], 200, "", base64Encode("fresh"));
  EXPECT_EQ(again.get().body, "fresh");
}

TEST_F(HlsBridgeTest, UnregisterKeepsWaitingRequestsButRefusesNewOnes) {
  std::string sid = bridge->registerCloud("http://localhost/rec/");
  auto answer =
      std::async(std::launch::async, [&] { return rawGet(port, "/hls/" + sid + "/a.ts"); });
  Json fetch = page.waitFetch(0);
  // Done only after the fetch has gone out: from then on the waiting request depends on its reqId,
  // not on the session.
  bridge->unregister(sid);
  // An id that was not registered must be ignored without an error.
  bridge->unregister("never-registered");
  // Needs no async: a request for an unknown session is answered at once, with no fetch to the
  // page.
  EXPECT_EQ(rawGet(port, "/hls/" + sid + "/b.ts").body, "unknown session\n");
  bridge->deliver(fetch["reqId"], 200, "", base64Encode("still here"));
  EXPECT_EQ(answer.get().body, "still here");
}

TEST_F(HlsBridgeTest, WaitingCloudFetchesDoNotHoldUpOthers) {
  std::string cloud = bridge->registerCloud("http://localhost/rec/");
  std::string local = bridge->registerLocal("http://10.1.2.3/r/", "");
  lan.files["http://10.1.2.3/r/a.ts"] = LanFile{200, "", "LOCAL"};
  constexpr int kWaiting = 12;
  std::vector<std::future<::lumeno::testing::RawResponse>> waiting;
  for (int i = 0; i < kWaiting; ++i) {
    waiting.push_back(std::async(std::launch::async, [&, i] {
      return rawGet(port, "/hls/" + cloud + "/seg" + std::to_string(i) + ".ts");
    }));
  }
  std::vector<Json> fetches;
  for (int i = 0; i < kWaiting; ++i) fetches.push_back(page.waitFetch(static_cast<std::size_t>(i)));
  // Every cloud request is parked; a LAN segment still comes back at once.
  EXPECT_EQ(rawGet(port, "/hls/" + local + "/a.ts").body, "LOCAL");
  for (auto& w : waiting) EXPECT_EQ(w.wait_for(0s), std::future_status::timeout);
  // Answer in reverse order: each player gets the bytes of its own file.
  for (auto it = fetches.rbegin(); it != fetches.rend(); ++it) {
    std::string url = (*it)["url"];
    bridge->deliver((*it)["reqId"], 200, "", base64Encode(url));
  }
  for (int i = 0; i < kWaiting; ++i) {
    EXPECT_EQ(waiting[static_cast<std::size_t>(i)].get().body,
              "http://localhost/rec/seg" + std::to_string(i) + ".ts");
  }
}

// Other programs of this user may connect slowly; a player's segment must not wait for them.
TEST_F(HlsBridgeTest, TricklingPeersDoNotHoldUpAPlayer) {
  std::string sid = bridge->registerLocal("http://10.1.2.3/rec/", "tok");
  lan.files["http://10.1.2.3/rec/seg1.ts"] = LanFile{200, "", "TSDATA"};
  std::vector<std::unique_ptr<TricklingClient>> slow;
  for (int i = 0; i < 8; ++i) slow.push_back(std::make_unique<TricklingClient>(port, 100ms));
  for (auto& peer : slow) ASSERT_TRUE(peer->waitStarted());

  auto started = std::chrono::steady_clock::now();
  auto answer = rawGet(port, "/hls/" + sid + "/seg1.ts");
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "TSDATA");
  std::printf("segment beside 8 trickling peers: %lld ms\n", static_cast<long long>(took.count()));
}

TEST_F(HlsBridgeTest, PeersOfAnotherUserAreRefused) {
  HlsBridgeOptions options;
  options.requestFetch = [](const Json&) {};
  options.fetchLocal = [this](const std::string& u, const std::string& b,
                              const UpstreamSink& sink) { lan.fetch(u, b, sink); };
  options.isLocalHost = [](const std::string&) { return true; };
  options.serverLimits.admitPeer =
      peerIsUser(::geteuid(), [](int) { return std::optional<uid_t>(::geteuid() + 1); });
  HlsBridge guarded(std::move(options));
  int guardedPort = portOf(guarded.start());
  std::string sid = guarded.registerLocal("http://10.1.2.3/rec/", "tok");
  lan.files["http://10.1.2.3/rec/seg1.ts"] = LanFile{200, "", "TSDATA"};
  EXPECT_THROW(rawGet(guardedPort, "/hls/" + sid + "/seg1.ts"), std::runtime_error);
  std::lock_guard<std::mutex> lock(lan.mu);
  EXPECT_TRUE(lan.requests.empty());
}

TEST_F(HlsBridgeTest, ClosingTheBridgeReleasesWaitingPlayers) {
  std::string sid = bridge->registerCloud("http://localhost/rec/");
  auto answer =
      std::async(std::launch::async, [&] { return rawGet(port, "/hls/" + sid + "/a.ts"); });
  // Makes sure the request is parked before the shutdown starts; otherwise the bridge might close
  // before the player was waiting.
  page.waitFetch(0);
  auto closed = std::async(std::launch::async, [&] { bridge.reset(); });
  // Two seconds is less than the fixture's three-second delivery wait, so the destructor has to
  // wake the parked request instead of sitting it out.
  EXPECT_EQ(closed.wait_for(2s), std::future_status::ready);
  // Depending on where the shutdown catches it, the player sees the time-out answer or a
  // closed connection; it is never left hanging for the full wait.
  ASSERT_EQ(answer.wait_for(2s), std::future_status::ready);
  try {
    // get rethrows what rawGet threw on the other thread, which is how a connection closed without
    // an answer arrives here.
    auto r = answer.get();
    EXPECT_EQ(r.status, 504);
    EXPECT_EQ(r.body, "upstream timeout\n");
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("malformed answer"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace lumeno::relay
