/*
 * Runs the loopback server on a real port and talks to it with raw clients. Two tests use clients
 * that send their request head slowly: they must not delay others, and they must be cut off at the
 * head deadline. The other two check admission by user, first with substituted lookups and then
 * with a child process that really switches user. A handler counter there shows whether a refused
 * request got as far as the handler.
 */
#include "common/loopback_http_server.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "testing/raw_http_client.h"

namespace lumeno {
namespace {

using namespace std::chrono_literals;
using ::lumeno::testing::rawGet;
using ::lumeno::testing::TricklingClient;

ServerAnswer okAnswer(const ServerRequest&) {
  return ServerAnswer{200, {{"Content-Type", "text/plain"}}, "ok"};
}

TEST(LoopbackHttpServer, TricklingPeersDoNotHoldUpARealRequest) {
  LoopbackHttpServer server(okAnswer);
  int port = server.start();
  std::vector<std::unique_ptr<TricklingClient>> slow;
  for (int i = 0; i < 8; ++i) slow.push_back(std::make_unique<TricklingClient>(port, 100ms));
  // The timed request must compete with peers that are already sending, so wait for them first.
  for (auto& peer : slow) ASSERT_TRUE(peer->waitStarted());

  auto started = std::chrono::steady_clock::now();
  auto answer = rawGet(port, "/x");
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "ok");
  // A zero wait asks for the present state: had the peers been closed by now, the request would
  // have had no competition.
  for (auto& peer : slow) EXPECT_FALSE(peer->waitClosed(0ms)) << "still trickling";
  std::printf("real request beside 8 trickling peers: %lld ms\n",
              static_cast<long long>(took.count()));
}

TEST(LoopbackHttpServer, AHeadTrickledPastItsDeadlineIsClosed) {
  LoopbackHttpServer::Limits limits;
  limits.headDeadline = 300ms;
  LoopbackHttpServer server(okAnswer, limits);
  int port = server.start();
  // Each byte comes well within any per-read time-out; only a deadline on the whole head ends it.
  TricklingClient slow(port, 20ms);
  ASSERT_TRUE(slow.waitClosed(10s));
  // The lower bound catches a server that closes too early; the 10 s above is just a cap for the
  // wait.
  EXPECT_GE(slow.lifetime(), 300ms);
  std::printf("trickled head closed after %lld ms (deadline 300 ms)\n",
              static_cast<long long>(slow.lifetime().count()));
  // Cutting off the slow client must leave the server able to serve others.
  EXPECT_EQ(rawGet(port, "/x").status, 200);
}

TEST(LoopbackHttpServer, OnlyPeersOfTheGivenUserAreServed) {
  const uid_t own = ::geteuid();
  struct Case {
    const char* name;
    PeerUidLookup lookup;
    bool served;
  };
  // The first three lookups return fixed answers, so a foreign user can be tested without
  // switching to one. The last asks the kernel about this process's own connection.
  const Case cases[] = {
      {"same user", [own](int) { return std::optional<uid_t>(own); }, true},
      {"another user", [own](int) { return std::optional<uid_t>(own + 1); }, false},
      {"peer not found", [](int) { return std::optional<uid_t>(); }, false},
      {"kernel's socket table", loopbackPeerUid, true},
  };
  for (const auto& c : cases) {
    // Atomic because the handler may run on another thread than the one reading the count.
    std::atomic<int> handled{0};
    LoopbackHttpServer::Limits limits;
    limits.admitPeer = peerIsUser(own, c.lookup);
    LoopbackHttpServer server(
        [&handled](const ServerRequest& request) {
          ++handled;
          return okAnswer(request);
        },
        limits);
    int port = server.start();
    if (c.served) {
      EXPECT_EQ(rawGet(port, "/x").status, 200) << c.name;
      EXPECT_EQ(handled, 1) << c.name;
    } else {
      // A refused peer gets no HTTP answer at all, so the client throws instead of returning a
      // status.
      EXPECT_THROW(rawGet(port, "/x"), std::runtime_error) << c.name;
      EXPECT_EQ(handled, 0) << c.name;
    }
  }
}

// The real check against a real other user: a child process that drops to "nobody" asks the
// server; only root can switch users, so elsewhere the table above stands alone.
TEST(LoopbackHttpServer, RefusesAClientRunningAsAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  std::atomic<int> handled{0};
  // No limits are passed, so the refusal has to come from the server's default admission check.
  LoopbackHttpServer server([&handled](const ServerRequest& request) {
    ++handled;
    return okAnswer(request);
  });
  int port = server.start();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // Groups go first: once the user is no longer root, the process may not change them.
    if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)
      ::_exit(3);
    // The child must end here through _exit whatever happens, or it would carry on as a second
    // copy of the test runner.
    try {
      ::_exit(rawGet(port, "/x").status == 200 ? 0 : 2);
    } catch (...) {
      ::_exit(1);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // An exit status means something only if the child was not killed by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "1: refused, 0: served, 3: could not switch user";
  EXPECT_EQ(handled, 0);
  // Shows that the refusal was about the user and that the server itself still works.
  EXPECT_EQ(rawGet(port, "/x").status, 200);
}

}  // namespace
}  // namespace lumeno
