#pragma once

#include <string>

namespace lumeno {

// "2025/03/01 14:05:09 <message>" on standard error, then exit status 1.
[[noreturn]] void fatal(const std::string& message);

}  // namespace lumeno
