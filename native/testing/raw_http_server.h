#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumeno::testing {

// A TCP server that hands each request head to `respond` and writes back its raw bytes, for
// answers a regular server would not produce (odd methods, repeated headers, 101, stalls).
class RawServer {
 public:
  // Returns the raw answer; `hold` keeps the connection open afterwards until the server ends.
  using Responder = std::function<std::string(const std::string& head, bool& hold)>;

  explicit RawServer(Responder respond) : respond_(std::move(respond)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { acceptLoop(); });
  }

  ~RawServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mu_);
    for (int held : held_) ::close(held);
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int connections() const { return connections_; }
  std::vector<std::string> heads() const {
    std::lock_guard lock(mu_);
    return heads_;
  }

 private:
  void acceptLoop() {
    while (!stopping_) {
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      ++connections_;
      // Stop reading after a pause, so that a client speaking something other than HTTP
      // (a TLS hello) still gets the answer.
      timeval pause{0, 500000};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &pause, sizeof pause);
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
      }
      {
        std::lock_guard lock(mu_);
        heads_.push_back(head);
      }
      bool hold = false;
      std::string answer = respond_(head, hold);
      ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      if (hold) {
        std::lock_guard lock(mu_);
        held_.push_back(client);
      } else {
        ::close(client);
      }
    }
  }

  Responder respond_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mu_;
  std::vector<std::string> heads_;
  std::vector<int> held_;
  std::thread thread_;
};

// The request line's method, e.g. "get" from "get /x HTTP/1.1".
inline std::string methodOf(const std::string& head) { return head.substr(0, head.find(' ')); }

}  // namespace lumeno::testing
