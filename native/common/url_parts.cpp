/*
 * Splits absolute URLs into the parts used for comparing hosts, and converts query text to and
 * from its escaped form. Parsing first checks the whole input for control characters and broken
 * escapes, then cuts from the left: scheme, authority, user info, port, host. Later steps rely on
 * that first check and do not look at escapes again. A failed check gives nullopt, not a partly
 * filled result.
 */
#include "common/url_parts.h"

#include <cctype>

namespace lumeno {

namespace {

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool validEscapes(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c == '%') {
      // Both digits must lie inside the text, so a URL ending in "%4" is refused.
      if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
        return false;
      }
      i += 2;
    }
  }
  return true;
}

// Accepts an empty name too. "%" may pass here because the escapes were checked over the whole URL
// beforehand, and bytes from 0x80 up let UTF-8 names through.
bool validRegName(std::string_view host) {
  for (char ch : host) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c >= 0x80) continue;
    switch (c) {
      case '-':
      case '.':
      case '_':
      case '~':
      case '!':
      case '$':
      case '&':
      case '\'':
      case '(':
      case ')':
      case '*':
      case '+':
      case ',':
      case ';':
      case '=':
      case '%':
        continue;
      default:
        return false;
    }
  }
  return true;
}

bool validPort(std::string_view port) {
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::optional<UrlParts> parseUrl(std::string_view url) {
  if (!validEscapes(url)) return std::nullopt;
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return std::nullopt;
  UrlParts parts;
  for (std::size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    parts.scheme.push_back(static_cast<char>(std::tolower(c)));
  }
  std::string_view rest = url.substr(colon + 1);
  // Without "//" there is no authority: "mailto:someone" returns with just its scheme set.
  if (rest.substr(0, 2) != "//") return parts;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // The last "@" ends the user info, so "a@b@h" has the host "h".
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  parts.hostPort = std::string(authority);
  std::string_view host = authority;
  std::string_view port;
  // Brackets are handled first because an IPv6 address has colons of its own. In "[::1]:80" the
  // bracket closes at index 4, leaving ":80" for the port and the 3 characters "::1" for the host.
  if (!host.empty() && host.front() == '[') {
    std::size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view after = host.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
    host = host.substr(1, close - 1);
    for (char c : host) {
      if (!isHexDigit(c) && c != ':' && c != '.' && c != '%') {
        // Zone ids after "%25" may hold any unreserved character.
        if (host.find("%25") == std::string_view::npos) return std::nullopt;
      }
    }
  } else {
    if (std::size_t c = host.rfind(':'); c != std::string_view::npos) {
      port = host.substr(c + 1);
      host = host.substr(0, c);
    }
    if (!validRegName(host)) return std::nullopt;
  }
  if (!validPort(port)) return std::nullopt;
  parts.hostname = std::string(host);
  // An IPv6 zone is written "%25" inside brackets; the address check wants the plain "%".
  if (std::size_t zone = parts.hostname.find("%25"); zone != std::string::npos) {
    parts.hostname.replace(zone, 3, "%");
  }
  return parts;
}

std::string queryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // A guess at the final size; text with many escapes grows the string further.
  out.reserve(text.size() * 3 / 2);
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // The high half comes first: "/" is 0x2F and gives "%2F".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string queryUnescape(std::string_view text) {
  // Returns -1 for a character that is no hex digit, which is how malformed escapes are noticed
  // below.
  auto hexValue = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      // For "%41" this is 4 * 16 + 1 = 65, the letter "A".
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      // Skips the two digits; the loop's own step then moves past the escape.
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace lumeno
