/*
 * Serves HTTP on the loopback interface, on a port the system picks. One thread accepts peers and
 * gives each admitted connection its own thread, which reads request heads, calls the handler and
 * writes the answers until the peer, a deadline or the handler's outcome ends it. The mutex guards
 * the connection list, the stopping flag and each connection's descriptor and progress flags.
 * Stopping lets answers in progress finish, cuts idle connections short and joins every thread
 * before the listener is closed.
 */
#include "common/loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

namespace lumeno {

namespace {

// Checked before each read, so the buffer can pass this by up to one 16384-byte chunk; a head that
// completes within that chunk is still accepted.
constexpr std::size_t kMaxHead = 64 * 1024;

using Clock = std::chrono::steady_clock;

// Rounded up: a poll that wakes a fraction of a millisecond early would otherwise see 0 ms left
// and close a peer before its deadline.
int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  // A passed deadline must give 0, because a negative timeout makes poll wait without end.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Sends everything or gives up when the peer takes nothing for `stalled`.
bool sendAll(int fd, const char* data, std::size_t size, std::chrono::milliseconds stalled,
             bool more) {
  // The stall time starts afresh at each wait, so a slow reader that keeps taking bytes is not cut
  // off. MSG_DONTWAIT leaves the waiting to poll, which has a timeout, and MSG_NOSIGNAL turns a
  // closed peer into an error return instead of SIGPIPE.
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      int r = ::poll(&p, 1, static_cast<int>(stalled.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

// A streaming answer's view of its connection.
class ConnectionWriter : public AnswerWriter {
 public:
  ConnectionWriter(int fd, std::chrono::milliseconds stalled, bool keepAlive, bool headOnly)
      : fd_(fd), stalled_(stalled), keepAlive_(keepAlive), headOnly_(headOnly) {}

  bool head(const ServerAnswer& statusAndHeaders, std::optional<std::size_t> length) override {
    // One answer per writer: head() and answer() share this flag, so whichever comes second is
    // refused before it can put a second head on the wire.
    if (sent_) return false;
    sent_ = true;
    streaming_ = true;
    length_ = length;
    std::string text = streamedAnswerHead(statusAndHeaders, keepAlive_, length);
    return ok_ = sendAll(fd_, text.data(), text.size(), stalled_, !headOnly_);
  }

  bool write(std::string_view bytes) override {
    // Nothing more goes out for HEAD: the upstream may stop.
    if (!streaming_ || !ok_ || headOnly_) return false;
    if (length_) {
      // written_ stays at or below the announced length, so the subtraction cannot wrap. With
      // length 10 and 8 written, a 3-byte piece is refused whole, and the cleared ok_ makes
      // finish() close the connection.
      if (bytes.size() > *length_ - written_) return ok_ = false;
      written_ += bytes.size();
      return ok_ = sendAll(fd_, bytes.data(), bytes.size(), stalled_, true);
    }
    if (bytes.empty()) return true;  // an empty chunk would end the body
    char size[24];
    // The chunk size is hexadecimal: 300 bytes go out under "12c".
    int n = std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    ok_ = sendAll(fd_, size, static_cast<std::size_t>(n), stalled_, true) &&
          sendAll(fd_, bytes.data(), bytes.size(), stalled_, true) &&
          sendAll(fd_, "\r\n", 2, stalled_, true);
    return ok_;
  }

  bool answer(const ServerAnswer& whole) override {
    if (sent_) return false;
    sent_ = true;
    std::string text = answerHead(whole, keepAlive_);
    ok_ = sendAll(fd_, text.data(), text.size(), stalled_, !headOnly_) &&
          (headOnly_ || sendAll(fd_, whole.body.data(), whole.body.size(), stalled_, false));
    return ok_;
  }

  // Ends a whole body; false when the connection cannot carry another answer.
  bool finish(bool whole) {
    // A stream function that wrote nothing, lost its reader or reported a cut-off body leaves the
    // connection unusable. No final chunk is sent then, so the reader can tell that the body is
    // incomplete.
    if (!sent_ || !ok_ || !whole) return false;
    if (!streaming_ || headOnly_) return true;
    // A body shorter than announced also ends the connection, since the reader would take the next
    // answer's head for the missing bytes.
    if (length_) return written_ == *length_;
    return sendAll(fd_, "0\r\n\r\n", 5, stalled_, false);
  }

 private:
  int fd_;
  std::chrono::milliseconds stalled_;
  bool keepAlive_;
  bool headOnly_;
  bool sent_ = false;
  bool streaming_ = false;
  bool ok_ = true;
  std::optional<std::size_t> length_;
  std::size_t written_ = 0;
};

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler, Limits limits)
    : handler_(std::move(handler)), limits_(limits) {}

LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

// Returns the port in host byte order. The address leaves the port at 0, so bind picks a free one
// and getsockname reads it back.
int LoopbackHttpServer::start() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Saved first because close may overwrite errno.
    int err = errno;
    ::close(fd);
    throw std::system_error(err, std::generic_category(), "listen tcp 127.0.0.1:0");
  }
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(fd);
    throw std::system_error(err, std::generic_category(), "pipe");
  }
  // Set before the thread starts, since acceptLoop polls it; stop() takes a negative value to mean
  // there is nothing to stop.
  listenFd_ = fd;
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return ntohs(addr.sin_port);
}

// Must not be called from a handler, because it joins the thread the handler runs on. It waits for
// handlers in progress, and a repeated call returns at once.
void LoopbackHttpServer::stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_ || listenFd_ < 0) return;
    stopping_ = true;
    for (auto& c : connections_) {
      // Shutting the socket down wakes a thread waiting for a head, whose read then ends.
      // Connections that are answering are left alone and see stopping_ once they are done.
      if (c->fd >= 0 && !c->answering) ::shutdown(c->fd, SHUT_RDWR);
    }
  }
  char byte = 0;
  (void)!::write(wakePipe_[1], &byte, 1);
  // Joined before the list is taken, so no connection can be added after the swap.
  acceptThread_.join();
  std::list<std::unique_ptr<Connection>> remaining;
  {
    std::lock_guard<std::mutex> lock(mu_);
    remaining.swap(connections_);
  }
  // Joined without the lock, which each connection thread still needs in order to finish.
  for (auto& c : remaining) c->thread.join();
  ::close(listenFd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

// done is set in a thread's last step under mu_, so these joins wait just for threads that are
// already returning.
void LoopbackHttpServer::reapFinished() {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if ((*it)->done) {
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : finished) c->thread.join();
}

void LoopbackHttpServer::acceptLoop() {
  while (true) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    // The timeout lets finished threads be reaped about once a second even when no peer arrives.
    int r = ::poll(fds, 2, 1000);
    if (r < 0 && errno != EINTR) return;
    // The wake byte is not read out, so the pipe stays readable and also cuts the back-off wait
    // below short.
    if ((fds[1].revents & POLLIN) != 0) return;
    reapFinished();
    if ((fds[0].revents & POLLIN) == 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors or memory: back off instead of spinning on a listener that stays
      // readable, and keep listening for when resources come back.
      if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
        pollfd wake{wakePipe_[0], POLLIN, 0};
        ::poll(&wake, 1, 100);
      }
      continue;
    }
    if (!limits_.admitPeer(fd)) {
      ::close(fd);
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Held until the thread is stored in its Connection. A connection that ends at once must wait
    // for this lock to set done, so reapFinished() finds a thread it can join.
    std::lock_guard<std::mutex> lock(mu_);
    // stop() may have begun since the wake check. Finished connections count towards the limit
    // until they are reaped.
    if (stopping_ || connections_.size() >= limits_.maxConnections) {
      ::close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    Connection& ref = *connection;
    connections_.push_back(std::move(connection));
    ref.thread = std::thread([this, &ref] {
      serveConnection(ref);
      // Closing and clearing the descriptor under the lock keeps stop() from shutting down a
      // number the system has since reused.
      std::lock_guard<std::mutex> doneLock(mu_);
      ::close(ref.fd);
      ref.fd = -1;
      ref.done = true;
    });
  }
}

// The buffer outlives each request, so bytes a peer sent ahead become the start of its next head.
void LoopbackHttpServer::serveConnection(Connection& connection) {
  std::string buffer;
  char chunk[16384];
  bool firstRequest = true;
  while (true) {
    // A new connection owes its first head at once; a kept-alive one may idle before the next.
    bool headStarted = firstRequest || !buffer.empty();
    auto deadline = Clock::now() + (headStarted ? limits_.headDeadline : limits_.idleTimeout);
    firstRequest = false;
    std::size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHead) {
        ServerAnswer tooLarge{
            431, {{"Content-Type", "text/plain; charset=utf-8"}}, "request head too large\n"};
        std::string head = answerHead(tooLarge, false);
        sendAll(connection.fd, head.data(), head.size(), limits_.stalledWrite, true);
        sendAll(connection.fd, tooLarge.body.data(), tooLarge.body.size(), limits_.stalledWrite,
                false);
        return;
      }
      pollfd p{connection.fd, POLLIN, 0};
      int r = ::poll(&p, 1, remainingMs(deadline));
      if (r < 0 && errno == EINTR) continue;
      // A poll that returns slightly early goes round again instead of dropping the peer.
      if (r == 0 && Clock::now() < deadline) continue;
      if (r <= 0) return;
      ssize_t n = ::recv(connection.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return;
      buffer.append(chunk, static_cast<std::size_t>(n));
      // The first bytes of a later request swap the idle timeout for the head deadline. It is set
      // once per head, so sending one byte at a time does not extend it.
      if (!headStarted) {
        headStarted = true;
        deadline = Clock::now() + limits_.headDeadline;
      }
    }
    auto head = parseRequestHead(std::string_view(buffer).substr(0, headEnd));
    // Also drops the four bytes of the blank line: with headEnd 100, 104 bytes go and any
    // following request stays.
    buffer.erase(0, headEnd + 4);
    if (!head) {
      ServerAnswer bad{400, {{"Content-Type", "text/plain; charset=utf-8"}}, "bad request\n"};
      std::string text = answerHead(bad, false);
      sendAll(connection.fd, text.data(), text.size(), limits_.stalledWrite, true);
      sendAll(connection.fd, bad.body.data(), bad.body.size(), limits_.stalledWrite, false);
      return;
    }
    {
      // Checking stopping_ and setting answering under one lock leaves no gap: either stop() sees
      // the answer in progress and spares it, or this thread sees the stop and leaves.
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) return;
      connection.answering = true;
    }
    // Runs on this connection's thread, so handlers for different connections can run at the same
    // time.
    ServerAnswer answer = handler_(head->request);
    bool headOnly = head->request.method == "HEAD";
    if (answer.stream) {
      ConnectionWriter writer(connection.fd, limits_.stalledWrite, head->keepAlive, headOnly);
      const bool whole = answer.stream(writer);
      if (!writer.finish(whole)) return;
    } else {
      std::string text = answerHead(answer, head->keepAlive);
      if (!sendAll(connection.fd, text.data(), text.size(), limits_.stalledWrite, !headOnly)) {
        return;
      }
      if (!headOnly && !sendAll(connection.fd, answer.body.data(), answer.body.size(),
                                limits_.stalledWrite, false)) {
        return;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      connection.answering = false;
      // stop() did not shut this socket down while it was answering, so going back to wait for
      // another head would delay the stop until a timeout.
      if (stopping_) return;
    }
    if (!head->keepAlive) {
      ::shutdown(connection.fd, SHUT_WR);
      return;
    }
  }
}

}  // namespace lumeno
