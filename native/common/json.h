#pragma once

#include <nlohmann/json.hpp>

namespace lumeno {
using Json = nlohmann::json;
}  // namespace lumeno
