/*
 * Drives a real ConferenceTunnel over loopback TCP: the tests play the local program with plain
 * sockets and the page by calling write and close. The tunnel reports through a callback that
 * fills EventLog while the test thread waits on it. A session is known by the sid in its open
 * event, so a test reads that before it writes to or closes the session. The last tests cover how
 * a peer's owner is found and how another user's connection is turned away.
 */
#include "relay/conference_tunnel.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <vector>

#include "common/base64.h"
#include "common/peer_user.h"
#include "diag/log_ring.h"

namespace lumeno::relay {
namespace {

using namespace std::chrono_literals;

// Keeps events in arrival order; mu guards the vector, and a push wakes the waiters so they scan
// it again.
struct EventLog {
  std::mutex mu;
  std::condition_variable changed;
  std::vector<Json> events;

  void push(const Json& e) {
    std::lock_guard<std::mutex> lock(mu);
    events.push_back(e);
    changed.notify_all();
  }
  // Waits until an event matches; returns its index or -1 after the time-out.
  int waitFor(const std::function<bool(const Json&)>& match,
              std::chrono::milliseconds timeout = 5s) {
    std::unique_lock<std::mutex> lock(mu);
    int found = -1;
    // The scan starts from the first event, so one that came before the wait is found too. match
    // runs with mu held and must not call back into this log.
    changed.wait_for(lock, timeout, [&] {
      for (std::size_t i = 0; i < events.size(); ++i) {
        if (match(events[i])) {
          found = static_cast<int>(i);
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<Json> ofSession(const std::string& sid) {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<Json> out;
    for (const auto& e : events) {
      if (e["sid"] == sid) out.push_back(e);
    }
    return out;
  }
  // The sid of the nth "open" event, waiting for it; empty after the time-out.
  std::string openedSid(std::size_t nth = 0) {
    std::unique_lock<std::mutex> lock(mu);
    std::string sid;
    changed.wait_for(lock, 5s, [&] {
      std::size_t seen = 0;
      for (const auto& e : events) {
        // seen++ runs only for open events, as && stops early. With nth = 1 the first open
        // compares 0 and the second compares 1, which matches.
        if (e["op"] == "open" && seen++ == nth) {
          sid = e["sid"];
          return true;
        }
      }
      return false;
    });
    return sid;
  }
};

// Uses only the port of the address and dials loopback. Returns -1 when the connection fails, else
// a socket the caller must close.
int connectTo(const std::string& address, int receiveBuffer = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The buffer size has to be set before connect, because TCP settles its window scaling in the
  // handshake.
  if (receiveBuffer > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1))));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Loops because recv may hand over less than asked. A result shorter than size means the stream
// ended or failed.
std::string readExactly(int fd, std::size_t size) {
  std::string out;
  char buf[65536];
  while (out.size() < size) {
    ssize_t n = ::recv(fd, buf, std::min(sizeof buf, size - out.size()), 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// True only for an orderly close: a waiting byte gives 1, and a reset or the five-second time-out
// gives -1.
bool seesEndOfStream(int fd) {
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char c;
  return ::recv(fd, &c, 1, 0) == 0;
}

class ConferenceTunnelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tunnel = std::make_unique<ConferenceTunnel>(
        ConferenceTunnelOptions{[this](const Json& e) { events.push(e); }, peerIsOwnUser, 300ms});
    address = tunnel->listen();
  }

  // Declared before tunnel and so destroyed after it, since the callback may push events until the
  // tunnel is gone.
  EventLog events;
  std::unique_ptr<ConferenceTunnel> tunnel;
  std::string address;
};

TEST_F(ConferenceTunnelTest, ListenTwiceGivesTheSameAddress) {
  EXPECT_TRUE(address.starts_with("127.0.0.1:"));
  EXPECT_EQ(tunnel->listen(), address);
}

TEST_F(ConferenceTunnelTest, ConnectAndCloseAtOnceGivesOpenThenClose) {
  int fd = connectTo(address);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::string sid = events.openedSid();
  ASSERT_EQ(sid.size(), 32u);
  ASSERT_GE(events.waitFor([&](const Json& e) { return e["op"] == "close" && e["sid"] == sid; }),
            0);
  auto mine = events.ofSession(sid);
  // Exactly two events: a connection that sent nothing must not produce a data event.
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0], (Json{{"op", "open"}, {"sid", sid}}));
  EXPECT_EQ(mine[1], (Json{{"op", "close"}, {"sid", sid}}));
  EXPECT_FALSE(tunnel->write(sid, base64Encode("x")));
}

TEST_F(ConferenceTunnelTest, BurstArrivesInOrderAcrossSeveralEvents) {
  int fd = connectTo(address);
  ASSERT_GE(fd, 0);
  std::string sid = events.openedSid();
  std::string burst(40000, '\0');
  // A fixed seed makes failures repeatable, and random bytes reveal swapped or lost chunks that a
  // uniform filling would hide.
  std::mt19937 random(7);
  for (auto& c : burst) c = static_cast<char>(random());
  ASSERT_EQ(::send(fd, burst.data(), burst.size(), 0), 40000);
  ::close(fd);
  ASSERT_GE(events.waitFor([&](const Json& e) { return e["op"] == "close" && e["sid"] == sid; }),
            0);
  auto mine = events.ofSession(sid);
  // 40000 bytes at 16384 a chunk need 16384 + 16384 + 7232, hence three data events or more, plus
  // open and close.
  ASSERT_GE(mine.size(), 5u);  // open, at least three chunks of at most 16384, close
  EXPECT_EQ(mine.front()["op"], "open");
  EXPECT_EQ(mine.back()["op"], "close");
  std::string joined;
  for (std::size_t i = 1; i + 1 < mine.size(); ++i) {
    ASSERT_EQ(mine[i]["op"], "data");
    auto bytes = base64Decode(mine[i]["data"].get<std::string>());
    ASSERT_TRUE(bytes);
    EXPECT_LE(bytes->size(), 16384u);
    joined += *bytes;
  }
  EXPECT_EQ(joined, burst);
}

TEST_F(ConferenceTunnelTest, PageWritesReachTheSocketInOrder) {
  int fd = connectTo(address);
  ASSERT_GE(fd, 0);
  std::string sid = events.openedSid();
  // An empty write to a live session succeeds. Bad base64 is refused but leaves the session
  // usable, as the next writes show.
  EXPECT_TRUE(tunnel->write(sid, ""));
  EXPECT_FALSE(tunnel->write(sid, "%%% not base64"));
  EXPECT_TRUE(tunnel->write(sid, base64Encode("hello ")));
  EXPECT_TRUE(tunnel->write(sid, base64Encode(std::string(100000, 'w'))));
  EXPECT_EQ(readExactly(fd, 6 + 100000), "hello " + std::string(100000, 'w'));
  EXPECT_FALSE(tunnel->write("unknown", base64Encode("x")));
  ::close(fd);
}

TEST_F(ConferenceTunnelTest, PageCloseEndsTheSessionWithoutACloseEvent) {
  int fd = connectTo(address);
  ASSERT_GE(fd, 0);
  std::string sid = events.openedSid();
  tunnel->close(sid);
  // Closing a session that has already ended must do no harm.
  tunnel->close(sid);
  EXPECT_TRUE(seesEndOfStream(fd));
  EXPECT_FALSE(tunnel->write(sid, base64Encode("after")));
  EXPECT_FALSE(tunnel->write(sid, ""));
  // A second session's close event proves the reader of the first one had its chance.
  int other = connectTo(address);
  std::string otherSid = events.openedSid(1);
  ::close(other);
  ASSERT_GE(
      events.waitFor([&](const Json& e) { return e["op"] == "close" && e["sid"] == otherSid; }), 0);
  ASSERT_EQ(events.ofSession(sid).size(), 1u);
  ::close(fd);
}

TEST_F(ConferenceTunnelTest, StalledPeerFailsTheWriteAfterTheDeadline) {
  int fd = connectTo(address, 4096);
  ASSERT_GE(fd, 0);
  std::string sid = events.openedSid();
  // 16 << 20 is 16 MiB, far more than the socket buffers take while the peer reads nothing, so the
  // write has to run into its deadline.
  EXPECT_FALSE(tunnel->write(sid, base64Encode(std::string(16 << 20, 'z'))));
  EXPECT_NE(goLogText().find("conference tunnel session " + sid + " write: i/o timeout"),
            std::string::npos);
  ::close(fd);
}

TEST_F(ConferenceTunnelTest, ResetByPeerIsLoggedAndClosed) {
  int fd = connectTo(address);
  ASSERT_GE(fd, 0);
  std::string sid = events.openedSid();
  // Linger switched on with zero seconds makes close send a reset, so the tunnel's read fails
  // instead of seeing end of stream.
  linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd);
  ASSERT_GE(events.waitFor([&](const Json& e) { return e["op"] == "close" && e["sid"] == sid; }),
            0);
  // The log is read right after the close event, so the tunnel has to log the error before it
  // sends that event.
  EXPECT_NE(goLogText().find("conference tunnel session " + sid + " read: "), std::string::npos);
}

TEST(PeerUser, FindsTheOwnerOfALoopbackPeer) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  // bind was given port 0, so the kernel chose one; getsockname writes it into addr for the
  // connect below.
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  int accepted = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  // Both ends belong to this process, so the owner found must be its own effective user.
  EXPECT_EQ(loopbackPeerUid(accepted), ::geteuid());
  EXPECT_TRUE(peerIsOwnUser(accepted));
  ::close(client);
  ::close(accepted);
  ::close(listener);
}

// Root can drop to another user in a child process and connect from there.
TEST_F(ConferenceTunnelTest, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  int port = std::stoi(address.substr(address.rfind(':') + 1));
  // Only the forking thread exists in the child, so it keeps to simple calls and leaves through
  // _exit, which skips destructors and the test runner. Its exit code tells the parent which step
  // failed.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first: after setuid the process no longer has the right to change
    // it.
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(10);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(11);
    ::send(fd, "hi", 2, MSG_NOSIGNAL);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char c;
    ssize_t n = ::recv(fd, &c, 1, 0);
    // Closed by the tunnel: end of stream or reset; a time-out means it was kept open.
    ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The time-out is the wanted outcome here: a refused peer must not show up as a session.
  EXPECT_EQ(events.waitFor([](const Json& e) { return e["op"] == "open"; }, 200ms), -1);
  // The tunnel keeps accepting its own user.
  int fd = connectTo(address);
  EXPECT_EQ(events.openedSid().size(), 32u);
  ::close(fd);
}

}  // namespace
}  // namespace lumeno::relay
