#pragma once

#include <functional>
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

class AnswerWriter;

struct ServerAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the answer is made by this function instead, while its body still arrives from
  // elsewhere, so that nothing holds the whole body. It returns false when the body was cut
  // off: the connection then closes short of the announced length or the chunked end, so the
  // reader cannot take what it got for the whole body.
  std::function<bool(AnswerWriter&)> stream = nullptr;
};

// What a streaming answer writes to its connection: either head() and then the body in
// pieces, or one whole answer(). Each returns false once the reader is gone, and write()
// also when the body would outgrow the length its head announced.
class AnswerWriter {
 public:
  virtual ~AnswerWriter() = default;
  // With the body's length when it is known, else the body goes out chunked.
  virtual bool head(const ServerAnswer& statusAndHeaders, std::optional<std::size_t> length) = 0;
  virtual bool write(std::string_view bytes) = 0;
  virtual bool answer(const ServerAnswer& whole) = 0;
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
// The head of a streamed answer: its length when known, else chunked.
std::string streamedAnswerHead(const ServerAnswer& answer, bool keepAlive,
                               std::optional<std::size_t> length);

// First value of a query parameter, decoded ("+" is a space); empty when absent.
std::string queryValue(std::string_view query, std::string_view key);

}  // namespace lumeno
