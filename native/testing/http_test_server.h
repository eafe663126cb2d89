#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumeno::testing {

// What a test server saw of one request. The body is not read yet when it is recorded.
struct RecordedRequest {
  std::string address;  // the server's own address, for fixtures that serve several
  std::string method;
  std::string path;
  std::string target;  // path and query as sent
  httplib::Headers headers;

  std::string header(const std::string& name) const;
};

// Requests in arrival order, shared by any number of servers.
class RequestLog {
 public:
  void record(RecordedRequest request);
  std::vector<RecordedRequest> all() const;
  // Waits until at least `count` requests arrived; returns what arrived by then, fewer when the
  // deadline passed first. The deadline is generous: passing tests never reach it.
  std::vector<RecordedRequest> waitFor(
      std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable arrived_;
  std::vector<RecordedRequest> requests_;
};

// An HTTP server on a loopback address for tests, running from start() until destroyed. Routes
// go on `http`. Each request is recorded before it is routed, so it is visible to the test the
// moment its answer is written.
class HttpTestServer {
 public:
  explicit HttpTestServer(std::shared_ptr<RequestLog> log = std::make_shared<RequestLog>());
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  httplib::Server http;

  // Binds `address`:`port` (0: a port of the system's choosing) and serves. False when the
  // address or port cannot be bound.
  bool start(const std::string& address = "127.0.0.1", int port = 0);

  int port() const { return port_; }
  std::string url(const std::string& path) const;

  std::vector<RecordedRequest> requests() const { return log_->all(); }
  std::vector<RecordedRequest> waitForRequests(
      std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const {
    return log_->waitFor(count, deadline);
  }

 private:
  std::shared_ptr<RequestLog> log_;
  std::string address_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace lumeno::testing
