#pragma once

#include <map>
#include <string>

#include "common/url_parts.h"

namespace lumeno::net {

// "a=1&b=x+y": keys in alphabetical order, query-escaped (space as "+").
std::string formEncode(const std::map<std::string, std::string>& fields);

}  // namespace lumeno::net
