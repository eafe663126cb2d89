#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "relay/http_wire.h"

namespace lumeno::relay {

// A small HTTP/1.1 server on 127.0.0.1. Every connection gets its own thread, so a handler
// that waits a minute for its upstream never holds up another player's segments.
class LoopbackHttpServer {
 public:
  using Handler = std::function<ServerAnswer(const ServerRequest&)>;

  struct Limits {
    std::size_t maxConnections = 256;
    std::chrono::milliseconds idleTimeout{10000};    // waiting for the next request
    std::chrono::milliseconds stalledWrite{120000};  // a reader that takes nothing this long
  };

  explicit LoopbackHttpServer(Handler handler) : LoopbackHttpServer(std::move(handler), Limits{}) {}
  LoopbackHttpServer(Handler handler, Limits limits);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Listens on 127.0.0.1 with a port of the system's choosing and returns the port. Throws
  // std::system_error when the listener cannot be opened.
  int start();
  // Closes the listener and every connection and waits for their threads.
  void stop();

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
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

}  // namespace lumeno::relay
