/*
 * Drives the bound methods by name with JSON arguments, as the page does, over real services and a
 * recording shell. The Methods fixture invokes a table entry directly on the test's thread;
 * Dispatched sends the call through a Dispatcher and waits for its callback, which brings in
 * argument parsing and closing. Results are checked where they take effect: files in a temporary
 * download folder, requests seen by local servers, log text, shell lines and page events. Setup
 * order matters, because the table is filled only in SetUp, after all members exist.
 */
#include "app/methods.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "app/app_services.h"
#include "common/base64.h"
#include "diag/log_ring.h"
#include "diag/tests/test_support.h"
#include "dispatch/dispatcher.h"
#include "lan/tests/loopback_servers.h"
#include "testing/raw_http_client.h"
#include "testing/raw_http_server.h"

namespace lumeno {
namespace {

using testing::TempDir;

// Records shell lines and page events.
class RecordingShell : public ShellPort {
 public:
  // Locked because events may be raised on another thread while the test polls lastEvent, as in
  // the bridge test.
  void emitEvent(const std::string& name, const Json& payload) override {
    std::lock_guard lock(mu_);
    events_.emplace_back(name, payload);
  }
  std::string openUrl(const std::string&) override { return {}; }
  void shellLog(const std::string& line) override {
    std::lock_guard lock(mu_);
    lines_.push_back(line);
  }
  void quit() override {}

  // Returns a copy made under the lock, so the caller can read it while more lines arrive.
  std::vector<std::string> lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }
  // Searches from the newest event back, so a repeated name gives its latest payload. Without a
  // match it returns JSON null, which the bridge test polls on.
  Json lastEvent(const std::string& name) {
    std::lock_guard lock(mu_);
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
      if (it->first == name) return it->second;
    }
    return nullptr;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
  std::vector<std::pair<std::string, Json>> events_;
};

// Inside lumeno, a plain testing:: means the project's own helpers, so GoogleTest's base class is
// named from the global namespace.
class Methods : public ::testing::Test {
 protected:
  // This body runs after the members are built, so the services already exist when the variable is
  // set. Saves reach the temporary folder only because the variable is read later than that.
  Methods() { ::setenv("XDG_DOWNLOAD_DIR", downloads.str().c_str(), 1); }
  ~Methods() override { ::unsetenv("XDG_DOWNLOAD_DIR"); }

  // The debug hooks are asked for because the lane and closing tests use DebugSleep.
  void SetUp() override { bindAllMethods(table, services, true); }

  // Runs the method on the calling thread and ignores its lane. An unbound name throws a
  // runtime_error, not a MethodError, so rejection() can't mistake a misspelt name for a refusal.
  Json call(const std::string& name, const Json& args) {
    const BoundMethod* method = table.find(name);
    if (method == nullptr) throw std::runtime_error("not bound: " + name);
    return method->invoke(args);
  }
  // Returns "" when the call is accepted.
  std::string rejection(const std::string& name, const Json& args) {
    try {
      call(name, args);
      return "";
    } catch (const MethodError& error) {
      return error.what();
    }
  }

