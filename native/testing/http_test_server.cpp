/*
 * Runs an httplib server on its own thread and keeps a log of the requests it sees. A hook ahead
 * of routing copies the request into the log, whose mutex and condition variable let a test thread
 * wait for arrivals. Routes belong on the server before start(), which returns once it is running;
 * destruction stops the server and joins its thread.
 */
#include "testing/http_test_server.h"

namespace lumeno::testing {

std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

void RequestLog::record(RecordedRequest request) {
  {
    std::lock_guard lock(mu_);
    requests_.push_back(std::move(request));
  }
  // Notified after the lock is released, so a woken waiter does not block on it at once.
  arrived_.notify_all();
}

std::vector<RecordedRequest> RequestLog::all() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::vector<RecordedRequest> RequestLog::waitFor(std::size_t count,
                                                 std::chrono::milliseconds deadline) const {
  std::unique_lock lock(mu_);
  // The count is tested before sleeping, so requests that arrived earlier also satisfy the wait.
  arrived_.wait_for(lock, deadline, [&] { return requests_.size() >= count; });
  return requests_;
}

HttpTestServer::HttpTestServer(std::shared_ptr<RequestLog> log) : log_(std::move(log)) {
  // One request per connection, so stopping never waits for an idle keep-alive connection.
  http.set_keep_alive_max_count(1);
  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    log_->record({address_, req.method, req.path, req.target, req.headers});
    // Unhandled lets normal routing go on.
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

HttpTestServer::~HttpTestServer() {
  http.stop();
  // Not joinable when start() was not called or could not bind.
  if (thread_.joinable()) thread_.join();
}

bool HttpTestServer::start(const std::string& address, int port) {
  address_ = address;
  if (port == 0) {
    port_ = http.bind_to_any_port(address);
    if (port_ <= 0) return false;
  } else {
    if (!http.bind_to_port(address, port)) return false;
    port_ = port;
  }
  thread_ = std::thread([this] { http.listen_after_bind(); });
  // stop() is ignored until the accept loop runs, so the destructor must not come earlier.
  while (!http.is_running()) std::this_thread::yield();
  return true;
}

std::string HttpTestServer::url(const std::string& path) const {
  return "http://" + address_ + ":" + std::to_string(port_) + path;
}

}  // namespace lumeno::testing
