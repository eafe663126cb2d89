/*
 * Formats by printf rules in two passes, one to measure and one to write; the quoting routine uses
 * the same formatter for control bytes.
 */
#include "common/strfmt.h"

#include <cstdio>
#include <vector>

namespace lumeno {

std::string vstrfmt(const char* format, va_list args) {
  va_list copy;
  // Measuring uses up an argument list, so it runs on a copy and `args` stays fresh for the second
  // pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // An empty result and a formatting error both come back as an empty string.
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

std::string strfmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = vstrfmt(format, args);
  va_end(args);
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += strfmt("\\x%02x", c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace lumeno
