/*
 * Speaks HTTP over plain loopback sockets, so tests see the exact bytes of an answer and can send
 * a request that stays unfinished. rawRequest works in one go: connect, send, read to the end,
 * then cut the text into status, headers and body. The trickling client runs on its own thread and
 * shares its state with the waiting test under a mutex, with a condition variable announcing the
 * start and the close.
 */
#include "testing/raw_http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace lumeno::testing {

namespace {

// Returns a descriptor the caller must close, or -1 with nothing left open.
int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

RawResponse rawRequest(int port, const std::string& method, const std::string& target,
                       const std::string& extraHeaders) {
  int fd = connectLoopback(port);
  if (fd < 0) throw std::runtime_error("connect");
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
                        "Connection: close\r\n\r\n";
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // could end the test process.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    ::close(fd);
    throw std::runtime_error("send");
  }
  RawResponse out;
  char buffer[65536];
  while (true) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // The request asked for the connection to be closed, so the end of the stream marks the end of
    // the answer.
    if (n <= 0) break;
    out.raw.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::size_t headEnd = out.raw.find("\r\n\r\n");
  if (headEnd == std::string::npos || out.raw.compare(0, 9, "HTTP/1.1 ") != 0) {
    throw std::runtime_error("malformed answer: " + out.raw.substr(0, 200));
  }
  // Offset 9 is just past "HTTP/1.1 "; from "200 OK" atoi takes 200 and stops at the space.
  out.status = std::atoi(out.raw.c_str() + 9);
  // Starts after the status line. The last header's line break is the one at headEnd, so pos then
  // becomes headEnd + 2 and the loop ends.
  std::size_t pos = out.raw.find("\r\n") + 2;
  while (pos < headEnd) {
    std::size_t end = out.raw.find("\r\n", pos);
    std::string line = out.raw.substr(pos, end - pos);
    std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    out.headers[name] = line.substr(colon + 2);
    pos = end + 2;
  }
  out.body = out.raw.substr(headEnd + 4);
  return out;
}

int portOf(const std::string& baseURL) {
  return std::atoi(baseURL.substr(baseURL.rfind(':') + 1).c_str());
}

TricklingClient::TricklingClient(int port, std::chrono::milliseconds pause)
    : pause_(pause), begin_(std::chrono::steady_clock::now()) {
  thread_ = std::thread([this, port] { run(port); });
}

TricklingClient::~TricklingClient() {
  stopping_ = true;
  thread_.join();
}

void TricklingClient::run(int port) {
  // Sets started_ too, so that waitStarted() does not sit out its deadline when the connection
  // fails.
  auto finish = [this] {
    std::lock_guard lock(mu_);
    started_ = true;
    closed_ = true;
    lifetime_ = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begin_);
    changed_.notify_all();
  };
  int fd = connectLoopback(port);
  if (fd < 0) return finish();
  // The head never ends: after the request line, one header value grows for ever.
  const std::string start = "GET /callback HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
  std::size_t sent = 0;
  while (!stopping_) {
    char byte = sent < start.size() ? start[sent] : 'a';
    if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) break;
    if (sent++ == 0) {
      std::lock_guard lock(mu_);
      started_ = true;
      changed_.notify_all();
    }
    pollfd p{fd, POLLIN, 0};
    // The poll is both the pause between bytes and the watch on the server: an answer or a close
    // makes the socket readable and ends the wait early.
    if (::poll(&p, 1, static_cast<int>(pause_.count())) > 0) {
      // Whatever the server says (an error answer or nothing), it is done with us once it closes.
      char buffer[4096];
      ssize_t n;
      while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
      }
      break;
    }
  }
  ::close(fd);
  // A stop asked for by the destructor is not recorded as a close by the server.
  if (!stopping_) finish();
}

bool TricklingClient::waitStarted(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, deadline, [this] { return started_; });
}

bool TricklingClient::waitClosed(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, deadline, [this] { return closed_; });
}

std::chrono::milliseconds TricklingClient::lifetime() const {
  std::lock_guard lock(mu_);
  return lifetime_;
}

}  // namespace lumeno::testing
