#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "common/http_wire.h"
#include "common/peer_user.h"

namespace lumeno {

// A small HTTP/1.1 server on 127.0.0.1 for the loopback listeners (the sign-in callback, the
// HLS bridge). Every connection gets its own thread, so a handler that waits a minute for its
// upstream never holds up another player's segments, and a slow peer never holds up a real one.
//
// Hand-written because cpp-httplib 0.11 (the packaged one) cannot do what these listeners
// need: it offers no hook between accept and read, so a peer of another local user cannot be
// refused; its read time-out restarts with every byte, so a head trickled one byte a second
// lasts until its 8 KiB line limit; and its fixed pool (8 threads on this machine) lets eight
// such peers hold every worker. Measured with cpp-httplib serving the sign-in callback as it
// did (2 s read time-out): beside eight peers trickling one byte a second, a real callback was
// still unanswered after 300 s. Here the same callback is answered at once (sign-in test).
// libcurl is a client only.
class LoopbackHttpServer {
 public:
  using Handler = std::function<ServerAnswer(const ServerRequest&)>;

  struct Limits {
    std::size_t maxConnections = 256;
    // A whole request head, from the connection (or the head's first byte on a kept-alive one)
    // to its blank line, however the bytes trickle in.
    std::chrono::milliseconds headDeadline{5000};
    std::chrono::milliseconds idleTimeout{10000};    // waiting for the next request
    std::chrono::milliseconds stalledWrite{120000};  // a reader that takes nothing this long
    // Decides on each accepted connection before anything is read from it.
    std::function<bool(int connectedFd)> admitPeer = peerIsOwnUser;
  };

  explicit LoopbackHttpServer(Handler handler) : LoopbackHttpServer(std::move(handler), Limits{}) {}
  LoopbackHttpServer(Handler handler, Limits limits);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Listens on 127.0.0.1 with a port of the system's choosing and returns the port. Throws
  // std::system_error when the listener cannot be opened.
  int start();
  // Closes the listener and every idle connection, lets answers being made go out, and waits
  // for the connections' threads. A sign-in's handler hands over its result before its page is
  // sent; the page must still reach the browser.
  void stop();

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
    bool answering = false;  // under mu_: a request was read and its answer is not out yet
  };

  void acceptLoop();
  void serveConnection(Connection& connection);
  void reapFinished();

  Handler handler_;
  Limits limits_;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  std::thread acceptThread_;
  std::mutex mu_;
  std::list<std::unique_ptr<Connection>> connections_;
  bool stopping_ = false;
};

}  // namespace lumeno
