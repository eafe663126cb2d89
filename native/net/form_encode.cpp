#include "net/form_encode.h"

#include <cctype>

#include "common/strfmt.h"

namespace lumeno::net {

std::string queryEscape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out += strfmt("%%%02X", c);
    }
  }
  return out;
}

std::string formEncode(const std::map<std::string, std::string>& fields) {
  std::string out;
  for (const auto& [key, value] : fields) {
    if (!out.empty()) out.push_back('&');
    out += queryEscape(key) + "=" + queryEscape(value);
  }
  return out;
}

}  // namespace lumeno::net
