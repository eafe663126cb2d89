#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumeno {

// One request of the loopback server as the handler sees it: the raw target split at "?".
struct ServerRequest {
  std::string method;
  std::string path;  // still percent-encoded, as sent
  std::string query;
  bool hasQuery = false;
};

struct ServerAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct RequestHead {
  ServerRequest request;
  bool keepAlive = true;
  bool hasBody = false;  // the connection cannot be reused: the body is not read
};

// Parses a request line and its header lines (the text before the blank line). nullopt for
// anything that is not HTTP/1.x with an origin-form target.
std::optional<RequestHead> parseRequestHead(std::string_view head);

// Status line and header block, Content-Length and Connection included.
std::string answerHead(const ServerAnswer& answer, bool keepAlive);

// First value of a query parameter, decoded ("+" is a space); empty when absent.
std::string queryValue(std::string_view query, std::string_view key);

}  // namespace lumeno
