/*
 * Turns the text of an HTTP/1.x request head into a RequestHead and builds the head text of
 * answers, without touching a socket. The parser settles both what was asked and whether the
 * connection may be reused, so its caller need not look at header fields again. Whole and streamed
 * answers share one head builder and differ in the framing line that tells the reader where the
 * body ends. queryValue then picks one decoded parameter out of the raw query the parser left.
 * Nothing is kept between calls.
 */
#include "common/http_wire.h"

#include <charconv>

#include "common/text.h"
#include "common/url_parts.h"

namespace lumeno {

namespace {

// Lower-cases the list but compares the token as given, so callers must pass it in lower case:
// "Upgrade, Close" contains "close".
bool hasToken(std::string_view list, std::string_view token) {
  std::string lower = toLowerAscii(list);
  std::size_t start = 0;
  while (start <= lower.size()) {
    std::size_t comma = lower.find(',', start);
    std::string item = trimSpace(std::string_view(lower).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start));
    if (item == token) return true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 408:
      return "Request Timeout";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Status";
  }
}

}  // namespace

std::optional<RequestHead> parseRequestHead(std::string_view head) {
  std::size_t lineEnd = head.find("\r\n");
  std::string_view requestLine = head.substr(0, lineEnd);
  std::size_t sp1 = requestLine.find(' ');
  if (sp1 == std::string_view::npos || sp1 == 0) return std::nullopt;
  std::size_t sp2 = requestLine.find(' ', sp1 + 1);
  // Two adjacent spaces would mean an empty target; refusing that here keeps target.front() below
  // valid.
  if (sp2 == std::string_view::npos || sp2 == sp1 + 1) return std::nullopt;
  std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = requestLine.substr(sp2 + 1);
  // Everything after the second space counts as the version, so a line with a third space fails
  // this exact comparison.
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
  if (target.front() != '/') return std::nullopt;
  for (char c : target) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
  }
  RequestHead out;
  out.request.method = std::string(requestLine.substr(0, sp1));
  std::size_t q = target.find('?');
  out.request.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) {
    out.request.hasQuery = true;
    out.request.query = std::string(target.substr(q + 1));
  }
  // HTTP/1.1 persists by default and HTTP/1.0 does not; a Connection header below can change
  // either.
  out.keepAlive = version == "HTTP/1.1";
  std::string_view rest =
      lineEnd == std::string_view::npos ? std::string_view{} : head.substr(lineEnd + 2);
  while (!rest.empty()) {
    std::size_t end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string name = toLowerAscii(line.substr(0, colon));
    std::string value = trimSpace(line.substr(colon + 1));
    if (name == "connection") {
      if (hasToken(value, "close")) out.keepAlive = false;
      // Tested after "close", so keep-alive wins when one value lists both.
      if (hasToken(value, "keep-alive")) out.keepAlive = true;
    } else if (name == "transfer-encoding") {
      out.hasBody = true;
    } else if (name == "content-length") {
      std::size_t length = 0;
      auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
      // The number must fill the whole value: an empty value, "12abc", "+5" and a number too large
      // for size_t each refuse the request.
      if (ec != std::errc() || ptr != value.data() + value.size()) return std::nullopt;
      if (length > 0) out.hasBody = true;
    }
  }
  // Stands after the loop so that it overrides a keep-alive header wherever that stood; the unread
  // body bytes would otherwise be parsed as the next request.
  if (out.hasBody) out.keepAlive = false;
  return out;
}

namespace {

// The framing argument is a complete header line that brings its own CRLF.
std::string headWith(const ServerAnswer& answer, bool keepAlive, const std::string& framing) {
  std::string out =
      "HTTP/1.1 " + std::to_string(answer.status) + " " + reasonPhrase(answer.status) + "\r\n";
  for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
  out += framing;
  out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  out += "\r\n";
  return out;
}

}  // namespace

std::string answerHead(const ServerAnswer& answer, bool keepAlive) {
  return headWith(answer, keepAlive,
                  "Content-Length: " + std::to_string(answer.body.size()) + "\r\n");
}

std::string streamedAnswerHead(const ServerAnswer& answer, bool keepAlive,
                               std::optional<std::size_t> length) {
  return headWith(answer, keepAlive,
                  length ? "Content-Length: " + std::to_string(*length) + "\r\n"
                         : std::string("Transfer-Encoding: chunked\r\n"));
}

// Names are decoded before comparing. For "a=1&b=x+y" and key "b", the pair "a=1" fails, four
// characters are dropped, and "b=x+y" gives "x y". A name without "=" gives an empty string, just
// as an absent one does.
std::string queryValue(std::string_view query, std::string_view key) {
  while (true) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    std::size_t eq = pair.find('=');
    if (queryUnescape(pair.substr(0, eq)) == key) {
      return eq == std::string_view::npos ? std::string() : queryUnescape(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) return {};
    query.remove_prefix(amp + 1);
  }
}

}  // namespace lumeno
