/*
 * Runs toValidUtf8 over a table of inputs and expected outputs, both well-formed and broken.
 */
#include "net/utf8_text.h"

#include <gtest/gtest.h>

namespace lumeno::net {
namespace {

TEST(ToValidUtf8, ReplacesEachBadByteAndKeepsGoodSequences) {
  const std::string r = "\xEF\xBF\xBD";
  // "a\xFF" and "b" are separate literals because 'b' would otherwise be read as another hex
  // digit. The zero byte needs an explicit length, or the string would end there.
  const std::pair<std::string, std::string> cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC3", r},                          // cut-off sequence at the end
      {"\xC0\xAF", r + r},                  // overlong
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {std::string("\x00x", 2), std::string("\x00x", 2)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(toValidUtf8(in), out);
}

}  // namespace
}  // namespace lumeno::net
