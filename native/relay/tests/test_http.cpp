/*
 * Speaks HTTP/1.1 over a plain socket and splits the answer by hand, so tests see the exact bytes
 * the server sent. The request asks for the connection to be closed, and the read loop depends on
 * that, since the close marks the end of the answer. Chunked bodies are not decoded.
 */
#include "test_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace lumeno::relay::testing {

RawResponse rawRequest(int port, const std::string& method, const std::string& target,
                       const std::string& extraHeaders) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("connect");
  }
  // extraHeaders is pasted in as it stands, so each header in it must end with its own CRLF.
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
                        "Connection: close\r\n\r\n";
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test process.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    ::close(fd);
    throw std::runtime_error("send");
  }
  RawResponse out;
  char buffer[65536];
  while (true) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    out.raw.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::size_t headEnd = out.raw.find("\r\n\r\n");
  if (headEnd == std::string::npos || out.raw.compare(0, 9, "HTTP/1.1 ") != 0) {
    throw std::runtime_error("malformed answer: " + out.raw.substr(0, 200));
  }
  // "HTTP/1.1 " is 9 characters long, so the status digits start at offset 9.
  out.status = std::atoi(out.raw.c_str() + 9);
  std::size_t pos = out.raw.find("\r\n") + 2;
  while (pos < headEnd) {
    std::size_t end = out.raw.find("\r\n", pos);
    std::string line = out.raw.substr(pos, end - pos);
    std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Skips the colon and one space. A repeated header keeps its last value.
    out.headers[name] = line.substr(colon + 2);
    pos = end + 2;
  }
  out.body = out.raw.substr(headEnd + 4);
  return out;
}

int portOf(const std::string& baseURL) {
  return std::atoi(baseURL.substr(baseURL.rfind(':') + 1).c_str());
}

}  // namespace lumeno::relay::testing
