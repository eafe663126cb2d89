#pragma once

#include <string>
#include <string_view>

namespace lumeno {

// `text` without ASCII white space (" \t\r\n\v\f") at either end.
std::string trimSpace(std::string_view text);

// ASCII letters lowered; every other byte (UTF-8 included) kept as it is.
std::string toLowerAscii(std::string_view text);

}  // namespace lumeno
