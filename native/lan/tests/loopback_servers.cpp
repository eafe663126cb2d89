/*
 * Runs small HTTP servers and mute listeners on loopback addresses, sharing one port number and
 * one request log. When the port is 0, the first successful serve stores the port it got, so call
 * serve or usePort before listenSilently.
 */
#include "lan/tests/loopback_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumeno::lan::testing {

LoopbackServers::~LoopbackServers() {
  for (int fd : silentSockets_) ::close(fd);
}

bool LoopbackServers::serve(const std::string& address, const Answer& answer) {
  auto server = std::make_unique<lumeno::testing::HttpTestServer>(log_);
  // The answer is captured by value because the handler outlives this call.
  server->http.Get(".*", [answer](const httplib::Request&, httplib::Response& res) {
    res.status = answer.status;
    if (!answer.location.empty()) res.set_header("Location", answer.location);
    res.set_content(answer.body, "application/json");
  });
  if (!server->start(address, port_)) return false;
  port_ = server->port();
  servers_.push_back(std::move(server));
  return true;
}

bool LoopbackServers::listenSilently(const std::string& address) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port_));
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  // Nothing ever calls accept: the kernel completes connections into the backlog, so a client
  // connects but gets no reply.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return false;
  }
  silentSockets_.push_back(fd);
  return true;
}

}  // namespace lumeno::lan::testing
