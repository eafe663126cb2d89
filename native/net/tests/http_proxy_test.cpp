/*
 * Drives HttpProxy against servers on the local machine and checks what it sends, what it returns
 * and what it logs. A typical test starts a server with a canned or echoing handler, calls the
 * proxy, then reads the JSON result, the request head the server saw and the captured log lines.
 * apiRequest and localApiRequest are held to the same size caps and redirect rules, while the LAN
 * host check concerns localApiRequest and localProbe. Failed requests are compared by the text
 * that rejection returns, whereas a failed localProbe simply answers false. A LogCapture is
 * created just before the calls whose lines it has to count.
 */
#include "net/http_proxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <thread>

#include "common/base64.h"
#include "common/method_table.h"
#include "net/http_client.h"
#include "net/tests/log_capture.h"
#include "net/tests/rejection.h"
#include "testing/http_test_server.h"
#include "testing/raw_http_server.h"

namespace lumeno::net {
namespace {

using testing::LogCapture;
using HttpTestServer = ::lumeno::testing::HttpTestServer;
using ::lumeno::testing::methodOf;
using testing::messageOf;
using RawServer = ::lumeno::testing::RawServer;
using testing::rejection;

// Answers with the received request head as the response body, so a test can read from the proxy's
// own result what went over the wire. The handler copies status because it runs after this
// function has returned, when the reference parameter may no longer be valid.
RawServer echoHeadServer(const std::string& status = "200 OK") {
  return RawServer([status](const std::string& head, bool&) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(head.size()) +
           "\r\nConnection: close\r\n\r\n" + head;
  });
}

TEST(ApiRequest, SendsUpperCaseMethodAndDefaultHeadersThePageMayOverride) {
  RawServer server = echoHeadServer();
  HttpProxy proxy("Lumeno-Test/1.0");
  // The method goes in as "post" and must arrive as "POST". The body {"a":1} is seven bytes long,
  // which gives the Content-Length checked below.
  Json plain = proxy.apiRequest("post", server.url("/v1/x"), {}, "{\"a\":1}");
  std::string head = plain["body"];
  EXPECT_EQ(methodOf(head), "POST");
  EXPECT_NE(head.find("User-Agent: Lumeno-Test/1.0\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Accept: application/json, text/plain, */*\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Accept-Language: en-GB,en;q=0.9\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Length: 7\r\n"), std::string::npos) << head;

  // The lower-case "accept" must replace the default Accept header, not join it, so the default's
  // "application/json" may not appear anywhere in the head. With an empty body, no Content-Length
  // is sent at all.
  Json overridden = proxy.apiRequest("GET", server.url("/v1/x"),
                                     {{"accept", "text/html"}, {"x-custom", "1"}}, "");
  head = overridden["body"];
  EXPECT_NE(head.find("Accept: text/html\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("application/json"), std::string::npos) << head;
  EXPECT_NE(head.find("X-Custom: 1\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
}

// HTTP error statuses are results here, not failures: 401 and 503 both come back as JSON and are
// logged at INFO.
TEST(ApiRequest, ResolvesEveryStatusAndLogsIt) {
  HttpTestServer server;
  server.http.Get("/denied", [](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    res.set_content("{\"detail\":\"no\"}", "application/json");
  });
  server.http.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
    res.status = 503;
    // The byte 0xFF is never valid in UTF-8. The proxy has to turn it into U+FFFD (EF BF BD), so
    // that the result can be serialised by the dump() call below.
    res.set_content("bad \xff bytes", "text/plain");
  });
  server.start();
  HttpProxy proxy("UA");
  LogCapture log;
  Json denied = proxy.apiRequest("GET", server.url("/denied?token=secret"), {}, "");
  EXPECT_EQ(denied, (Json{{"status", 401}, {"body", "{\"detail\":\"no\"}"}}));
  Json broken = proxy.apiRequest("GET", server.url("/broken"), {}, "");
  EXPECT_EQ(broken["status"], 503);
  EXPECT_EQ(broken["body"], "bad \xEF\xBF\xBD bytes");
  EXPECT_NO_THROW((void)broken.dump());

  auto info = log.at("INFO");
  ASSERT_EQ(info.size(), 2u);
  const std::string first = messageOf(info[0]);
  // rfind with position 0 is a starts-with test. The duration in the log line varies, so the text
  // before and after it is checked separately; "15B" is the length of {"detail":"no"}. The query
  // string is cut to "?…", which keeps the token out of the log.
  EXPECT_EQ(first.rfind("ApiRequest GET " + server.url("/denied") + "?\u2026 \u2192 401 (", 0), 0u)
      << first;
  EXPECT_NE(first.find("ms, 15B)"), std::string::npos) << first;
  EXPECT_EQ(first.find("secret"), std::string::npos);
}

TEST(ApiRequest, FailuresRejectWithTheTransportText) {
  HttpProxy proxy("UA", {.cloudTimeout = std::chrono::milliseconds(300)});
  // Accepts the request but holds the connection open without sending a byte, so the 300 ms
  // cloudTimeout is what ends the call.
  RawServer silent([](const std::string&, bool& hold) {
    hold = true;
    return std::string();
  });
  LogCapture log;
  std::string timedOut = rejection([&] { proxy.apiRequest("GET", silent.url("/x?k=v"), {}, ""); });
  EXPECT_NE(timedOut.find("timed out"), std::string::npos) << timedOut;
  auto errors = log.at("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  // The logged reason must equal the text the caller gets, so both are compared through timedOut.
  EXPECT_EQ(messageOf(errors[0]),
            "ApiRequest GET " + silent.url("/x") + "?\u2026 failed: " + timedOut);

  // A second capture, begun after the time-out was logged, shows that a method containing a space
  // is rejected without writing a line.
  LogCapture quiet;
  std::string badMethod = rejection([&] { proxy.apiRequest("G T", silent.url("/"), {}, ""); });
  EXPECT_EQ(badMethod, "invalid method \"G T\"");
  EXPECT_TRUE(quiet.lines().empty());
}

TEST(ApiRequest, BodiesOverTheCapOrCutShortReject) {
  HttpTestServer server;
  server.http.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(4096, 'x'), "text/plain");
  });
  server.start();
  // Promises 100 bytes but delivers the nine of "only this". Such a body must be rejected, not
  // returned as a shorter success.
  RawServer cutShort([](const std::string&, bool&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
  });
  HttpProxy proxy("UA", {.maxBody = 1024});
  EXPECT_EQ(rejection([&] { proxy.apiRequest("GET", server.url("/big"), {}, ""); }),
            "response body exceeds the limit of 1024 bytes");
  EXPECT_EQ(rejection([&] { proxy.localApiRequest("GET", server.url("/big"), {}, ""); }),
            "response body exceeds the limit of 1024 bytes");
  EXPECT_FALSE(rejection([&] { proxy.apiRequest("GET", cutShort.url("/"), {}, ""); }).empty());
  EXPECT_FALSE(rejection([&] { proxy.localApiRequest("GET", cutShort.url("/"), {}, ""); }).empty());
  // The cap is inclusive: a body of 4096 bytes passes when maxBody is 4096, though the same body
  // failed above with 1024.
  HttpProxy roomy("UA", {.maxBody = 4096});
  EXPECT_EQ(roomy.apiRequest("GET", server.url("/big"), {}, "")["body"].get<std::string>().size(),
            4096u);
}

// Another port on the same host may be another program: a redirect there must not carry the
// page's credentials, on either road. A redirect within the origin keeps them.
TEST(ProxyRedirects, CredentialsStayWithTheirOrigin) {
  RawServer otherPort = echoHeadServer();
  // The two redirect paths answer 302, and any other path echoes its head. "/to-same-origin"
  // therefore returns here as "/landed", matches neither prefix and gets echoed, while
  // "/to-other-port" ends at the other server's echo. The space after each path makes the prefix
  // match the whole path. otherPort is declared first because this handler refers to it.
  RawServer origin([&](const std::string& head, bool&) {
    std::string location;
    if (head.rfind("GET /to-other-port ", 0) == 0) location = otherPort.url("/landed");
    if (head.rfind("GET /to-same-origin ", 0) == 0) location = "/landed";
    if (location.empty()) {
      return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(head.size()) +
             "\r\nConnection: close\r\n\r\n" + head;
    }
    return "HTTP/1.1 302 Found\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  });
  HttpProxy proxy("UA");
  const StringMap credentials{{"Authorization", "Bearer secret"}, {"Cookie", "sid=secret"}};
  // Returns the head of the last request in the redirect chain, whichever method made it.
  // apiRequest gives the body as text, localApiRequest as base64, and the second return is wrapped
  // in Json because both branches of the lambda must have the same type.
  auto landedHead = [&](bool lan, const std::string& path) {
    if (!lan) return proxy.apiRequest("GET", origin.url(path), credentials, "")["body"];
    Json local = proxy.localApiRequest("GET", origin.url(path), credentials, "");
    return Json(*base64Decode(local["bodyB64"].get<std::string>()));
  };
  for (bool lan : {false, true}) {
    SCOPED_TRACE(lan ? "LocalApiRequest" : "ApiRequest");
    std::string moved = landedHead(lan, "/to-other-port");
    // Confirms that the redirect was really followed; without this, the missing credentials could
    // just mean that some other response was read.
    EXPECT_EQ(moved.rfind("GET /landed ", 0), 0u) << moved;
    EXPECT_EQ(moved.find("secret"), std::string::npos) << moved;
    std::string stayed = landedHead(lan, "/to-same-origin");
    EXPECT_EQ(stayed.rfind("GET /landed ", 0), 0u) << stayed;
    EXPECT_NE(stayed.find("Authorization: Bearer secret\r\n"), std::string::npos) << stayed;
    EXPECT_NE(stayed.find("Cookie: sid=secret\r\n"), std::string::npos) << stayed;
  }
}

// Sizes around the slot threshold (1 KiB here) and the cap (4 KiB): below the threshold the
// body stays inline, from it on it waits in a slot, exactly at the cap it still arrives, and
// one byte over is refused with the cap's text, on both methods.
TEST(HttpProxy, LargeBodiesWaitInASlotUpToTheCap) {
  HttpTestServer server;
  server.http.Get(R"(/size/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.matches[1]), 'z'), "application/octet-stream");
  });
  server.start();
  // Declared before the proxy, which is given its address, so the slots are destroyed after it.
  BodySlots slots;
  HttpProxy proxy("UA", {.maxBody = 4096, .rawBodyFrom = 1024}, &slots);
  struct Case {
    std::size_t size;
    bool inSlot;
  };
  // The three sizes sit on the edges: 1023 is one below rawBodyFrom and stays inline, 1024 is the
  // first to use a slot, and 4096 equals maxBody.
  for (const Case c : {Case{1023, false}, Case{1024, true}, Case{4096, true}}) {
    const std::string url = server.url("/size/" + std::to_string(c.size));
    Json local = proxy.localApiRequest("GET", url, {}, "");
    Json cloud = proxy.apiRequest("GET", url, {}, "");
    for (const Json& result : {local, cloud}) {
      EXPECT_EQ(result["status"], 200);
      EXPECT_EQ(result.contains("bodySlot"), c.inSlot) << c.size << result.dump();
      if (!c.inSlot) continue;
      // take hands over the body and empties the slot, which the count of zero at the end of the
      // test relies on.
      auto body = slots.take(result["bodySlot"].get<std::string>());
      ASSERT_TRUE(body.has_value()) << c.size;
      EXPECT_EQ(body->size(), c.size);
    }
    if (!c.inSlot) {
      EXPECT_EQ(base64Decode(local["bodyB64"].get<std::string>())->size(), c.size);
      EXPECT_EQ(cloud["body"].get<std::string>().size(), c.size);
    } else {
      // The inline field is still present for a body in a slot, but holds an empty string.
      EXPECT_EQ(local["bodyB64"], "");
      EXPECT_EQ(cloud["body"], "");
    }
  }
  const std::string over = server.url("/size/4097");
  EXPECT_EQ(rejection([&] { proxy.localApiRequest("GET", over, {}, ""); }),
            "response body exceeds the limit of 4096 bytes");
  EXPECT_EQ(rejection([&] { proxy.apiRequest("GET", over, {}, ""); }),
            "response body exceeds the limit of 4096 bytes");
  // The 1024 and 4096 cases filled four slots, two per method, and each was taken. A count of zero
  // also shows that the two refused 4097-byte bodies left nothing behind.
  EXPECT_EQ(slots.stats().count, 0u);
}

// Unlike apiRequest, this method keeps the case of "get" and does not add the proxy's User-Agent.
// Header names are still normalised in both directions, as "authorization" and "content-type"
// show, and of a repeated response header the first value is returned.
TEST(LocalApiRequest, SendsExactlyWhatThePageGaveAndReturnsBinaryBody) {
  // The explicit length is needed because the data starts with a zero byte, where a plain C string
  // would end. Three escaped bytes, a space and "binary" make 10, matching the Content-Length in
  // the reply.
  const std::string binary("\x00\xff\x10 binary", 10);
  RawServer server([&](const std::string&, bool&) {
    return "HTTP/1.1 200 OK\r\ncontent-type: application/octet-stream\r\nX-Dup: first\r\n"
           "X-Dup: second\r\nContent-Length: 10\r\nConnection: close\r\n\r\n" +
           binary;
  });
  HttpProxy proxy("UA-not-for-lan");
  LogCapture log;
  // The request body is passed as base64 and decoded before sending: "hi" must go out as two
  // bytes, not as its four encoded characters.
  Json result = proxy.localApiRequest("get", server.url("/api/cams/?page=2"),
                                      {{"authorization", "Bearer abc"}}, base64Encode("hi"));
  EXPECT_EQ(result["status"], 200);
  EXPECT_EQ(base64Decode(result["bodyB64"].get<std::string>()), binary);
  EXPECT_EQ(result["headers"]["Content-Type"], "application/octet-stream");
  EXPECT_EQ(result["headers"]["X-Dup"], "first");

  ASSERT_EQ(server.heads().size(), 1u);
  const std::string head = server.heads()[0];
  EXPECT_EQ(methodOf(head), "get");
  EXPECT_NE(head.find("Authorization: Bearer abc\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("UA-not-for-lan"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Length: 2\r\n"), std::string::npos) << head;

  auto info = log.at("INFO");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(messageOf(info[0]).rfind(
                "LocalApiRequest get " + server.url("/api/cams/") + "?\u2026 \u2192 200 (", 0),
            0u);
  EXPECT_EQ(info[0].find("Bearer"), std::string::npos);

  // A 204 answer has no body and no Content-Length; bodyB64 must then be an empty string.
  RawServer empty([](const std::string&, bool&) {
    return std::string("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  });
  Json none = proxy.localApiRequest("DELETE", empty.url("/api/x/"), {}, "");
  EXPECT_EQ(none["bodyB64"], "");
  EXPECT_EQ(none["status"], 204);
}

TEST(LocalApiRequest, RefusesPublicHostsWithOneErrorLine) {
  HttpProxy proxy("UA");
  LogCapture log;
  EXPECT_EQ(rejection([&] { proxy.localApiRequest("GET", "http://8.8.8.8/api/", {}, ""); }),
            "local request refused: \"8.8.8.8\" is not a LAN/appliance host");
  // Counting lines of every level as well as the ERROR ones shows that a refusal writes a single
  // line and nothing at INFO.
  EXPECT_EQ(log.lines().size(), 1u);
  auto errors = log.at("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(messageOf(errors[0]), "LocalApiRequest refused non-LAN host \"8.8.8.8\"");
}

TEST(LocalApiRequest, LanAddressesAndNamesPassTheHostCheck) {
  // Only the check is exercised for these: connecting would leave the machine.
  for (const char* url : {"http://192.168.1.20/api/", "http://[fe80::1]:8080/api/",
                          "http://recorder-7.local/api/", "https://10.0.0.5/"}) {
    EXPECT_TRUE(isLocalApplianceHost(urlHost(url))) << url;
  }
  for (const char* url : {"http://8.8.8.8/", "http://[2001:4860::8888]/", "http://1.1.1.1:80/"}) {
    EXPECT_FALSE(isLocalApplianceHost(urlHost(url))) << url;
  }
}

TEST(LocalApiRequest, NamesArePinnedToLanAddresses) {
  HttpTestServer server;
  server.http.Get("/api/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok", "text/plain");
  });
  server.start();
  // Replaces name lookup: recorder.local leads to the loopback server, evil.example to an address
  // outside the LAN, and other names to nothing. The verdict on evil.example thus follows from the
  // address it resolves to.
  setHostResolver([](const std::string& host) -> std::vector<std::string> {
    if (host == "recorder.local") return {"127.0.0.1"};
    if (host == "evil.example") return {"203.0.113.9"};
    return {};
  });
  HttpProxy proxy("UA");
  const std::string port = std::to_string(server.port());
  Json ok = proxy.localApiRequest("GET", "http://recorder.local:" + port + "/api/", {}, "");
  EXPECT_EQ(ok["status"], 200);

  LogCapture log;
  EXPECT_EQ(rejection([&] {
              proxy.localApiRequest("GET", "http://evil.example:" + port + "/api/", {}, "");
            }),
            "local request refused: \"evil.example\" is not a LAN/appliance host");
  auto errors = log.at("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(messageOf(errors[0]), "LocalApiRequest refused non-LAN host \"evil.example\"");
  // The probe applies the same address check, but reports the refusal as false instead of
  // rejecting.
  EXPECT_FALSE(proxy.localProbe("http://evil.example:" + port + "/api/", 500));
  // The resolver is set through a free function and not on this proxy, so the stub is removed
  // before other tests look up names.
  setHostResolver(nullptr);
}

TEST(LocalApiRequest, InvalidInputRejectsBeforeConnecting) {
  RawServer server([](const std::string&, bool&) { return std::string(); });
  HttpProxy proxy("UA");
  // "abc" is not valid base64, since three characters without padding do not form a full group of
  // four.
  EXPECT_EQ(rejection([&] { proxy.localApiRequest("POST", server.url("/api/"), {}, "abc"); }),
            "illegal base64 data at input byte 0");
  EXPECT_FALSE(rejection([&] { proxy.localApiRequest("GET", "http://[::1/x", {}, ""); }).empty());
  // Neither the bad body nor the URL with an unclosed bracket may have led to a connection, even
  // though the first one named this running server.
  EXPECT_EQ(server.connections(), 0);
}

TEST(LocalApiRequest, ConnectionFailureLogsAndRejects) {
  // Obtains a port with nothing listening on it: the server picks one, and leaving the inner block
  // destroys the server and closes it.
  int closedPort;
  {
    RawServer gone([](const std::string&, bool&) { return std::string(); });
    closedPort = gone.port();
  }
  HttpProxy proxy("UA");
  LogCapture log;
  const std::string url = "http://127.0.0.1:" + std::to_string(closedPort) + "/api/";
  std::string error = rejection([&] { proxy.localApiRequest("GET", url, {}, ""); });
  EXPECT_FALSE(error.empty());
  auto errors = log.at("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  // This URL has no query, so it is logged in full, without the "?…" mark.
  EXPECT_EQ(messageOf(errors[0]), "LocalApiRequest GET " + url + " failed: " + error);
}

// Reachable means that response headers arrived, whatever the status. Here it is a 500 that
// announces 1000 body bytes and sends one.
TEST(LocalProbe, AnyAnswerIsReachable) {
  RawServer failing([](const std::string&, bool& hold) {
    hold = true;  // a body that never ends must not matter
    return std::string("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 1000\r\n\r\nx");
  });
  HttpProxy proxy("UA");
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(proxy.localProbe(failing.url("/api/verify/"), 0));
  // A time-out of 0 selects the default, which is 2500 ms. Finishing within 2000 ms therefore
  // shows that the probe returned on the headers and did not wait for the body or the deadline.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
  EXPECT_EQ(methodOf(failing.heads().at(0)), "GET");

  LogCapture log;
  // A refused host and an unusable URL both give false without a log line, while a probe that was
  // tried and got no answer logs one at INFO.
  EXPECT_FALSE(proxy.localProbe("http://8.8.8.8/api/verify/", 0));
  EXPECT_FALSE(proxy.localProbe("::not a url", 0));
  EXPECT_TRUE(log.lines().empty());
}

TEST(LocalProbe, SilenceEndsAtTheDefaultTimeOut) {
  RawServer silent([](const std::string&, bool& hold) {
    hold = true;
    return std::string();
  });
  HttpProxy proxy("UA", {.defaultProbeTimeout = std::chrono::milliseconds(400)});
  LogCapture log;
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(proxy.localProbe(silent.url("/api/verify/?x=1"), 0));
  auto waited = std::chrono::steady_clock::now() - started;
  // The bound is 50 ms below the 400 ms default to tolerate timer inaccuracy, yet high enough to
  // show that the probe did wait.
  EXPECT_GE(waited, std::chrono::milliseconds(350));
  auto info = log.at("INFO");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(messageOf(info[0]).rfind(
                "LocalProbe " + silent.url("/api/verify/") + "?\u2026 unreachable: ", 0),
            0u)
      << info[0];
  // The page's own time-out wins over the default.
  started = std::chrono::steady_clock::now();
  // The limit of 350 ms lies between the 100 ms asked for and the 400 ms default, so falling back
  // to the default would fail here.
  EXPECT_FALSE(proxy.localProbe(silent.url("/"), 100));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(350));
  EXPECT_EQ(HttpProxy("UA").limits().defaultProbeTimeout, std::chrono::milliseconds(2500));
}

// Whatever time-out the page passes, a probe of a silent host ends: huge values stop at the
// maximum instead of overflowing or holding a thread for ever, negative ones take the default.
TEST(LocalProbe, TimeOutsAreClampedToTheMaximum) {
  // Server, proxy and promise are held by shared_ptr and copied into the detached thread. If the
  // wait below gives up, the test returns while the thread is still running, and its copies keep
  // these objects alive.
  auto silent = std::make_shared<RawServer>([](const std::string&, bool& hold) {
    hold = true;
    return std::string();
  });
  auto proxy = std::make_shared<HttpProxy>(
      "UA", ProxyLimits{.defaultProbeTimeout = std::chrono::milliseconds(300),
                        .maxProbeTimeout = std::chrono::milliseconds(600)});
  struct Case {
    long long timeoutMs;
    std::chrono::milliseconds expected;
  };
  // The first value is about 31 years in milliseconds. The second is the largest long long, which
  // would overflow if converted to a finer unit or added to a clock reading. Both must end at 600
  // ms, while -5 takes the 300 ms default.
  for (Case c : {Case{1'000'000'000'000LL, proxy->limits().maxProbeTimeout},
                 Case{std::numeric_limits<long long>::max(), proxy->limits().maxProbeTimeout},
                 Case{-5, proxy->limits().defaultProbeTimeout}}) {
    SCOPED_TRACE(c.timeoutMs);
    auto outcome = std::make_shared<std::promise<bool>>();
    auto done = outcome->get_future();
    auto started = std::chrono::steady_clock::now();
    // A probe that never ends must fail the test, not hang it.
    std::thread([silent, proxy, outcome, c] {
      outcome->set_value(proxy->localProbe(silent->url("/"), c.timeoutMs));
    }).detach();
    // An ASSERT is needed here because it leaves the test on failure; going on to done.get() would
    // block until the probe ended.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(done.get());
    // For the huge values this demands at least 550 ms, which a fallback to the 300 ms default
    // would not reach. The upper bound is the ten-second wait above.
    EXPECT_GE(std::chrono::steady_clock::now() - started,
              c.expected - std::chrono::milliseconds(50));
  }
}

// A server that declines the upgrade is still an answer: the 400 and its 11-byte body are returned
// as a result, and the query string survives the change from "ws" to "http".
TEST(ProbeWebSocket, RewritesTheSchemeAndReportsTheAnswer) {
  RawServer refusing([](const std::string&, bool&) {
    return std::string(
        "HTTP/1.1 400 Bad Request\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
        "bad request");
  });
  HttpProxy proxy("UA");
  const std::string wsUrl = "ws://127.0.0.1:" + std::to_string(refusing.port()) + "/socket?x=1";
  EXPECT_EQ(proxy.probeWebSocket(wsUrl), (Json{{"status", 400}, {"body", "bad request"}}));
  const std::string head = refusing.heads().at(0);
  EXPECT_EQ(head.rfind("GET /socket?x=1 HTTP/1.1\r\n", 0), 0u) << head;
  // The search is case-sensitive, so the names must be spelled as the proxy sends them,
  // "Sec-Websocket-" with a small "s" in the middle.
  for (const char* line :
       {"Upgrade: websocket\r\n", "Connection: Upgrade\r\n", "Sec-Websocket-Version: 13\r\n",
        "Sec-Websocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"}) {
    EXPECT_NE(head.find(line), std::string::npos) << line;
  }

  // After a 101 the connection stays open and has no body to finish. The probe must return once it
  // has the headers, since reading until the server closes would wait on the held socket; the
  // five-second limit below catches that.
  RawServer accepting([](const std::string&, bool& hold) {
    hold = true;
    return std::string(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\n\r\n");
  });
  auto started = std::chrono::steady_clock::now();
  Json upgraded = proxy.probeWebSocket("ws://127.0.0.1:" + std::to_string(accepting.port()) + "/");
  EXPECT_EQ(upgraded["status"], 101);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  // "wss" becomes "https": a plain server cannot finish the TLS handshake.
  EXPECT_FALSE(rejection([&] {
                 proxy.probeWebSocket("wss://127.0.0.1:" + std::to_string(accepting.port()) + "/");
               }).empty());
}

}  // namespace
}  // namespace lumeno::net
