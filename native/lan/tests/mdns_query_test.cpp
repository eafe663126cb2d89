#include "lan/mdns_query.h"

#include <gtest/gtest.h>

namespace lumeno::lan {
namespace {

TEST(MdnsQuery, IsThePtrQuestionWithUnicastResponseBit) {
  const std::vector<std::uint8_t> want = {
      0,    0,    0,   0,   0,   1,   0, 0,   0,   0,   0,   0,  // id, flags, one question
      5,    '_',  'm', 'q', 't', 't', 4, '_', 't', 'c', 'p', 5, 'l', 'o', 'c', 'a', 'l', 0,  // name
      0,    12,                                                                              // PTR
      0x80, 0x01,  // IN, unicast response
  };
  EXPECT_EQ(buildMdnsQuery(), want);
}

}  // namespace
}  // namespace lumeno::lan