  testing::FakeDesktopTools tools;
  TempDir downloads;
  // Both values come back in assertions: the user agent in ApiRequest's header, and the slug in
  // the subnet scan's "testbrand-SubnetScan".
  Brand brand = [] {
    Brand record;
    record.slug = "testbrand";
    record.userAgent = "Lumeno-Bound/2";
    return record;
  }();
  RecordingShell shell;
  // Declared after the brand and shell it is built from, so it is destroyed before them; the table
  // bound over it goes first of all.
  AppServices services{brand, shell};
  MethodTable table;
};

TEST_F(Methods, CallsThatCanWaitRunOnTheWaitingLane) {
  for (const char* name :
       {"ApiRequest", "LocalApiRequest", "LocalProbe", "ProbeWebSocket", "KeycloakAuthorize",
        "KeycloakTokenRequest", "KeycloakUserInfo", "KeycloakLogout", "DiscoverLocalDevices",
        "ScanSubnet", "CheckForAppUpdate", "DownloadAndApplyUpdate", "SaveFile", "SaveLogs",
        "SecureStoreGet", "SecureStoreSet", "DebugSleep"}) {
    ASSERT_NE(table.find(name), nullptr) << name;
    EXPECT_EQ(table.find(name)->lane, Lane::Waiting) << name;
  }
  // These must not sit behind the waiting calls: a cancel or a bridge delivery is what lets
  // another call or request finish.
  for (const char* name : {"KeycloakAuthorizeCancel", "GetEnv", "HlsBridgeDeliver",
                           "ConferenceTunnelWrite", "GetUpdateProgress", "SaveFileAppend"}) {
    ASSERT_NE(table.find(name), nullptr) << name;
    EXPECT_EQ(table.find(name)->lane, Lane::Quick) << name;
  }
}

TEST_F(Methods, CoreMethods) {
  EXPECT_EQ(call("GetPlatform", Json::array()), "linux");
  EXPECT_EQ(call("AesCbcDecrypt", Json::array({"000102030405060708090a0b0c0d0e0f:"
                                               "15bf87a7f3e68c77c6d0b96ad4b1f144",
                                               "0123456789abcdef0123456789abcdef"})),
            "abcdefghijklm");
  call("SetBranding", Json::array({"X", "#101010", "", "", ""}));
  EXPECT_EQ(services.branding.current().background, "#101010");
  EXPECT_EQ(services.branding.current().appName, "X");
  EXPECT_EQ(call("ScreenShareMode", Json::array({"screen"})), nullptr);
  // Arguments are counted from 1. Two were given, so the missing third is reported as one of the
  // wrong type.
  EXPECT_EQ(rejection("SetBranding", Json::array({"X", "#101010"})),
            "SetBranding: argument 3 must be a string");
}

TEST_F(Methods, NetMethodsKeepTheirArgumentOrder) {
  ::lumeno::testing::RawServer server([](const std::string& head, bool&) {
    // Sends the request head back as the response body, so the assertions below read exactly what
    // went over the wire.
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
           std::to_string(head.size()) + "\r\n\r\n" + head;
  });
  Json api =
      call("ApiRequest", Json::array({"put", server.url("/v1/"), Json{{"X-A", "1"}}, "body"}));
  // The method was passed as "put" and arrives as "PUT". Swapped arguments would show up here, in
  // the request line or in the X-A header.
  EXPECT_EQ(api["status"], 200);
  const std::string head = api["body"];
  EXPECT_EQ(head.rfind("PUT /v1/ ", 0), 0u) << head;
  EXPECT_NE(head.find("User-Agent: Lumeno-Bound/2\r\n"), std::string::npos);
  EXPECT_NE(head.find("X-A: 1\r\n"), std::string::npos);

  EXPECT_EQ(call("LocalProbe", Json::array({server.url("/api/verify/"), 500})), true);
  // Cancelling with no authorization under way is not an error.
  EXPECT_TRUE(call("KeycloakAuthorizeCancel", Json::array()).is_null());
  EXPECT_EQ(
      rejection("LocalApiRequest", Json::array({"GET", "http://8.8.8.8/", Json::object(), ""})),
      "local request refused: \"8.8.8.8\" is not a LAN/appliance host");
  // Once a missing body was sent as an empty one; now it is named.
  EXPECT_EQ(rejection("ApiRequest", Json::array({"GET", server.url("/"), Json::object()})),
            "ApiRequest: argument 4 must be a string");
}

TEST_F(Methods, ScanSubnetRejectsWithTheTargetMessage) {
  // A /21 holds 2048 addresses, twice the 1024 allowed. A target made only of spaces counts as
  // empty.
  struct Case {
    Json args;
    std::string want;
  } cases[] = {
      {Json::array({"fe80::/64", 100}), "only IPv4 subnets are supported"},
      {Json::array({"  ", 100}), "empty scan target"},
      {Json::array({"10.0.0.0/21", 100}), "subnet too large — /22 (1024 addresses) is the maximum"},
  };
  for (const auto& c : cases) EXPECT_EQ(rejection("ScanSubnet", c.args), c.want) << c.args.dump();
}

// The real port 80 of loopback addresses; needs the right to bind it (root in CI). Time-outs are
// generous: answering hosts reply at once, refused ones fail at once.
TEST_F(Methods, ScanSubnetFindsAnApplianceOnPort80AndLogs) {
  lan::testing::LoopbackServers servers;
  servers.usePort(80);
  if (!servers.serve("127.0.0.2", {405, "{\"detail\":\"x\"}", ""})) {
    GTEST_SKIP() << "cannot bind 127.0.0.2:80 (needs root or CAP_NET_BIND_SERVICE)";
  }
  // The range covers .2 and .3, which is why the log counts two hosts but one appliance. The
  // spaces around the target are accepted.
  Json found = call("ScanSubnet", Json::array({" 127.0.0.2-3 ", 3000}));
  EXPECT_EQ(found, Json::parse(R"([{"name":"Appliance at 127.0.0.2","host":"127.0.0.2","port":80,
                                    "addresses":["127.0.0.2"],"txt":{"probe":"http"}}])"));
  auto requests = servers.waitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "testbrand-SubnetScan");

  // Finding nothing gives null, not an empty array.
  EXPECT_TRUE(call("ScanSubnet", Json::array({"127.0.0.3", 300})).is_null());

  std::string log = goLogText();
  // The log repeats the target as it was typed, spaces included, hence the double spaces in the
  // expected text.
  EXPECT_NE(log.find("INFO | subnet scan:  127.0.0.2-3  → 2 host(s)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("INFO | subnet scan:  127.0.0.2-3  → 1 appliance(s)\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("INFO | subnet scan: 127.0.0.3 → 0 appliance(s)\n"), std::string::npos) << log;
}

