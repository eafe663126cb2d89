/*
 * Tests a browser sign-in against a Keycloak-like server, from the helpers for PKCE, form
 * encoding, callbacks and the result page up to whole runs of authorize(). In a whole run
 * FakeIdentityServer answers discovery, authorization and token requests, FakeShell plays the
 * browser, and SignInRig ties the shell to a BrowserSignIn. authorize() blocks until the callback
 * arrives, so a test that completes a sign-in either lets the shell follow the URL or takes the
 * URL from waitForOpen() on another thread and plays the browser itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <regex>

#include "common/method_table.h"
#include "net/browser_sign_in.h"
#include "net/form_encode.h"
#include "net/http_client.h"
#include "net/keycloak_client.h"
#include "net/pkce.h"
#include "net/sign_in_page.h"
#include "net/tests/log_capture.h"
#include "net/tests/rejection.h"
#include "testing/http_test_server.h"
#include "testing/raw_http_client.h"
#include "testing/raw_http_server.h"

namespace lumeno::net {
namespace {

using testing::LogCapture;
using HttpTestServer = ::lumeno::testing::HttpTestServer;
using testing::messageOf;
using testing::rejection;

std::string queryValue(const std::string& url, const std::string& key) {
  httplib::Params params;
  // Without a '?' find gives npos, and npos + 1 wraps to 0, so the whole text is parsed. Values
  // come back decoded: redirect_uri can be used as a URL at once, while state must be escaped
  // again before it goes into a query.
  httplib::detail::parse_query_text(url.substr(url.find('?') + 1), params);
  auto found = params.find(key);
  return found == params.end() ? std::string() : found->second;
}

// An identity server that hosts its realm only under the older "/auth/realms/" layout.
class FakeIdentityServer {
 public:
  // Routes exist only below this base, so a request to "/realms/..." gets a 404 and the client has
  // to move on to the second layout. Another realm name gets a 404 under both.
  explicit FakeIdentityServer(const std::string& realm = "lumeno") {
    const std::string base = "/auth/realms/" + realm;
    server_.http.Get(base + "/.well-known/openid-configuration",
                     [](const httplib::Request&, httplib::Response& res) {
                       // An empty object is enough: the sign-in still opens the right address, so
                       // its endpoints do not come from this document.
                       res.set_content("{}", "application/json");
                     });
    server_.http.Get(base + "/protocol/openid-connect/auth",
                     [this](const httplib::Request& req, httplib::Response& res) {
                       // The query is kept because the token handler later compares it with the
                       // form. The redirect returns the state it was given, escaped again since
                       // get_param_value yields it decoded.
                       std::lock_guard lock(mu_);
                       authQuery_ = req.params;
                       res.status = 302;
                       res.set_header("Location", req.get_param_value("redirect_uri") +
                                                      "?code=the-code&session_state=s&state=" +
                                                      queryEscape(req.get_param_value("state")));
                     });
    server_.http.Post(base + "/protocol/openid-connect/token", [this](const httplib::Request& req,
                                                                      httplib::Response& res) {
      // Sleeping before taking the lock leaves the recorded values readable while the exchange is
      // held open.
      std::this_thread::sleep_for(tokenDelay);
      std::lock_guard lock(mu_);
      tokenForm_ = req.body;
      // A real PKCE check: the verifier must hash to the challenge seen at the authorization step,
      // and redirect_uri and client_id must match that step too. Another grant type, such as
      // password, ends in the 400 below.
      const bool good =
          req.get_param_value("grant_type") == "authorization_code" &&
          req.get_param_value("code") == "the-code" &&
          pkceChallenge(req.get_param_value("code_verifier")) == authParam("code_challenge") &&
          req.get_param_value("redirect_uri") == authParam("redirect_uri") &&
          req.get_param_value("client_id") == authParam("client_id");
      if (good) {
        res.set_content("{\"access_token\":\"at\",\"refresh_token\":\"rt\"}", "application/json");
      } else {
        res.status = 400;
        res.set_content("{\"error\":\"invalid_grant\"}", "application/json");
      }
    });
    server_.http.Get(base + "/protocol/openid-connect/userinfo", [](const httplib::Request& req,
                                                                    httplib::Response& res) {
      res.set_content("{\"auth\":\"" + req.get_header_value("Authorization") + "\",\"accept\":\"" +
                          req.get_header_value("Accept") + "\"}",
                      "application/json");
    });
    server_.http.Post(base + "/protocol/openid-connect/logout",
                      [](const httplib::Request& req, httplib::Response& res) {
                        res.status = 204;
                        res.set_header("X-Form", req.body);
                        res.set_header("X-Accept", req.get_header_value("Accept"));
                      });
    server_.start();
  }

  std::string url() const { return server_.url("/"); }
  // In arrival order: the fixture notes each request before routing it.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& request : server_.requests())
      out.push_back(request.method + " " + request.path);
    return out;
  }
  // The caller must hold mu_. The token handler already does, and since std::mutex is not
  // recursive it could not use lockedAuthParam() instead.
  std::string authParam(const std::string& key) const {
    auto found = authQuery_.find(key);
    return found == authQuery_.end() ? std::string() : found->second;
  }
  std::string lockedAuthParam(const std::string& key) const {
    std::lock_guard lock(mu_);
    return authParam(key);
  }
  std::string tokenForm() const {
    std::lock_guard lock(mu_);
    return tokenForm_;
  }

  // Read without the lock, so set it before the sign-in starts.
  std::chrono::milliseconds tokenDelay{0};

 private:
  HttpTestServer server_;
  mutable std::mutex mu_;
  httplib::Params authQuery_;
  std::string tokenForm_;
};

// Plays the user's browser: records what it was asked to open and, when `follow` is set,
// follows the authorization URL (and its redirect to the loopback callback) in the background.
class FakeShell : public ShellPort {
 public:
  explicit FakeShell(bool follow) : follow_(follow) {}
  // The threads use this object, and destroying a std::thread that is still joinable ends the
  // program, so they are joined first.
  ~FakeShell() override {
    for (auto& thread : threads_) thread.join();
  }

  std::string openUrl(const std::string& url) override {
    std::lock_guard lock(mu_);
    // Recorded before the failure check, so waitForOpen() also hands out an address whose opening
    // failed.
    opened_.push_back(url);
    cv_.notify_all();
    if (!openError_.empty()) return openError_;
    if (follow_) {
      // Runs apart from the caller because the request ends only when the callback is answered,
      // and the sign-in that called openUrl() has still to go on and wait for it. The lock is
      // taken after the request, so other calls are not held up.
      threads_.emplace_back([this, url] {
        HttpRequest request;
        request.url = url;
        HttpResponse page = httpPerform(request);
        std::lock_guard inner(mu_);
        pages_.push_back(page.body);
      });
    }
    return {};
  }
  void emitEvent(const std::string&, const Json&) override {}
  // Every later open fails with this text, as when no browser is installed.
  void failOpens(std::string error) {
    std::lock_guard lock(mu_);
    openError_ = std::move(error);
  }
  void shellLog(const std::string&) override {}
  void quit() override {}

  // Waits until `count` URLs have been opened and returns the last.
  std::string waitForOpen(std::size_t count = 1) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return opened_.size() >= count; });
    // Returns URL number `count`, counted from the first open, even if later ones exist. After ten
    // seconds without it the result is empty, so the wait cannot hang the test.
    return opened_.size() >= count ? opened_[count - 1] : std::string();
  }
  void joinBrowsers() {
    std::vector<std::thread> running;
    {
      std::lock_guard lock(mu_);
      // Each thread needs mu_ to store its page, so joining under the lock could deadlock. The
      // swap also leaves threads_ empty, so the destructor does not join them twice.
      running.swap(threads_);
    }
    for (auto& thread : running) thread.join();
  }
  std::size_t openCount() {
    std::lock_guard lock(mu_);
    return opened_.size();
  }
  std::vector<std::string> pages() {
    std::lock_guard lock(mu_);
    return pages_;
  }

 private:
  bool follow_;
  std::string openError_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> opened_;
  std::vector<std::string> pages_;
  std::vector<std::thread> threads_;
};

struct SignInRig {
  explicit SignInRig(bool follow, std::chrono::milliseconds wait = std::chrono::seconds(10))
      : shell(follow),
        signIn(
            shell, record,
            [] {
              return BrowserBrand{"Lumeno & Co", "", "", "", ""};
            },
            keycloak, wait) {
    record.appName = "Sentrova Lumeno";
  }
  // Members are built in this order and destroyed in reverse, so record, shell and keycloak exist
  // before signIn receives them and outlive it.
  Brand record;
  FakeShell shell;
  KeycloakClient keycloak;
  BrowserSignIn signIn;
};

// The loopback callback as the browser would hit it.
HttpResponse callBack(const std::string& authUrl, const std::string& query) {
  HttpRequest request;
  request.url = queryValue(authUrl, "redirect_uri") + query;
  return httpPerform(request);
}

TEST(Pkce, ValuesHaveTheirShapesAndTheChallengeIsS256) {
  // A fixed pair pins the S256 calculation itself; the later comparison with makePkce() only shows
  // that the two functions agree.
  EXPECT_EQ(pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  PkceValues a = makePkce();
  PkceValues b = makePkce();
  const std::regex urlSafe("^[A-Za-z0-9_-]+$");
  // Unpadded base64 needs four characters for three bytes, rounded up: 64 bytes give 86, the
  // 32-byte SHA-256 digest gives 43 and 16 bytes give 22.
  EXPECT_EQ(a.verifier.size(), 86u);
  EXPECT_EQ(a.challenge.size(), 43u);
  EXPECT_EQ(a.state.size(), 22u);
  for (const auto& text : {a.verifier, a.challenge, a.state}) {
    EXPECT_TRUE(std::regex_match(text, urlSafe)) << text;
  }
  EXPECT_EQ(a.challenge, pkceChallenge(a.verifier));
  EXPECT_NE(a.verifier, b.verifier);
  EXPECT_NE(a.state, b.state);
}

TEST(FormEncode, SortsKeysAndEscapesLikeAQuery) {
  // The keys go in as state, client_id, redirect_uri and come out in alphabetical order, which
  // lets other tests compare forms and URL prefixes as plain text.
  EXPECT_EQ(formEncode({{"state", "a b"},
                        {"client_id", "x&y=z"},
                        {"redirect_uri", "http://127.0.0.1:1/callback"}}),
            "client_id=x%26y%3Dz&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2Fcallback&state=a+b");
}

TEST(InterpretCallback, DecidesPageAndResult) {
  // The first four fields are what the callback carried, the last four what is expected. Page and
  // result have separate texts: the page explains a state mismatch at length, the result just says
  // "state mismatch".
  struct Case {
    const char* state;
    const char* error;
    const char* description;
    const char* code;
    bool ok;
    const char* page;
    const char* code_out;
    const char* error_out;
  };
  const Case cases[] = {
      {"S", "", "", "c1", true, "", "c1", ""},
      {"other", "", "", "c1", false, "State mismatch \u2014 possible CSRF, login aborted.", "",
       "state mismatch"},
      {"", "", "", "c1", false, "State mismatch \u2014 possible CSRF, login aborted.", "",
       "state mismatch"},
      {"S", "access_denied", "", "", false, "access_denied", "", "access_denied"},
      {"S", "access_denied", "User said no", "c1", false, "access_denied: User said no", "",
       "access_denied: User said no"},
      {"S", "", "", "", false, "Keycloak returned no authorization code.", "",
       "no authorization code"},
  };
  for (const auto& c : cases) {
    // "S" is the state the sign-in expects. An empty state counts as a mismatch, and an error wins
    // even when a code came with it, as in the "User said no" case.
    CallbackOutcome outcome = interpretCallback("S", c.state, c.error, c.description, c.code);
    EXPECT_EQ(outcome.ok, c.ok) << c.state << c.error << c.code;
    EXPECT_EQ(outcome.pageMessage, c.page);
    EXPECT_EQ(outcome.result.code, c.code_out);
    EXPECT_EQ(outcome.result.error, c.error_out);
  }
}

TEST(SignInResultPage, EscapesTextAndAcceptsOnlyHexColours) {
  Brand record;
  record.appName = "Record App";
  record.authBackground = "#1E2557";
  record.authMutedText = "#D8DDF0";
  // Each colour is judged separately. The one starting with "red" gives way to the record's
  // #1E2557; "#12345G" has a digit beyond F and this test sets no text colour in the record, so
  // the built-in #FFFFFF is used; "#abc" and "#A1b2C3" are taken as they are.
  BrowserBrand brand{"<b>A&B's \"app\"</b>", "red;}</style><script>x()</script>", "#abc", "#12345G",
                     "#A1b2C3"};
  std::string failure = signInResultPage(brand, record, false, "bad <code> & 'more'");
  EXPECT_NE(failure.find("<title>&lt;b&gt;A&amp;B&#39;s &#34;app&#34;&lt;/b&gt;</title>"),
            std::string::npos)
      << failure;
  EXPECT_NE(failure.find("bad &lt;code&gt; &amp; &#39;more&#39;"), std::string::npos);
  EXPECT_EQ(failure.find("<script>"), std::string::npos);
  EXPECT_NE(failure.find("background: #1E2557"), std::string::npos);  // record's fallback
  EXPECT_NE(failure.find("background: #abc"), std::string::npos);
  EXPECT_NE(failure.find("color: #FFFFFF"), std::string::npos);  // built-in text colour
  EXPECT_NE(failure.find("color: #A1b2C3"), std::string::npos);
  EXPECT_NE(failure.find("Login failed"), std::string::npos);
  EXPECT_NE(failure.find("#e01c1a"), std::string::npos);

  std::string success = signInResultPage(BrowserBrand{}, record, true, "");
  EXPECT_NE(success.find("You're signed in"), std::string::npos);
  EXPECT_NE(success.find("#82b54c"), std::string::npos);
  EXPECT_NE(success.find("You can close this tab and return to Record App."), std::string::npos);
  EXPECT_NE(success.find("background: #161B43"), std::string::npos);

  // A colour is '#' with exactly three or six hex digits: four, five and seven are refused, as is
  // a missing '#'.
  for (const char* good : {"#fff", "#A0b1C2"}) EXPECT_TRUE(isHexColour(good)) << good;
  for (const char* bad : {"fff", "#ffff", "#ggg", "#12345", "", "#1234567", "rgb(1,2,3)"}) {
    EXPECT_FALSE(isHexColour(bad)) << bad;
  }
}

TEST(KeycloakClient, FallsThroughToTheOlderLayout) {
  FakeIdentityServer idp;
  KeycloakClient client;
  LogCapture log;
  // The server answers 404 under /realms/ and 400 under /auth/realms/, since it accepts just the
  // authorization_code grant. The first answer moves the client on, the second is handed back with
  // its body.
  Json token =
      client.tokenRequest(idp.url(), "lumeno", "grant_type=password&username=u&password=p");
  EXPECT_EQ(token["status"], 400);  // a refusal is an answer, not a failure
  EXPECT_EQ(token["body"], "{\"error\":\"invalid_grant\"}");
  EXPECT_EQ(idp.tokenForm(), "grant_type=password&username=u&password=p");
  auto info = log.at("INFO");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(messageOf(info[0]),
            "KeycloakTokenRequest " + idp.url() + "auth/realms/lumeno \u2192 400");
  EXPECT_EQ(log.lines().size(), 1u);

  // url() already ends in a slash, so the address ends in three, and none of the extra ones may
  // reach the request path.
  Json user = client.userInfo(idp.url() + "//", "lumeno", "access-1");
  EXPECT_EQ(user["status"], 200);
  EXPECT_EQ(Json::parse(user["body"].get<std::string>()),
            (Json{{"auth", "Bearer access-1"}, {"accept", "application/json"}}));

  Json out = client.logout(idp.url(), "lumeno", "desktop app", "refresh/1+2");
  EXPECT_EQ(out["status"], 204);
  EXPECT_EQ(idp.paths().back(), "POST /auth/realms/lumeno/protocol/openid-connect/logout");
  EXPECT_EQ(log.lines().size(), 1u);  // user info and logout are not logged

  const std::vector<std::string> tokenPaths{
      "POST /realms/lumeno/protocol/openid-connect/token",
      "POST /auth/realms/lumeno/protocol/openid-connect/token"};
  // The server lists requests in order of arrival, so the first two belong to the first
  // tokenRequest(). The size is asserted because begin() + 2 could otherwise pass the end.
  const auto paths = idp.paths();
  ASSERT_GE(paths.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 2), tokenPaths);

  LogCapture quiet;
  // Neither layout knows this realm, so the 404 is handed back as an ordinary answer, not a
  // rejection.
  EXPECT_EQ(client.tokenRequest(idp.url(), "missing", "a=b"),
            (Json{{"status", 404}, {"body", ""}}));
  EXPECT_TRUE(quiet.lines().empty());
}

TEST(KeycloakClient, LogoutSendsTheFormWithoutAccept) {
  HttpTestServer server;
  std::string form;
  // A missing header reads as empty text, so starting from "unset" tells a handler that never ran
  // from one that saw no Accept.
  std::string accept = "unset";
  server.http.Post("/realms/r/protocol/openid-connect/logout",
                   [&](const httplib::Request& req, httplib::Response& res) {
                     form = req.body;
                     accept = req.get_header_value("Accept");
                     res.status = 204;
                   });
  server.start();
  KeycloakClient client;
  EXPECT_EQ(client.logout(server.url(""), "r", "desktop app", "refresh/1+2")["status"], 204);
  // The token's own '+' must become %2B; left bare, it would be read back as a space.
  EXPECT_EQ(form, "client_id=desktop+app&refresh_token=refresh%2F1%2B2");
  EXPECT_EQ(accept, "");
}

TEST(KeycloakClient, TransportFailureRejectsWithoutTryingTheSecondLayout) {
  // Closes every connection without an answer.
  ::lumeno::testing::RawServer hangingUp([](const std::string&, bool&) { return std::string(); });
  KeycloakClient client;
  const std::string url = "http://127.0.0.1:" + std::to_string(hangingUp.port());
  EXPECT_FALSE(rejection([&] { client.userInfo(url, "r", "t"); }).empty());
  // A 404 sends the client to the other layout, but a dropped connection must not; a second
  // attempt would show up as a second head.
  ASSERT_EQ(hangingUp.heads().size(), 1u);
  EXPECT_EQ(hangingUp.heads()[0].rfind("GET /realms/r/protocol/openid-connect/userinfo ", 0), 0u);
  EXPECT_FALSE(rejection([&] { client.tokenRequest("::bad", "r", "a=b"); }).empty());
}

TEST(BrowserSignIn, FullRoundTripWithPkce) {
  FakeIdentityServer idp;
  // With `follow` set, the shell's thread goes through the authorization page and the loopback
  // callback while authorize() blocks here.
  SignInRig rig(true);
  LogCapture log;
  Json result = rig.signIn.authorize(idp.url(), "lumeno", "desktop");
  EXPECT_EQ(result, (Json{{"status", 200},
                          {"body", "{\"access_token\":\"at\",\"refresh_token\":\"rt\"}"}}));

  const std::string opened = rig.shell.waitForOpen();
  EXPECT_EQ(
      opened.rfind(
          idp.url() +
              "auth/realms/lumeno/protocol/openid-connect/auth?client_id=desktop&code_challenge=",
          0),
      0u)
      << opened;
  EXPECT_NE(opened.find("&code_challenge_method=S256&redirect_uri=http%3A%2F%2F127.0.0.1%3A"),
            std::string::npos);
  EXPECT_NE(opened.find("%2Fcallback&response_type=code&scope=openid&state="), std::string::npos);
  EXPECT_EQ(idp.lockedAuthParam("code_challenge").size(), 43u);
  EXPECT_EQ(idp.tokenForm().rfind("client_id=desktop&code=the-code&code_verifier=", 0), 0u);

  // The browser was shown the success page with the page's app name, escaped.
  rig.shell.joinBrowsers();
  // A page is stored only after its whole response was read, which may be later than the return of
  // authorize(); hence the join first.
  ASSERT_EQ(rig.shell.pages().size(), 1u);
  EXPECT_NE(rig.shell.pages()[0].find("You can close this tab and return to Lumeno &amp; Co."),
            std::string::npos);

  const std::vector<std::string> discovery{
      "GET /realms/lumeno/.well-known/openid-configuration",
      "GET /auth/realms/lumeno/.well-known/openid-configuration"};
  const auto paths = idp.paths();
  ASSERT_GE(paths.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 2), discovery);

  std::vector<std::string> messages;
  for (const auto& line : log.lines()) messages.push_back(messageOf(line));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].rfind(
                "KeycloakAuthorize: browser opened, waiting for the loopback callback (port ", 0),
            0u);
  EXPECT_EQ(messages[1], "KeycloakAuthorize: callback received, exchanging the code for tokens");
  EXPECT_EQ(messages[2], "KeycloakTokenRequest " + idp.url() + "auth/realms/lumeno \u2192 200");
  // The one-time code and the tokens grant access, so neither may appear in the log.
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("the-code"), std::string::npos);
    EXPECT_EQ(line.find("access_token"), std::string::npos);
  }
}

TEST(BrowserSignIn, WithoutABrowserWaitsForTheAddressOpenedByHand) {
  FakeIdentityServer idp;
  SignInRig rig(false);
  rig.shell.failOpens("failed to start xdg-open: No such file or directory");
  LogCapture log;
  // authorize() blocks until the callback, so the user's part needs its own thread. waitForOpen()
  // gives it the address even though opening failed, and following that address completes the
  // sign-in.
  std::thread user([&] {
    HttpRequest byHand;
    byHand.url = rig.shell.waitForOpen();
    httpPerform(byHand);
  });
  Json result = rig.signIn.authorize(idp.url(), "lumeno", "desktop");
  user.join();
  EXPECT_EQ(result, (Json{{"status", 200},
                          {"body", "{\"access_token\":\"at\",\"refresh_token\":\"rt\"}"}}));
  std::vector<std::string> messages;
  for (const auto& line : log.lines()) messages.push_back(messageOf(line));
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[1],
            "KeycloakAuthorize: could not open the browser: failed to start xdg-open: No such file "
            "or directory");
}

TEST(BrowserSignIn, MissingRealmNeverOpensTheBrowser) {
  FakeIdentityServer idp;
  SignInRig rig(true);
  // url() ends in a slash and one more is added; the message shows the address with neither, which
  // is why the expected text drops the last character.
  EXPECT_EQ(rejection([&] { rig.signIn.authorize(idp.url() + "/", "nope", "desktop"); }),
            "keycloak realm 'nope' not found at " + idp.url().substr(0, idp.url().size() - 1) +
                " (tried /realms/ and /auth/realms/)");
  EXPECT_EQ(rig.shell.openCount(), 0u);
  // One discovery request for each layout, and nothing after them.
  EXPECT_EQ(idp.paths().size(), 2u);
}

TEST(BrowserSignIn, CancelWithNothingPendingDoesNothing) {
  SignInRig rig(false);
  LogCapture log;
  rig.signIn.cancel();
  EXPECT_TRUE(log.lines().empty());
}

TEST(BrowserSignIn, CallbackFailuresEndTheSignIn) {
  struct Case {
    std::string query;  // "{state}" stands for the sign-in's own state
    std::string pageText;
    std::string rejection;
  };
  const Case cases[] = {
      {"?state=forged&code=x", "State mismatch \u2014 possible CSRF, login aborted.",
       "state mismatch"},
      {"?state={state}&error=access_denied", "access_denied", "access_denied"},
      {"?state={state}&error=temporarily_unavailable&error_description=Try+%3Clater%3E",
       "temporarily_unavailable: Try &lt;later&gt;", "temporarily_unavailable: Try <later>"},
      {"?state={state}", "Keycloak returned no authorization code.", "no authorization code"},
      // Only the first value of a repeated parameter counts.
      {"?state=forged&state={state}&code=x", "possible CSRF", "state mismatch"},
  };
  FakeIdentityServer idp;
  for (const auto& c : cases) {
    // The shell does not follow, so the test can send a callback of its own making. The identity
    // server is shared by the cases, while the rig is new for each.
    SignInRig rig(false);
    LogCapture log;
    // pending is declared after rig and so destroyed first. The destructor of a std::async future
    // waits for its thread, so a failed assertion cannot leave authorize() running on a destroyed
    // rig.
    auto pending = std::async(std::launch::async, [&] {
      return rejection([&] { rig.signIn.authorize(idp.url(), "lumeno", "desktop"); });
    });
    const std::string authUrl = rig.shell.waitForOpen();
    // The state consists of letters, digits, '-' and '_', so it holds no '$', which regex_replace
    // would treat as special in the replacement.
    std::string query = std::regex_replace(c.query, std::regex("\\{state\\}"),
                                           queryEscape(queryValue(authUrl, "state")));
    HttpResponse page = callBack(authUrl, query);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("Login failed"), std::string::npos) << c.query;
    // The page carries the text escaped and the rejection carries it plain: a '<' sent as %3C is
    // &lt; in the page and '<' again in the rejection.
    EXPECT_NE(page.body.find(c.pageText), std::string::npos) << page.body;
    EXPECT_EQ(pending.get(), c.rejection);
    auto errors = log.at("ERROR");
    ASSERT_EQ(errors.size(), 1u) << c.query;
    EXPECT_EQ(messageOf(errors[0]), "KeycloakAuthorize: callback error: " + c.rejection);
  }
}

TEST(BrowserSignIn, NewerSignInCancelsTheOlderAndCancelEndsIt) {
  FakeIdentityServer idp;
  SignInRig rig(false);
  LogCapture log;
  auto first = std::async(std::launch::async, [&] {
    return rejection([&] { rig.signIn.authorize(idp.url(), "lumeno", "desktop"); });
  });
  // The first sign-in must be waiting before the second starts; otherwise it would be open which
  // of them cancels the other.
  const std::string firstUrl = rig.shell.waitForOpen(1);
  auto second = std::async(std::launch::async, [&] {
    return rejection([&] { rig.signIn.authorize(idp.url(), "lumeno", "desktop"); });
  });
  EXPECT_EQ(first.get(), "authorization canceled");
  // Opens are counted over the whole life of the shell, so the second sign-in's URL is number 2.
  const std::string secondUrl = rig.shell.waitForOpen(2);
  EXPECT_NE(queryValue(firstUrl, "redirect_uri"), queryValue(secondUrl, "redirect_uri"));
  // The take-over must not have ended the newer sign-in as well, so it is still waiting after 200
  // ms.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);

  rig.signIn.cancel();
  EXPECT_EQ(second.get(), "authorization canceled");
  std::vector<std::string> messages;
  for (const auto& line : log.at("INFO")) messages.push_back(messageOf(line));
  // Both ends are logged alike, the take-over and the explicit cancel(), which makes two; the
  // aborting message belongs to cancel() alone, which makes one.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "KeycloakAuthorize: canceled by the user"),
            2);
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       "KeycloakAuthorizeCancel: aborting the pending browser sign-in"),
            1);
  LogCapture after;
  rig.signIn.cancel();  // nothing pending any more
  EXPECT_TRUE(after.lines().empty());
}

TEST(BrowserSignIn, OtherPathsGet404AndLateCallbacksStillGetAPage) {
  FakeIdentityServer idp;
  // Holds the token exchange open for 400 ms, so that a second callback can arrive during it.
  idp.tokenDelay = std::chrono::milliseconds(400);
  SignInRig rig(false);
  auto pending = std::async(std::launch::async,
                            [&] { return rig.signIn.authorize(idp.url(), "lumeno", "desktop"); });
  const std::string authUrl = rig.shell.waitForOpen();
  const std::string callbackUrl = queryValue(authUrl, "redirect_uri");
  HttpRequest favicon;
  // "/callback" has 9 characters, so this keeps the scheme, host and port and puts another path
  // after them.
  favicon.url = callbackUrl.substr(0, callbackUrl.size() - 9) + "/favicon.ico";
  EXPECT_EQ(httpPerform(favicon).status, 404);
  // The 404 did not count as the callback: the sign-in is still waiting.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

  // The browser finishes the flow; while the code is being exchanged a second callback
  // arrives: it gets its page at once and cannot change the outcome.
  HttpRequest follow;
  follow.url = authUrl;
  HttpResponse first = httpPerform(follow);
  EXPECT_NE(first.body.find("You're signed in"), std::string::npos);
  auto started = std::chrono::steady_clock::now();
  HttpResponse late = callBack(authUrl, "?state=forged&code=y");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_NE(late.body.find("Login failed"), std::string::npos);
  // A forged state would reject a waiting sign-in; here the first callback has already decided, so
  // the result is still 200.
  EXPECT_EQ(pending.get()["status"], 200);
}

// Any local program of this user can connect to the callback port; slow ones must not keep the
// browser's callback waiting.
TEST(BrowserSignIn, TricklingPeersDoNotHoldUpTheCallback) {
  FakeIdentityServer idp;
  SignInRig rig(false);
  auto pending = std::async(std::launch::async,
                            [&] { return rig.signIn.authorize(idp.url(), "lumeno", "desktop"); });
  const std::string authUrl = rig.shell.waitForOpen();
  const int port = ::lumeno::testing::portOf(queryValue(authUrl, "redirect_uri"));
  std::vector<std::unique_ptr<::lumeno::testing::TricklingClient>> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(
        std::make_unique<::lumeno::testing::TricklingClient>(port, std::chrono::milliseconds(100)));
  }
  // Each peer has to be under way before the clock starts, so the callback arrives beside eight
  // open connections.
  for (auto& peer : slow) ASSERT_TRUE(peer->waitStarted());

  auto started = std::chrono::steady_clock::now();
  HttpRequest follow;
  follow.url = authUrl;
  HttpResponse page = httpPerform(follow);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  EXPECT_NE(page.body.find("You're signed in"), std::string::npos) << page.body;
  EXPECT_EQ(pending.get()["status"], 200);
  // The time is printed, not checked; a callback held up beyond the rig's ten seconds would show
  // as a failed sign-in.
  std::printf("callback beside 8 trickling peers: %lld ms\n", static_cast<long long>(took.count()));
}

TEST(BrowserSignIn, GivesUpWhenNoCallbackArrives) {
  FakeIdentityServer idp;
  // 200 ms replaces the rig's ten seconds. The expected texts say 5 minutes all the same, so their
  // wording does not follow the wait.
  SignInRig rig(false, std::chrono::milliseconds(200));
  LogCapture log;
  EXPECT_EQ(rejection([&] { rig.signIn.authorize(idp.url(), "lumeno", "desktop"); }),
            "authorization timed out \u2014 no callback received in 5 minutes");
  auto errors = log.at("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(messageOf(errors[0]), "KeycloakAuthorize: timed out after 5 minutes");
}

}  // namespace
}  // namespace lumeno::net
