#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumeno::lan {

// Text form of an uncompressed wire-format domain name: labels joined with ".", a trailing ".",
// "." " " and "\" inside a label escaped with a backslash, control bytes and bytes that are not
// part of valid UTF-8 written as \DDD. The result is always valid UTF-8. Returns false when the
// wire form is malformed.
bool wireNameToText(const std::uint8_t* data, std::size_t size, std::string& out);

// The bytes as UTF-8, every byte that is not part of a valid sequence replaced by U+FFFD.
std::string toValidUtf8(std::string_view bytes);

}  // namespace lumeno::lan
