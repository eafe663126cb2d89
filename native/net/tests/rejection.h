#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/method_table.h"

namespace lumeno::net::testing {

// The text a bound method rejects with; a call that does not reject fails the test.
inline std::string rejection(const std::function<void()>& call) {
  try {
    call();
  } catch (const MethodError& error) {
    return error.what();
  }
  ADD_FAILURE() << "the call was expected to reject";
  return {};
}

}  // namespace lumeno::net::testing
