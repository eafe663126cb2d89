/*
 * Turns raw DNS bytes into printable text, either as an escaped domain name or as plain UTF-8 with
 * replacement characters. Both conversions walk the input with utf8SequenceLength, which reports
 * how many bytes can be copied whole; when it reports zero they consume one byte and try again at
 * the next.
 */
#include "lan/dns_text.h"

#include <cstdio>

namespace lumeno::lan {

namespace {

// Length of the valid UTF-8 sequence starting at p, 0 when the byte there does not start one.
std::size_t utf8SequenceLength(const std::uint8_t* p, std::size_t avail) {
  std::uint8_t c = p[0];
  std::size_t len = 0;
  std::uint32_t min = 0;
  std::uint32_t cp = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (avail < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past the Unicode range: C0 80 decodes to 0,
  // below the two-byte minimum of 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void appendDecimalEscape(std::string& out, std::uint8_t byte) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\%03u", static_cast<unsigned>(byte));
  out += buf;
}

}  // namespace

bool wireNameToText(const std::uint8_t* data, std::size_t size, std::string& out) {
  out.clear();
  std::size_t pos = 0;
  while (pos < size) {
    std::size_t labelLen = data[pos++];
    if (labelLen == 0) {
      if (out.empty()) out = ".";
      // The root label must be the last byte; data after it makes the name malformed.
      return pos == size;
    }
    if (labelLen > 63 || pos + labelLen > size) return false;
    const std::uint8_t* label = data + pos;
    std::size_t i = 0;
    while (i < labelLen) {
      std::uint8_t c = label[i];
      std::size_t n = c < 0x20 || c == 0x7F ? 0 : utf8SequenceLength(label + i, labelLen - i);
      // Tested first because these are valid one-byte UTF-8 and would otherwise be copied
      // unescaped.
      if (c == '.' || c == ' ' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
        ++i;
      } else if (n > 0) {
        out.append(reinterpret_cast<const char*>(label + i), n);
        i += n;
      } else {
        appendDecimalEscape(out, c);  // control byte or not valid UTF-8
        ++i;
      }
    }
    out += '.';
    pos += labelLen;
  }
  return false;
}

std::string toValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t n = utf8SequenceLength(p + i, bytes.size() - i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Stepping one byte at a time, E2 82 41 gives two replacement characters and then A.
      ++i;
    } else {
      out.append(bytes.data() + i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace lumeno::lan
