#include "lan/tests/loopback_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumeno::lan::testing {

LoopbackServers::~LoopbackServers() {
  for (auto& server : servers_) server->stop();
  for (auto& thread : threads_) thread.join();
  for (int fd : silentSockets_) ::close(fd);
}

bool LoopbackServers::serve(const std::string& address, const Answer& answer) {
  auto server = std::make_unique<httplib::Server>();
  server->set_logger([this](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard lock(mu_);
    userAgents_.push_back(req.get_header_value("User-Agent"));
    paths_.push_back(req.path);
  });
  server->Get(".*", [answer](const httplib::Request&, httplib::Response& res) {
    res.status = answer.status;
    if (!answer.location.empty()) res.set_header("Location", answer.location);
    res.set_content(answer.body, "application/json");
  });
  if (port_ == 0) {
    int bound = server->bind_to_any_port(address);
    if (bound <= 0) return false;
    port_ = bound;
  } else if (!server->bind_to_port(address, port_)) {
    return false;
  }
  httplib::Server* raw = server.get();
  servers_.push_back(std::move(server));
  threads_.emplace_back([raw] { raw->listen_after_bind(); });
  while (!raw->is_running()) std::this_thread::yield();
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
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return false;
  }
  silentSockets_.push_back(fd);
  return true;
}

std::vector<std::string> LoopbackServers::userAgents() const {
  std::lock_guard lock(mu_);
  return userAgents_;
}

std::vector<std::string> LoopbackServers::paths() const {
  std::lock_guard lock(mu_);
  return paths_;
}

}  // namespace lumeno::lan::testing
