#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace lumeno::testing {

struct RawResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string raw;  // everything the server sent
};

// Sends one request on a fresh loopback connection ("Connection: close") and reads the whole
// answer. Fails the calling test on a transport error.
RawResponse rawRequest(int port, const std::string& method, const std::string& target,
                       const std::string& extraHeaders = "");

inline RawResponse rawGet(int port, const std::string& target) {
  return rawRequest(port, "GET", target);
}

// The port of "http://127.0.0.1:<port>".
int portOf(const std::string& baseURL);

// A peer that sends a request head one byte per `pause` and never finishes it, as a slow or
// hostile local program would, until the server closes the connection or the client ends.
class TricklingClient {
 public:
  TricklingClient(int port, std::chrono::milliseconds pause);
  ~TricklingClient();
  TricklingClient(const TricklingClient&) = delete;
  TricklingClient& operator=(const TricklingClient&) = delete;

  // True once the first byte went out (or the server closed at once).
  bool waitStarted(std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // True when the server closed the connection within `deadline`.
  bool waitClosed(std::chrono::milliseconds deadline);
  // How long the connection lasted until the server closed it.
  std::chrono::milliseconds lifetime() const;

 private:
  void run(int port);

  std::chrono::milliseconds pause_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::condition_variable changed_;
  bool started_ = false;
  bool closed_ = false;
  std::chrono::steady_clock::time_point begin_;
  std::chrono::milliseconds lifetime_{0};
  std::thread thread_;
};

}  // namespace lumeno::testing
