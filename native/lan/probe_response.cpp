/*
 * Tests the status first, so other answers are never parsed; a body that is not JSON gives false
 * instead of an exception.
 */
#include "lan/probe_response.h"

#include "common/json.h"

namespace lumeno::lan {

bool isApplianceAnswer(long status, std::string_view body) {
  if (status != 405) return false;
  Json parsed = Json::parse(body, nullptr, false);
  return !parsed.is_discarded() && parsed.is_object() && parsed.contains("detail");
}

}  // namespace lumeno::lan
