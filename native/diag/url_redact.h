#pragma once

#include <string>

namespace lumeno {

// A URL as it may appear in a log line: scheme, host (with port) and path, with "?…" standing
// in for any query. User information and fragments never appear; neither does anything from
// a text that does not parse as a URL.
std::string redactURLForLog(const std::string& url);

}  // namespace lumeno
