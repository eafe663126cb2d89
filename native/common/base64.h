#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumeno {

// Standard base64 with padding.
std::string base64Encode(std::string_view bytes);

// Strict standard base64 (padding required, no white space). Returns nullopt and sets
// *error to a decoder message such as "illegal base64 data at input byte 3".
std::optional<std::string> base64Decode(std::string_view text, std::string* error = nullptr);

}  // namespace lumeno