TEST_F(Methods, SaveFileWritesRevealsAndLogs) {
  Json path = call("SaveFile", Json::array({"clip.mp4", base64Encode("12345")}));
  std::string expected = (downloads.path() / "clip.mp4").string();
  EXPECT_EQ(path, expected);
  EXPECT_EQ(testing::readFile(expected), "12345");
  // The count is of decoded bytes: "12345" is 5, though its base64 form has 8 characters.
  std::string line = "SaveFile: wrote 5 bytes to " + expected;
  EXPECT_NE(call("GetGoLogs", Json::array()).get<std::string>().find("] INFO | " + line + "\n"),
            std::string::npos);
  // Comparing the whole list also proves that the shell got this line once and nothing else.
  EXPECT_EQ(shell.lines(), std::vector<std::string>{line});
  // The file manager is started as a separate program, so its record may appear only after the
  // call has returned.
  ASSERT_TRUE(testing::waitForFile(tools.record("xdg-open")));
}

TEST_F(Methods, PiecewiseSaveAnnouncesLikeSaveFile) {
  std::string id = call("SaveFileStart", Json::array({"export.webm"})).get<std::string>();
  // Each piece is base64 on its own, with its own padding, and is decoded separately: 3 and 4
  // bytes make the 7 in the log line.
  call("SaveFileAppend", Json::array({id, base64Encode("abc")}));
  call("SaveFileAppend", Json::array({id, base64Encode("defg")}));
  Json path = call("SaveFileFinish", Json::array({id}));
  std::string expected = (downloads.path() / "export.webm").string();
  EXPECT_EQ(path, expected);
  EXPECT_EQ(testing::readFile(expected), "abcdefg");
  // The pieces and the start are silent; only the finish announces, once and with the total.
  EXPECT_EQ(shell.lines(), std::vector<std::string>{"SaveFile: wrote 7 bytes to " + expected});
  // A late cancel with the id of a finished save returns null and must leave the finished file in
  // place.
  EXPECT_EQ(call("SaveFileCancel", Json::array({id})), Json());
  EXPECT_TRUE(std::filesystem::exists(expected));
}

