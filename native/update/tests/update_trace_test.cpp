/*
 * Checks where the update trace is kept and what appending does to it: lines get a time stamp, a
 * missing folder is created, and a file grown too large starts over. The path is worked out from a
 * lookup function, so the cases need not change the real environment.
 */
#include "update/update_trace.h"

#include <gtest/gtest.h>

#include <regex>

#include "diag/tests/test_support.h"

namespace lumeno::update {
namespace {

using lumeno::testing::readFile;
using lumeno::testing::TempDir;
namespace fs = std::filesystem;

TEST(UpdateTrace, PathUnderTheUserConfigFolder) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::string expected;
  };
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME with .config. Without either
  // variable the path falls back to TMPDIR.
  const Case cases[] = {
      {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/lumeno/update.log"},
      {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.config/lumeno/update.log"},
      {{{"HOME", "/home/u"}}, "/home/u/.config/lumeno/update.log"},
      {{{"TMPDIR", "/scratch"}}, "/scratch/lumeno/update.log"},
  };
  for (const auto& c : cases) {
    auto env = [&](const std::string& name) -> std::optional<std::string> {
      auto it = c.vars.find(name);
      if (it == c.vars.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(updateTracePath("lumeno", env), c.expected);
  }
}

TEST(UpdateTrace, AppendsStampedLinesAndCreatesTheFolder) {
  TempDir dir;
  fs::path file = dir.path() / "nested" / "update.log";
  appendUpdateTrace(file.string(), "phase=downloading");
  appendUpdateTrace(file.string(), "phase=verifying");
  // regex_match has to cover the whole text, so the file must hold exactly these two lines in this
  // order.
  std::regex expected(
      R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] phase=downloading\n\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] phase=verifying\n)");
  EXPECT_TRUE(std::regex_match(readFile(file), expected)) << readFile(file);
}

// The limit is 65536 bytes: 60000 plus a short line stays below it and is kept, while 70000 lies
// above it and is dropped before the new line is written.
TEST(UpdateTrace, RestartsOnlyPastSixtyFourKiB) {
  TempDir dir;
  fs::path file = dir.path() / "update.log";
  lumeno::testing::writeFile(file, std::string(60000, 'x'));
  appendUpdateTrace(file.string(), "kept");
  EXPECT_GT(fs::file_size(file), 60000u);

  lumeno::testing::writeFile(file, std::string(70000, 'x'));
  appendUpdateTrace(file.string(), "fresh");
  std::string text = readFile(file);
  // Matching the whole text proves that none of the old bytes remain; a failure prints the length
  // and not the long text.
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\[[^\]]+\] fresh\n)"))) << text.size();
}

}  // namespace
}  // namespace lumeno::update
