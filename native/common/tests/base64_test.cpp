/*
 * Checks Base64 encoding and decoding against fixed pairs, and that malformed text yields no value
 * and an error message.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

namespace lumeno {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
  // The last case starts with a null byte, so its length is given; without it the string would be
  // empty.
  const std::string cases[] = {"",     "f",     "fo",     "foo",
                               "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)};
  const std::string expected[] = {"",         "Zg==",     "Zm8=",     "Zm9v",
                                  "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy", "AP8Q"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(base64Encode(cases[i]), expected[i]);
    EXPECT_EQ(base64Decode(expected[i]).value(), cases[i]);
  }
}

TEST(Base64, RejectsMalformedInput) {
  // Covers a wrong length, misplaced padding, a line break, a foreign character and data after the
  // padding.
  for (const char* bad : {"abc", "ab=c", "a===", "Zm9v\n", "Zm$v", "Zg==Zg=="}) {
    std::string error;
    EXPECT_FALSE(base64Decode(bad, &error).has_value()) << bad;
    EXPECT_NE(error.find("illegal base64 data at input byte"), std::string::npos) << bad;
  }
}

}  // namespace
}  // namespace lumeno