TEST_F(Methods, SaveLogsLandsInTheDownloadsFolder) {
  Json path = call("SaveLogs", Json::array({"text", nullptr}));
  EXPECT_EQ(std::filesystem::path(path.get<std::string>()).parent_path(), downloads.path());
  EXPECT_TRUE(std::filesystem::is_regular_file(path.get<std::string>()));
  // Null metadata is accepted and counted as 0 keys; "text" gives the 4 bytes.
  EXPECT_EQ(shell.lines().front(), "==== SaveLogs invoked (4 bytes, 0 meta keys) ====");
}

TEST_F(Methods, RevealPathIgnoresAnEmptyPath) {
  call("RevealPath", Json::array({""}));
  call("RevealPath", Json::array({"/tmp/shown.bin"}));
  ASSERT_TRUE(testing::waitForFile(tools.record("xdg-open")));
  // The opener is given the folder that holds the path, not the path itself.
  EXPECT_EQ(testing::readFile(tools.record("xdg-open")), "/tmp\n");
}

TEST_F(Methods, RelayMethodsReachTheBridgeAndTunnel) {
  Json url = call("HlsBridgeStart", Json::array());
  // Starting again returns the URL of the running bridge instead of opening a second one.
  EXPECT_EQ(call("HlsBridgeStart", Json::array()), url);

  struct Case {
    std::string baseURL, error;
  };
  // An empty error means the address must be accepted. Public hosts are refused, and the IPv6 one
  // is named without its brackets and port. The ftp case has a LAN host, so only its scheme can be
  // at fault. A .local name, a private address and a link-local one pass, with or without a
  // trailing slash.
  const Case cases[] = {
      {"http://8.8.8.8/rec/", "host \"8.8.8.8\" is not a LAN address"},
      {"http://[2001:db8::1]:80/rec/", "host \"2001:db8::1\" is not a LAN address"},
      {"ftp://192.168.1.10/rec/", "bad base URL"},
      {"http://nvr.local/rec/", ""},
      {"https://192.168.1.10:8443/rec", ""},
      {"http://169.254.10.1/rec", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baseURL);
    try {
      Json id = call("HlsBridgeRegisterLocal", Json::array({c.baseURL, "tok"}));
      // Fails if a host that should be refused was accepted. The opposite mistake is caught below,
      // where the message is compared with an empty text.
      EXPECT_TRUE(c.error.empty());
      EXPECT_EQ(id.get<std::string>().size(), 32u);
    } catch (const MethodError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }

  // A cloud fetch announced to the page and answered through the bound delivery method.
  Json sid = call("HlsBridgeRegisterCloud", Json::array({"http://localhost/rec"}));
  int port = ::lumeno::testing::portOf(url.get<std::string>());
  // The request stays open until the page's answer is delivered, so it runs on another thread and
  // leaves this one free to deliver it. The future's destructor waits for that thread, which keeps
  // the captured references valid even on an early return.
  auto answer = std::async(std::launch::async, [&] {
    return ::lumeno::testing::rawGet(port, "/hls/" + sid.get<std::string>() + "/seg.ts");
  });
  Json fetch;
  // Polls for at most about 5 seconds (500 times 10 ms).
  for (int i = 0; i < 500 && fetch.is_null(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fetch = shell.lastEvent("hls:bridge:fetch");
  }
  ASSERT_FALSE(fetch.is_null());
  EXPECT_EQ(fetch["url"], "http://localhost/rec/seg.ts");
  // An unknown request id is ignored, and the real request is still waiting afterwards.
  EXPECT_TRUE(call("HlsBridgeDeliver", Json::array({"unknown", 200, "", ""})).is_null());
  // "VFM=" is base64 for "TS", the body expected below. The generic type given here reaches the
  // client as video/mp2t for seg.ts.
  call("HlsBridgeDeliver", Json::array({fetch["reqId"], 200, "application/octet-stream", "VFM="}));
  auto r = answer.get();
  EXPECT_EQ(r.headers["content-type"], "video/mp2t");
  EXPECT_EQ(r.body, "TS");
  EXPECT_TRUE(call("HlsBridgeUnregister", Json::array({sid})).is_null());

  Json address = call("ConferenceTunnelListen", Json::array());
  EXPECT_EQ(call("ConferenceTunnelListen", Json::array()), address);
  // Writing to an unknown connection reports false, whereas closing one is silently accepted.
  EXPECT_EQ(call("ConferenceTunnelWrite", Json::array({"nope", ""})), Json(false));
  EXPECT_TRUE(call("ConferenceTunnelClose", Json::array({"nope"})).is_null());
}

// Through the dispatcher, as the page's calls arrive.
class Dispatched : public Methods {
 protected:
  // Turns the callback into a return value: true with the result as JSON text, or false with the
  // error message.
  std::pair<bool, std::string> dispatch(const std::string& method, const std::string& args) {
    std::promise<std::pair<bool, std::string>> outcome;
    dispatcher.call(method, args, [&](bool ok, std::string payload) {
      outcome.set_value({ok, std::move(payload)});
    });
    auto future = outcome.get_future();
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      return {false, "no answer"};
    }
    return future.get();
  }

  // Built before SetUp fills the table, so the bindings must be looked up at call time. As a
  // member of the derived class it is destroyed before the table and the services its calls use.
  Dispatcher dispatcher{table};
};

TEST_F(Dispatched, DeepSaveLogsMetadataIsRefusedInWords) {
  std::string deep = std::string(60000, '{') + std::string(60000, '}');
  // Not a map of nested maps: any nesting of this depth once crashed the process.
  std::string metadata;
  for (int i = 0; i < 60000; ++i) metadata += "{\"a\":";
  metadata += "\"x\"" + std::string(60000, '}');
  EXPECT_EQ(dispatch("SaveLogs", "[\"text\"," + metadata + "]"),
            std::make_pair(false, std::string("arguments nested too deeply")));
  // This text is not even valid JSON, since an object can't begin with another brace. It still
  // gets the depth message, so depth is judged before syntax.
  EXPECT_EQ(dispatch("SaveLogs", "[\"text\"," + deep + "]"),
            std::make_pair(false, std::string("arguments nested too deeply")));
  // Within the bound, metadata is written as before.
  std::string within;
  // 60 objects inside the argument array make 61 levels, which is accepted.
  for (int i = 0; i < 60; ++i) within += "{\"a\":";
  within += "\"x\"" + std::string(60, '}');
  auto [ok, path] = dispatch("SaveLogs", "[\"text\"," + within + "]");
  EXPECT_TRUE(ok) << path;
}

TEST_F(Dispatched, ClosingWakesAWaitingCallAndRefusesNewOnes) {
  std::promise<std::pair<bool, std::string>> slept;
  auto outcome = slept.get_future();
  // The sleep is meant to outlast the 30 seconds allowed below, so an answer in time shows that
  // closing ended it.
  dispatcher.call("DebugSleep", "[60000]", [&](bool ok, std::string payload) {
    slept.set_value({ok, std::move(payload)});
  });
  dispatcher.close();
  // A call made after closing still gets its callback, with a refusal, so the page is not left
  // waiting.
  EXPECT_EQ(dispatch("GetPlatform", "[]"),
            std::make_pair(false, std::string("the application is closing")));
  // Woken if it was running, refused if it was still queued; either way at once.
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "closing waited out the sleep";
  auto [ok, payload] = outcome.get();
  // Whether the sleep had begun depends on thread timing, so both outcomes are accepted: a woken
  // sleep succeeds with null, a queued one is refused.
  EXPECT_EQ(payload, ok ? "null" : "the application is closing");
  dispatcher.join();
}

}  // namespace
}  // namespace lumeno
