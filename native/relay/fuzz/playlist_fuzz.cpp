/*
 * Passes arbitrary bytes as a playlist through hlsRewritePlaylist and walks input and output line
 * by line in step. It traps when the line counts differ, or when a changed line is not a prefixed
 * link whose u value decodes to the trimmed original.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/http_wire.h"
#include "relay/hls_playlist.h"

namespace {

constexpr std::string_view kPrefix = "http://127.0.0.1:1/hls/s/";

// After the last line `at` becomes size + 1, which ends the caller's loop. "a\n" yields "a" and
// then an empty line, so a lost or added final newline shows up as a different count.
std::string_view lineAt(std::string_view text, std::size_t& at) {
  std::size_t end = text.find('\n', at);
  std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
  at = end == std::string_view::npos ? text.size() + 1 : end + 1;
  return line;
}

std::string_view trimSpace(std::string_view line) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::size_t first = line.find_first_not_of(kSpace);
  // Blank lines return here, so the search from the end below always finds a character.
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

// The rewrite keeps every line in place, and a rewritten entry carries the original URL back
// through the bridge's query unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  std::string out = lumeno::relay::hlsRewritePlaylist(body, kPrefix);
  std::string_view in = body;
  std::string_view rewritten = out;
  std::size_t inAt = 0;
  std::size_t outAt = 0;
  while (inAt <= in.size()) {
    if (outAt > rewritten.size()) __builtin_trap();  // a line went missing
    std::string_view original = lineAt(in, inAt);
    std::string_view line = lineAt(rewritten, outAt);
    if (line == original) continue;
    std::string marker = std::string(kPrefix) + "abs?";
    if (!line.starts_with(marker)) __builtin_trap();
    std::string url = lumeno::queryValue(line.substr(marker.size()), "u");
    if (url != trimSpace(original)) __builtin_trap();
  }
  if (outAt <= rewritten.size()) __builtin_trap();  // a line was added
  return 0;
}
