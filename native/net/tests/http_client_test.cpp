/*
 * Checks httpPerform and its small helpers for URLs, header names and addresses by running real
 * exchanges over the loopback interface. Raw servers return hand-written bytes and can hold a
 * connection open, which suits wire format and time-outs; the httplib server supplies routes for
 * redirects, large bodies and parallel calls. Handlers record what arrived, and the tests compare
 * that with what the caller asked for and got back. Two pieces of state belong to the whole
 * process, the environment and the host resolver, so small guard objects set them for one test and
 * undo them when it ends.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "testing/http_test_server.h"
#include "testing/raw_http_server.h"

namespace lumeno::net {
namespace {

using HttpTestServer = ::lumeno::testing::HttpTestServer;
using RawServer = ::lumeno::testing::RawServer;

// Proxy settings of the machine running the tests must not reroute their loopback traffic.
const bool kNoProxyFromEnvironment = [] {
  // Runs while the program's statics are initialised, before main starts a test or a thread, so no
  // request can pick up a proxy first. Lower-case and upper-case spellings are separate variables
  // and both have to go.
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
  // The value carries no result; it gives the initialiser a constant to fill, and the proxy test
  // asserts it before relying on a clean environment.
  return true;
}();

// Sets an environment variable for the lifetime of the object. The destructor removes the variable
// instead of putting an earlier value back, which suits the proxy variables because they were
// cleared at start-up. The name is kept as a bare pointer, so it must outlive the object, as a
// string literal does.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The last argument makes setenv replace a value that is already there.
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { unsetenv(name_); }
  // A copy would remove the variable when it died, while the first object still counted on it.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

HttpRequest requestFor(const std::string& url, const std::string& method = "GET") {
  HttpRequest request;
  request.url = url;
  request.method = method;
  return request;
}

// Waits 2 s at most instead of the default 20 s, so an address that gives no answer ends a test
// quickly.
HttpRequest lanRequest(const std::string& url) {
  HttpRequest request = requestFor(url);
  request.lanOnly = true;
  request.timeout = std::chrono::milliseconds(2000);
  return request;
}

// Names resolve only through this table while a test runs.
class FakeResolver {
 public:
  // The table moves into the resolver itself, so it lives as long as the resolver is installed. A
  // name missing from it yields an empty list, which stands for a name that does not resolve.
  explicit FakeResolver(std::map<std::string, std::vector<std::string>> table) {
    setHostResolver([table = std::move(table)](const std::string& host) {
      auto found = table.find(host);
      return found == table.end() ? std::vector<std::string>{} : found->second;
    });
  }
  // A null function is an empty HostResolver, which brings the system resolver back for the tests
  // that follow.
  ~FakeResolver() { setHostResolver(nullptr); }
};

TEST(IsLocalApplianceHost, ClassifiesAddressLiteralsAndAcceptsNames) {
  struct Case {
    const char* host;
    bool local;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.255.1.2", true},
      {"10.1.2.3", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"172.15.0.1", false},
      {"192.168.1.20", true},
      {"192.169.0.1", false},
      {"169.254.10.1", true},
      {"8.8.8.8", false},
      {"0.0.0.0", false},
      {"::1", true},
      {"fe80::1", true},
      {"febf::1", true},
      {"fec0::1", false},
      {"fd12:3456::1", true},
      {"fc00::1", true},
      {"2001:4860::8888", false},
      {"::", false},
      {"::ffff:192.168.0.9", true},
      {"::ffff:8.8.8.8", false},
      {"camera.local", true},
      {"", true},
      {"example.com", true},
  };
  for (const auto& c : cases) EXPECT_EQ(isLocalApplianceHost(c.host), c.local) << c.host;
}

// Each part between hyphens gets a capital first letter and small letters after it, so
// "x-request-ID" becomes "X-Request-Id". A name with a space is no valid header name and comes
// back unchanged, and an empty part, as in "a--b", keeps both hyphens.
TEST(CanonicalHeaderName, FollowsTheUsualCapitalisation) {
  const std::pair<const char*, const char*> cases[] = {
      {"content-type", "Content-Type"}, {"ACCEPT", "Accept"},
      {"x-request-ID", "X-Request-Id"}, {"www-authenticate", "Www-Authenticate"},
      {"bad name", "bad name"},         {"a--b", "A--B"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(canonicalHeaderName(in), out) << in;
}

TEST(UrlHost, StripsPortAndBrackets) {
  EXPECT_EQ(urlHost("http://192.168.1.20:8080/api/"), "192.168.1.20");
  EXPECT_EQ(urlHost("http://[fe80::1]:80/x"), "fe80::1");
  EXPECT_EQ(urlHost("https://cam.local/x?y=1"), "cam.local");
  // The bracket is never closed, so no host can be read from the URL.
  EXPECT_THROW(urlHost("http://[::1/x"), HttpInvalidRequest);
}

TEST(HttpPerform, SendsMethodHeadersAndBodyAsGiven) {
  RawServer server([](const std::string&, bool&) {
    return std::string(
        "HTTP/1.1 201 Created\r\nContent-Length: 2\r\nX-Multi: one\r\n"
        "x-multi: two\r\nconnection: close\r\n\r\nok");
  });
  HttpRequest request;
  request.method = "patch";
  request.url = server.url("/things/1?x=1");
  // The first two names differ only in case and count as one header, so the later value must win.
  // The empty value checks that such a header is still sent and not dropped.
  request.headers = {{"x-token", "first"}, {"X-TOKEN", "second"}, {"Empty", ""}};
  // hasBody stays false here: a non-empty body is sent without it.
  request.body = "payload";
  HttpResponse response = httpPerform(request);
  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.body, "ok");
  // The server spells the two names differently, yet both are found under one canonical name;
  // header() gives the first value and the list keeps both in order.
  EXPECT_EQ(response.header("x-multi"), "one");
  HeaderList multi;
  for (const auto& entry : response.headers) {
    if (entry.first == "X-Multi") multi.push_back(entry);
  }
  EXPECT_EQ(multi, (HeaderList{{"X-Multi", "one"}, {"X-Multi", "two"}}));

  ASSERT_EQ(server.heads().size(), 1u);
  const std::string head = server.heads()[0];
  // rfind with position 0 can match only at the start, so this is a "begins with" test. The method
  // must arrive in the caller's own lower case.
  EXPECT_EQ(head.rfind("patch /things/1?x=1 HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("X-Token: second\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("first"), std::string::npos) << head;
  EXPECT_NE(head.find("Empty:"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Length: 7\r\n"), std::string::npos) << head;
  // Nothing the caller did not ask for.
  EXPECT_EQ(head.find("Accept:"), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Type:"), std::string::npos) << head;
  EXPECT_EQ(head.find("Expect:"), std::string::npos) << head;
}

TEST(HttpPerform, RejectsMalformedRequestsBeforeConnecting) {
  RawServer server([](const std::string&, bool&) { return std::string(); });
  std::vector<HttpRequest> bad = {requestFor(server.url("/"), "GE T"), requestFor(server.url("/")),
                                  requestFor(server.url("/")), requestFor("ftp://127.0.0.1/"),
                                  requestFor("not a url")};
  // Sent as it stands, the line break would end this header and start a second one of the caller's
  // making.
  bad[1].headers = {{"X-A", "b\r\nInjected: 1"}};
  bad[2].headers = {{"Bad Name", "v"}};
  for (const auto& request : bad) {
    EXPECT_THROW(httpPerform(request), HttpInvalidRequest) << request.url << request.method;
  }
  // Three of the five requests point at this server, so a count of zero shows they were turned
  // down before a connection was opened.
  EXPECT_EQ(server.connections(), 0);
}

TEST(HttpPerform, AnEmptyMethodMeansGet) {
  RawServer answering([](const std::string&, bool&) {
    return std::string("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  });
  EXPECT_EQ(httpPerform(requestFor(answering.url("/"), "")).status, 204);
  EXPECT_EQ(::lumeno::testing::methodOf(answering.heads().at(0)), "GET");
}

TEST(HttpPerform, FollowsRedirectsWithTheUsualMethodRules) {
  HttpTestServer server;
  std::vector<std::string> seen;
  // Handlers run on the server's threads, not on the test's.
  std::mutex mu;
  auto record = [&](const httplib::Request& req) {
    std::lock_guard lock(mu);
    seen.push_back(req.method + " " + req.path + " [" + req.body +
                   "] auth=" + req.get_header_value("Authorization"));
  };
  server.http.Post("/see-other", [&](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.status = 303;
    res.set_header("Location", "/final");
  });
  server.http.Post("/temporary", [&](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.status = 307;
    res.set_header("Location", "/final");
  });
  server.http.Get("/other-host", [&](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.status = 302;
    // Same server and port, but "localhost" is another host than the one in server.url(), which is
    // what makes the client drop the Authorization header.
    res.set_header("Location", "http://localhost:" + std::to_string(server.port()) + "/final");
  });
  auto final = [&](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_content("done", "text/plain");
  };
  server.http.Get("/final", final);
  server.http.Post("/final", final);
  server.http.Get("/loop", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/loop");
  });
  server.start();

  // Starts each run with an empty record and returns a copy of it, so the next run cannot change
  // the list being compared. A 303 turns the POST into a GET without a body; a 307 repeats method
  // and body. Both stay on one host, so the credentials go along.
  auto run = [&](const std::string& method, const std::string& path) {
    seen.clear();
    HttpRequest request = requestFor(server.url(path), method);
    request.headers = {{"Authorization", "Bearer t"}};
    request.body = "b";
    HttpResponse response = httpPerform(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "done");
    return seen;
  };
  EXPECT_EQ(run("POST", "/see-other"),
            (std::vector<std::string>{"POST /see-other [b] auth=Bearer t",
                                      "GET /final [] auth=Bearer t"}));
  EXPECT_EQ(run("POST", "/temporary"),
            (std::vector<std::string>{"POST /temporary [b] auth=Bearer t",
                                      "POST /final [b] auth=Bearer t"}));
  // A different host never sees the credentials.
  HttpRequest toOther = requestFor(server.url("/other-host"));
  toOther.headers = {{"Authorization", "x"}};
  seen.clear();
  EXPECT_EQ(httpPerform(toOther).status, 200);
  EXPECT_EQ(seen, (std::vector<std::string>{"GET /other-host [] auth=x", "GET /final [] auth="}));

  try {
    httpPerform(requestFor(server.url("/loop")));
    FAIL() << "a redirect loop must fail";
  } catch (const HttpError& error) {
    EXPECT_STREQ(error.what(), "stopped after 10 redirects");
  }
  HttpRequest noFollow = requestFor(server.url("/loop"));
  // With following switched off the redirect is itself the answer, and Location comes back as
  // sent, not resolved to an absolute URL.
  noFollow.followRedirects = false;
  HttpResponse unfollowed = httpPerform(noFollow);
  EXPECT_EQ(unfollowed.status, 302);
  EXPECT_EQ(unfollowed.header("Location"), "/loop");
}

// A receiver of the body as it arrives sees the final answer's head and body only, not the
// body of a redirect on the way there.
TEST(HttpPerform, AStreamingReceiverGetsTheFinalHeadAndBodyOnly) {
  HttpTestServer server;
  server.http.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/final");
    res.set_content("<a href=/final>moved</a>", "text/html");
  });
  server.http.Get("/final", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("the answer", "video/mp2t");
  });
  server.start();
  std::vector<int> heads;
  std::string type;
  std::string body;
  HttpRequest request = requestFor(server.url("/moved"));
  request.onHead = [&](int status, const HeaderList& headers) {
    // Collecting the statuses in a list exposes an extra call: a head reported for the redirect as
    // well would give {302, 200}.
    heads.push_back(status);
    for (const auto& [name, value] : headers) {
      if (name == "Content-Type") type = value;
    }
    return true;
  };
  request.onBody = [&](const char* data, std::size_t size) {
    body.append(data, size);
    return true;
  };
  HttpResponse response = httpPerform(request);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(heads, std::vector<int>{200});
  EXPECT_EQ(type, "video/mp2t");
  EXPECT_EQ(body, "the answer");

  HttpRequest refusing = requestFor(server.url("/final"));
  refusing.onHead = [](int, const HeaderList&) { return false; };
  refusing.onBody = [&](const char*, std::size_t) {
    // ADD_FAILURE records the failure and carries on; FAIL would return without a value, which a
    // lambda returning bool does not allow.
    ADD_FAILURE() << "a body after a refused head";
    return true;
  };
  // The status had already arrived when the receiver refused, so the abort shows in bodyError and
  // not as an exception.
  EXPECT_FALSE(httpPerform(refusing).bodyError.empty());
}

TEST(HttpPerform, CapsTheBodyAndStreamsWhenAsked) {
  HttpTestServer server;
  server.http.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(100000, 'x'), "application/octet-stream");
  });
  server.start();
  HttpRequest cappedRequest = requestFor(server.url("/big"));
  // Of 100000 bytes the first 1000 are kept and the rest is reported through truncated; the call
  // still succeeds with status 200.
  cappedRequest.maxBody = 1000;
  HttpResponse capped = httpPerform(cappedRequest);
  EXPECT_EQ(capped.status, 200);
  EXPECT_TRUE(capped.truncated);
  EXPECT_EQ(capped.body.size(), 1000u);

  HttpRequest exactRequest = requestFor(server.url("/big"));
  // A body exactly as long as the limit is complete and must not be marked as cut.
  exactRequest.maxBody = 100000;
  HttpResponse exact = httpPerform(exactRequest);
  EXPECT_FALSE(exact.truncated);
  EXPECT_EQ(exact.body.size(), 100000u);

  std::size_t streamed = 0;
  std::size_t lastProgress = 0;
  HttpRequest streaming = requestFor(server.url("/big"));
  streaming.onBody = [&](const char*, std::size_t size) {
    streamed += size;
    return true;
  };
  streaming.onProgress = [&](std::size_t received, std::size_t total) {
    // The total comes from the length the server announces, so it is known from the first call on.
    EXPECT_EQ(total, 100000u);
    lastProgress = received;
  };
  HttpResponse viaStream = httpPerform(streaming);
  EXPECT_TRUE(viaStream.body.empty());
  EXPECT_EQ(streamed, 100000u);
  EXPECT_EQ(lastProgress, 100000u);

  HttpRequest stopping = requestFor(server.url("/big"));
  stopping.onBody = [](const char*, std::size_t) { return false; };
  HttpResponse stopped = httpPerform(stopping);
  EXPECT_EQ(stopped.status, 200);
  EXPECT_FALSE(stopped.bodyError.empty());
}

TEST(HttpPerform, TimeOutCoversTheBody) {
  RawServer stalling([](const std::string&, bool& hold) {
    hold = true;
    // Announces 100 bytes, sends 7 and keeps the connection open, so only the time-out can end the
    // read.
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
  });
  HttpRequest stalled = requestFor(stalling.url("/"));
  stalled.timeout = std::chrono::milliseconds(300);
  HttpResponse response = httpPerform(stalled);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "partial");
  // Once a status has arrived, a time-out is returned with the partial body and an error text. The
  // silent server below sends no status, so there the same time-out has to be thrown.
  EXPECT_NE(response.bodyError.find("timed out"), std::string::npos) << response.bodyError;

  RawServer silent([](const std::string&, bool& hold) {
    hold = true;
    return std::string();
  });
  try {
    HttpRequest unanswered = requestFor(silent.url("/"));
    unanswered.timeout = std::chrono::milliseconds(300);
    httpPerform(unanswered);
    FAIL() << "a silent server must time out";
  } catch (const HttpError& error) {
    EXPECT_NE(std::string(error.what()).find("timed out"), std::string::npos) << error.what();
  }
}

TEST(HttpPerform, SwitchingProtocolsEndsTheExchangeAtOnce) {
  RawServer server([](const std::string&, bool& hold) {
    hold = true;
    return std::string(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\n\r\n");
  });
  auto started = std::chrono::steady_clock::now();
  HttpResponse response = httpPerform(requestFor(server.url("/ws")));
  EXPECT_EQ(response.status, 101);
  EXPECT_EQ(response.header("Upgrade"), "websocket");
  // The server holds the connection open and the default time-out is 20 s, so finishing within 10
  // s shows that the client did not wait for more data.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(HttpPerform, LanOnlyPinsNamesToCheckedAddresses) {
  HttpTestServer server;
  server.http.Get("/api/", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("host=" + req.get_header_value("Host"), "text/plain");
  });
  server.http.Get("/to-public", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "http://8.8.8.8/api/");
  });
  server.http.Get("/to-public-name", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "http://outside.example/api/");
  });
  server.start();
  // One address that passes is enough: "appliance.local" lists a public address first, yet the
  // request must go to 127.0.0.1. Both addresses of "outside.example" fail, so that name is
  // refused.
  FakeResolver resolver({{"appliance.local", {"8.8.8.8", "127.0.0.1"}},
                         {"outside.example", {"93.184.216.34", "2001:db8::1"}}});
  const std::string port = std::to_string(server.port());

  HttpResponse pinned = httpPerform(lanRequest("http://appliance.local:" + port + "/api/"));
  EXPECT_EQ(pinned.status, 200);
  // Pinning changes where the connection goes, not what is sent: the Host header still carries the
  // name and port.
  EXPECT_EQ(pinned.body, "host=appliance.local:" + port);

  struct Refusal {
    std::string url;
    std::string host;
  };
  // The first two are refused on the first hop. The last two start at the permitted test server
  // and are refused at the redirect, so the host reported is the redirect's target and not the one
  // in the URL.
  const Refusal refusals[] = {
      {"http://outside.example:" + port + "/api/", "outside.example"},
      {"http://8.8.8.8:" + port + "/api/", "8.8.8.8"},
      {server.url("/to-public"), "8.8.8.8"},
      {server.url("/to-public-name"), "outside.example"},
  };
  for (const auto& refusal : refusals) {
    try {
      httpPerform(lanRequest(refusal.url));
      ADD_FAILURE() << refusal.url << " must be refused";
    } catch (const LanHostRefused& error) {
      EXPECT_EQ(error.host(), refusal.host);
      EXPECT_EQ(std::string(error.what()),
                "local request refused: \"" + refusal.host + "\" is not a LAN/appliance host");
    }
  }
  // A name that does not resolve is a transport failure, not a refusal.
  EXPECT_THROW(httpPerform(lanRequest("http://nowhere.invalid/")), HttpError);
}

TEST(HttpPerform, CloudRequestsUseTheEnvironmentProxyLanRequestsNever) {
  ASSERT_TRUE(kNoProxyFromEnvironment);
  RawServer proxy([](const std::string&, bool&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nproxy");
  });
  RawServer appliance([](const std::string&, bool&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\ndirect");
  });
  ScopedEnv setting("http_proxy", proxy.url(""));
  // Names under ".invalid" are reserved and do not resolve, so an answer can come only by way of
  // the proxy.
  HttpResponse viaProxy = httpPerform(requestFor("http://cloud.invalid/v1/devices"));
  EXPECT_EQ(viaProxy.body, "proxy");
  ASSERT_EQ(proxy.heads().size(), 1u);
  // A proxy is sent the whole URL in the request line, where a server addressed directly gets just
  // the path.
  EXPECT_EQ(proxy.heads()[0].rfind("GET http://cloud.invalid/v1/devices HTTP/1.1\r\n", 0), 0u);

  HttpResponse direct = httpPerform(lanRequest(appliance.url("/api/")));
  EXPECT_EQ(direct.body, "direct");
  // Still the one request from before: the LAN call passed the proxy by although the variable was
  // set.
  EXPECT_EQ(proxy.heads().size(), 1u);
}

TEST(HttpPerform, ConcurrentCallsEachGetTheirOwnAnswer) {
  HttpTestServer server;
  server.http.Get(R"(/echo/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    // The long tail spreads each answer over many reads, so bytes mixed up between parallel calls
    // would spoil the comparison.
    res.set_content(std::string(req.matches[1]) + std::string(50000, '.'), "text/plain");
  });
  server.start();
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // Unique for each call: thread 2 uses 200 to 209, for example, so an answer delivered to
        // the wrong caller does not match.
        const std::string id = std::to_string(t * 100 + i);
        // Even turns send ordinary requests and odd ones LAN requests, so both kinds run side by
        // side against the same server.
        HttpRequest request = i % 2 == 0 ? requestFor(server.url("/echo/" + id))
                                         : lanRequest(server.url("/echo/" + id));
        HttpResponse response = httpPerform(request);
        if (response.status == 200 && response.body == id + std::string(50000, '.')) ++good;
      }
    });
  }
  // The threads use the server and the counter by reference, so they must finish before the count
  // is read and those objects go away. Six threads with ten calls each make 60.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 60);
}

}  // namespace
}  // namespace lumeno::net
