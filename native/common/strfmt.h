#pragma once

#include <cstdarg>
#include <string>

namespace lumeno {

// printf-style formatting into a std::string.
std::string strfmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vstrfmt(const char* format, va_list args);

// A Go-style %q rendering: the text in double quotes with quotes, backslashes and control
// characters escaped.
std::string quoted(const std::string& text);

}  // namespace lumeno
