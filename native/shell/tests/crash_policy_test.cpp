/*
 * Feeds a crash policy sequences of crash times and compares its answers with the expected ones.
 */
#include "shell/crash_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumeno {
namespace {

using std::chrono::seconds;
using Action = CrashPolicy::Action;

TEST(CrashPolicy, ReloadsAtOnceUnlessThePageDiedShortlyBefore) {
  struct Case {
    const char* what;
    std::vector<int> crashSeconds;
    std::vector<Action> expected;
  };
  // The gap to the previous crash decides: 29 seconds asks, 30 reloads. In the last case the crash
  // at 40 comes 35 seconds after the one at 5, so it reloads again.
  const Case cases[] = {
      {"one crash", {0}, {Action::Reload}},
      {"a second crash within the window", {0, 29}, {Action::Reload, Action::Ask}},
      {"crashes further apart", {0, 30, 61}, {Action::Reload, Action::Reload, Action::Reload}},
      // After the user chose to reload, another quick crash asks again.
      {"a crash loop", {0, 5, 10, 15}, {Action::Reload, Action::Ask, Action::Ask, Action::Ask}},
      {"quiet again after asking", {0, 5, 40}, {Action::Reload, Action::Ask, Action::Reload}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh policy for each case, since it remembers earlier crashes.
    CrashPolicy policy;
    const CrashPolicy::Clock::time_point start{seconds(1000)};
    std::vector<Action> got;
    for (int at : c.crashSeconds) got.push_back(policy.onCrash(start + seconds(at)));
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace lumeno
