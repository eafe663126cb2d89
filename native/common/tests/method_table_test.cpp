#include "common/method_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumeno {
namespace {

TEST(MethodTable, FindsBoundMethodsAndRefusesDuplicates) {
  MethodTable table;
  table.add("Echo", [](const Json& args) { return args; });
  ASSERT_NE(table.find("Echo"), nullptr);
  EXPECT_EQ(table.find("Missing"), nullptr);
  EXPECT_THROW(table.add("Echo", [](const Json&) { return Json(); }), std::logic_error);
}

TEST(MethodTable, ArgumentReadersCheckTypes) {
  Json args = Json::array({"text", 42, 3.0, true, Json{{"a", "b"}}, 1.5});
  EXPECT_EQ(argString(args, 0), "text");
  EXPECT_EQ(argInt(args, 1), 42);
  EXPECT_EQ(argInt(args, 2), 3);
  EXPECT_TRUE(argBool(args, 3));
  EXPECT_EQ(argStringMap(args, 4).at("a"), "b");
  EXPECT_EQ(argString(args, 9), "");
  EXPECT_THROW(argInt(args, 5), MethodError);
  // The page's numbers are doubles: whole ones outside the 64-bit range saturate.
  Json huge = Json::array({1e300, -1e300, 1e12, 9223372036854775808.0});
  EXPECT_EQ(argInt(huge, 0), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(argInt(huge, 1), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(argInt(huge, 2), 1'000'000'000'000);
  EXPECT_EQ(argInt(huge, 3), std::numeric_limits<std::int64_t>::max());
  EXPECT_THROW(argString(args, 1), MethodError);
  EXPECT_THROW(argStringMap(args, 0), MethodError);
}

}  // namespace
}  // namespace lumeno
