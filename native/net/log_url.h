#pragma once

#include <string>

namespace lumeno::net {

// A URL as it may appear in a log line: scheme, host, port and path; a query shows as "?…".
std::string logUrl(const std::string& url);

}  // namespace lumeno::net
