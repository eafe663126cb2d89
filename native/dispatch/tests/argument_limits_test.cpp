#include "dispatch/argument_limits.h"

#include <gtest/gtest.h>

#include "common/method_table.h"

namespace lumeno {
namespace {

std::string nested(std::size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

std::string refusal(const std::string& text, const ArgumentLimits& limits = {}) {
  try {
    parseArguments(text, limits);
    return "";
  } catch (const MethodError& error) {
    return error.what();
  }
}

TEST(ArgumentLimits, RefusesDeepOrLargeInputBeforeParsing) {
  ArgumentLimits small;
  small.maxBytes = 16;
  struct Case {
    std::string text;
    ArgumentLimits limits;
    std::string refusal;
  } cases[] = {
      {nested(64), {}, ""},
      {nested(65), {}, "arguments nested too deeply"},
      // What once overflowed the stack while the value was copied.
      {"[\"text\"," + std::string(60000, '{') + std::string(60000, '}') + "]",
       {},
       "arguments nested too deeply"},
      {"[" + std::string(60000, '{'), {}, "arguments nested too deeply"},
      // Brackets inside strings, escaped quotes included, are text.
      {"[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]", {}, ""},
      {nested(60, R"({"a":"]]]]]]]]]]"})"), {}, ""},
      {"[\"0123456789abc\"]", small, "arguments too large"},
      {"[\"0123456789ab\"]", small, ""},
      {"{}", {}, "invalid arguments"},
      {"[1,", {}, "invalid arguments"},
      {"", {}, "invalid arguments"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(c.text, c.limits), c.refusal) << c.text.substr(0, 80);
  }
}

TEST(ArgumentLimits, ParsesTheArgumentList) {
  EXPECT_EQ(parseArguments(R"(["a",1,{"k":"v"},null])", {}),
            Json::parse(R"(["a",1,{"k":"v"},null])"));
}

}  // namespace
}  // namespace lumeno
