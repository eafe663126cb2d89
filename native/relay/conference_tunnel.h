#pragma once

#include <array>
#include <asio.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/json.h"

namespace lumeno::relay {

struct ConferenceTunnelOptions {
  // Delivers a "conf:tunnel" payload to the page.
  std::function<void(const Json& payload)> emit;
  // Decides whether an accepted connection may become a session.
  std::function<bool(int connectedFd)> acceptPeer;
  std::chrono::milliseconds writeDeadline{10000};
};

// Turns every local TCP connection to its listener into a byte pipe whose other end is the
// page: bytes read become "data" events, bytes from the page are written back in order.
class ConferenceTunnel {
 public:
  explicit ConferenceTunnel(ConferenceTunnelOptions options);
  ~ConferenceTunnel();
  ConferenceTunnel(const ConferenceTunnel&) = delete;
  ConferenceTunnel& operator=(const ConferenceTunnel&) = delete;

  // Opens the listener once and returns "127.0.0.1:<port>". Throws MethodError.
  std::string listen();
  // True when every byte was written; false for an unknown session, bad base64, a peer that
  // takes nothing before the deadline, or a failed connection.
  bool write(const std::string& sessionId, const std::string& dataB64);
  // Ends a session without a "close" event; unknown ids are ignored.
  void close(const std::string& sessionId);

 private:
  struct Session {
    explicit Session(asio::ip::tcp::socket s) : socket(std::move(s)) {}
    asio::ip::tcp::socket socket;
    int fd = -1;
    std::string id;
    std::mutex writeMu;
    std::array<char, 16384> buffer{};
  };

  void acceptNext();
  void readNext(const std::shared_ptr<Session>& session);
  void endSession(const std::shared_ptr<Session>& session);

  ConferenceTunnelOptions options_;
  asio::io_context io_;
  std::optional<asio::ip::tcp::acceptor> acceptor_;
  std::thread ioThread_;
  std::mutex mu_;
  std::string address_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
};

}  // namespace lumeno::relay
