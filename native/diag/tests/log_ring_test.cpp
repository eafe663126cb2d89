/*
 * Checks the ring through its public calls alone: lines are pushed, then size() and text() show
 * what was kept and how it is rendered.
 */
#include "diag/log_ring.h"

#include <gtest/gtest.h>

#include <regex>

namespace lumeno {
namespace {

TEST(LogRing, KeepsTheNewestTenThousandLines) {
  LogRing ring;
  for (int i = 0; i <= 10000; ++i) ring.push("INFO", "line " + std::to_string(i));
  EXPECT_EQ(ring.size(), 10000u);
  std::string text = ring.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10000);
  EXPECT_NE(text.find("] INFO | line 1\n"), std::string::npos);
  EXPECT_EQ(text.find("| line 0\n"), std::string::npos);
}

TEST(LogRing, RendersTheLineFormat) {
  LogRing ring;
  EXPECT_EQ(ring.text(), "");
  ring.push("ERROR", "ApiRequest GET https://x/ failed: boom");
  std::regex line(
      R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] ERROR \| ApiRequest GET https://x/ failed: boom\n)");
  EXPECT_TRUE(std::regex_match(ring.text(), line)) << ring.text();
}

}  // namespace
}  // namespace lumeno
