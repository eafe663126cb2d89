/*
 * Turns a failed random draw into a clock-based id instead of an error, so callers need no failure
 * path.
 */
#include "relay/relay_id.h"

#include <chrono>

#include "common/random_hex.h"

namespace lumeno::relay {

std::string hlsRandomID() {
  if (auto id = randomHex32()) return *id;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return "t" + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

}  // namespace lumeno::relay
