/*
 * Checks the table that maps method names to typed handlers called with a JSON argument list.
 * Handlers are plain lambdas: binding one takes the expected argument types from its parameters,
 * and a call converts the JSON values or throws an error naming the method and argument. The tests
 * also cover lookup, duplicate names and the hooks run at close.
 */
#include "common/method_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumeno {
namespace {

// Returns the error text, or an empty string when the call went through. Other exception types
// pass through and fail the test.
std::string rejection(const BoundMethod& method, const Json& args) {
  try {
    method.invoke(args);
    return "";
  } catch (const MethodError& error) {
    return error.what();
  }
}

TEST(MethodTable, FindsBoundMethodsWithTheirLaneAndRefusesDuplicates) {
  MethodTable table;
  table.bind("Echo", Lane::Quick, [](Json value) { return value; });
  table.bind("Wait", Lane::Waiting, [] {});
  ASSERT_NE(table.find("Echo"), nullptr);
  EXPECT_EQ(table.find("Echo")->lane, Lane::Quick);
  EXPECT_EQ(table.find("Wait")->lane, Lane::Waiting);
  EXPECT_EQ(table.find("Missing"), nullptr);
  // These names are in both binding and alphabetical order, so the check does not tell which of
  // the two the table keeps.
  EXPECT_EQ(table.names(), (std::vector<std::string>{"Echo", "Wait"}));
  EXPECT_THROW(table.bind("Echo", Lane::Quick, [] {}), std::logic_error);
  // A handler that returns nothing answers with JSON null.
  EXPECT_EQ(table.find("Wait")->invoke(Json::array()), nullptr);
}

TEST(MethodTable, ReadsEachArgumentWithItsType) {
  MethodTable table;
  table.bind("All", Lane::Quick,
             [](const std::string& s, std::int64_t i, int small, bool b, const StringMap& m,
                Json any, std::optional<std::string> maybe) {
               return Json::array({s, i, small, b, m, any, maybe ? Json(*maybe) : Json("none")});
             });
  const BoundMethod& all = *table.find("All");
  // 3.0 is accepted for an integer parameter because it has no fractional part; 1.5 is refused
  // below.
  EXPECT_EQ(all.invoke(Json::parse(R"(["t", 42, 3.0, true, {"a":"b"}, [1], "x"])")),
            Json::parse(R"(["t", 42, 3, true, {"a":"b"}, [1], "x"])"));
  // -1e12 is written as a floating-point number but is whole and fits 64 bits. An explicit null
  // satisfies the Json parameter, and the optional one may be left out.
  EXPECT_EQ(all.invoke(Json::parse(R"(["t", -1e12, 0, false, {}, null])")),
            Json::parse(R"(["t", -1000000000000, 0, false, {}, null, "none"])"));

  // Arguments are numbered from 1 in the messages. 18446744073709551615 is 2^64 - 1, too large for
  // a signed 64-bit integer, and 4294967296 is 2^32, too large for 32 bits. An argument list that
  // is not an array gets the same message as one that is too long.
  struct Case {
    const char* args;
    const char* rejection;
  } cases[] = {
      {R"([])", "All: argument 1 must be a string"},
      {R"([null, 1, 1, true, {}, 1])", "All: argument 1 must be a string"},
      {R"(["t", "1", 1, true, {}, 1])", "All: argument 2 must be an integer"},
      {R"(["t", 1.5, 1, true, {}, 1])", "All: argument 2 must be an integer"},
      {R"(["t", 1e300, 1, true, {}, 1])", "All: argument 2 must be an integer"},
      {R"(["t", 18446744073709551615, 1, true, {}, 1])", "All: argument 2 must be an integer"},
      {R"(["t", 1, 4294967296, true, {}, 1])", "All: argument 3 must be an integer of 32 bits"},
      {R"(["t", 1, 1, 1, {}, 1])", "All: argument 4 must be a boolean"},
      {R"(["t", 1, 1, true, {"a":1}, 1])", "All: argument 5 must be a map of strings"},
      {R"(["t", 1, 1, true, null, 1])", "All: argument 5 must be a map of strings"},
      {R"(["t", 1, 1, true, {}])", "All: argument 6 must be given"},
      {R"(["t", 1, 1, true, {}, 1, 2])", "All: argument 7 must be a string"},
      {R"(["t", 1, 1, true, {}, 1, "x", 8])", "All: takes at most 7 arguments"},
      {R"({"0":"t"})", "All: takes at most 7 arguments"},
  };
  for (const auto& c : cases) EXPECT_EQ(rejection(all, Json::parse(c.args)), c.rejection) << c.args;

  // A handler without parameters has its own wording instead of "at most 0 arguments".
  table.bind("None", Lane::Quick, [] { return 1; });
  EXPECT_EQ(rejection(*table.find("None"), Json::array({1})), "None: takes no arguments");
}

TEST(MethodTable, RunsCloseHooksInOrder) {
  MethodTable table;
  std::vector<int> ran;
  table.onClose([&] { ran.push_back(1); });
  table.onClose([&] { ran.push_back(2); });
  table.runCloseHooks();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace lumeno
