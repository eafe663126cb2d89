#pragma once

#include <map>
#include <string>

namespace lumeno::net {

// "a=1&b=x+y": keys in alphabetical order, query-escaped (space as "+").
std::string formEncode(const std::map<std::string, std::string>& fields);
std::string queryEscape(const std::string& text);

}  // namespace lumeno::net
