#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testing/http_test_server.h"

namespace lumeno::lan::testing {

// Web servers on loopback addresses of this machine, each answering GET /api/token/ its own way,
// recording what the probes sent into one log.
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
  // Every request so far, in arrival order.
  std::vector<lumeno::testing::RecordedRequest> requests() const { return log_->all(); }
  std::vector<lumeno::testing::RecordedRequest> waitForRequests(std::size_t count) const {
    return log_->waitFor(count);
  }

 private:
  int port_ = 0;
  std::shared_ptr<lumeno::testing::RequestLog> log_ =
      std::make_shared<lumeno::testing::RequestLog>();
  std::vector<std::unique_ptr<lumeno::testing::HttpTestServer>> servers_;
  std::vector<int> silentSockets_;
};

}  // namespace lumeno::lan::testing
