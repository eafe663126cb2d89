#pragma once

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumeno::lan::testing {

// Web servers on loopback addresses of this machine, each answering GET /api/token/ its own way,
// recording what the probes sent.
class LoopbackServers {
 public:
  struct Answer {
    int status;
    std::string body;
    std::string location;  // for redirects
  };

  ~LoopbackServers();

  // Binds `address`:port (port 0 picks one for the first server; later ones reuse it). Returns
  // false when the address or port cannot be bound.
  bool serve(const std::string& address, const Answer& answer);
  // Accepts TCP connections on `address`:port but never answers.
  bool listenSilently(const std::string& address);

  int port() const { return port_; }
  void usePort(int port) { port_ = port; }
  std::vector<std::string> userAgents() const;
  std::vector<std::string> paths() const;

 private:
  int port_ = 0;
  std::vector<std::unique_ptr<httplib::Server>> servers_;
  std::vector<std::thread> threads_;
  std::vector<int> silentSockets_;
  mutable std::mutex mu_;
  std::vector<std::string> userAgents_;
  std::vector<std::string> paths_;
};

}  // namespace lumeno::lan::testing
