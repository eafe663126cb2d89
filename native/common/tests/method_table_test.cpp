#include "common/method_table.h"

#include <gtest/gtest.h>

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
  EXPECT_THROW(argString(args, 1), MethodError);
  EXPECT_THROW(argStringMap(args, 0), MethodError);
}

}  // namespace
}  // namespace lumeno
