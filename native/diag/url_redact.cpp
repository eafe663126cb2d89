#include "diag/url_redact.h"

#include <cctype>
#include <optional>

#include "common/strfmt.h"

namespace lumeno {
namespace {

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string path;
  bool hasQuery = false;
};

bool hasControlChar(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

bool validEscapes(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= text.size()) return false;
    if (!std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return false;
    i += 2;
  }
  return true;
}

// Length of a leading "scheme:" (without the colon), 0 when there is none.
std::size_t schemeLength(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ':') return i;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

bool validHostPort(const std::string& hostport) {
  std::size_t portStart = std::string::npos;
  if (!hostport.empty() && hostport[0] == '[') {
    std::size_t close = hostport.find(']');
    if (close == std::string::npos) return false;
    if (close + 1 < hostport.size()) {
      if (hostport[close + 1] != ':') return false;
      portStart = close + 2;
    }
  } else {
    std::size_t colon = hostport.rfind(':');
    if (colon != std::string::npos) portStart = colon + 1;
  }
  if (portStart != std::string::npos) {
    for (std::size_t i = portStart; i < hostport.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(hostport[i]))) return false;
    }
  }
  return validEscapes(hostport);
}

std::optional<UrlParts> parseUrl(std::string text) {
  if (hasControlChar(text)) return std::nullopt;
  UrlParts parts;
  if (auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
  if (auto question = text.find('?'); question != std::string::npos) {
    parts.hasQuery = question + 1 < text.size();
    text.resize(question);
  }
  if (!text.empty() && text[0] == ':') return std::nullopt;
  std::size_t schemeLen = schemeLength(text);
  std::string rest = text;
  if (schemeLen > 0) {
    parts.scheme = text.substr(0, schemeLen);
    rest = text.substr(schemeLen + 1);
  } else {
    std::size_t slash = rest.find('/');
    if (rest.substr(0, slash).find(':') != std::string::npos) return std::nullopt;
  }
  if (rest.rfind("//", 0) == 0) {
    std::size_t end = rest.find('/', 2);
    std::string authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (!validHostPort(authority)) return std::nullopt;
    parts.host = authority;
    rest = end == std::string::npos ? std::string() : rest.substr(end);
  }
  if (!validEscapes(rest)) return std::nullopt;
  parts.path = rest;
  return parts;
}

}  // namespace

std::string redactURLForLog(const std::string& url) {
  auto parts = parseUrl(url);
  if (!parts) return strfmt("<unparseable url, %zu chars>", url.size());
  std::string out = parts->scheme + "://" + parts->host + parts->path;
  if (parts->hasQuery) out += "?\u2026";
  return out;
}

}  // namespace lumeno
