#pragma once

#include <map>
#include <string>

namespace lumeno::relay::testing {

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

}  // namespace lumeno::relay::testing
