/*
 * Rebuilds a URL from chosen parts, so that user name, password, query values and fragment stay
 * out of the log; text that curl cannot parse is replaced as a whole.
 */
#include "net/log_url.h"

#include <curl/curl.h>

#include <memory>

namespace lumeno::net {

std::string logUrl(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return "(unparsable URL)";
  }
  auto part = [&](CURLUPart which) {
    char* raw = nullptr;
    // curl reports a missing part, such as an unwritten port, as an error.
    if (curl_url_get(parsed.get(), which, &raw, 0) != CURLUE_OK) return std::string();
    std::string text = raw;
    curl_free(raw);
    return text;
  };
  std::string out = part(CURLUPART_SCHEME) + "://" + part(CURLUPART_HOST);
  std::string port = part(CURLUPART_PORT);
  if (!port.empty()) out += ":" + port;
  out += part(CURLUPART_PATH);
  if (!part(CURLUPART_QUERY).empty()) out += "?…";
  return out;
}

}  // namespace lumeno::net
