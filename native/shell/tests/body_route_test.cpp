/*
 * Runs a table of request paths through the slot lookup and compares the ids found.
 */
#include "shell/body_route.h"

#include <gtest/gtest.h>

namespace lumeno {
namespace {

TEST(BodyRoute, OnlyAFlatIdUnderTheBodyPathNamesASlot) {
  // The id must be non-empty and hold no further slash, and the prefix must start the path.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"/__body/0123abcd", "0123abcd"},
      {"/__body/", std::nullopt},
      {"/__body", std::nullopt},
      {"/__body/a/b", std::nullopt},
      {"/assets/__body/a", std::nullopt},
      {"/index.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, id] : cases) EXPECT_EQ(bodySlotIdOf(path), id) << path;
}

}  // namespace
}  // namespace lumeno
