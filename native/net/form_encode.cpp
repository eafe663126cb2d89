/*
 * Joins a map's entries into one escaped string, with "&" between pairs; an empty map gives an
 * empty string.
 */
#include "net/form_encode.h"

namespace lumeno::net {

std::string formEncode(const std::map<std::string, std::string>& fields) {
  std::string out;
  for (const auto& [key, value] : fields) {
    if (!out.empty()) out.push_back('&');
    out += queryEscape(key) + "=" + queryEscape(value);
  }
  return out;
}

}  // namespace lumeno::net
