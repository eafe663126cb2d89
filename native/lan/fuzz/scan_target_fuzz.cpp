/*
 * Expands arbitrary bytes as a scan target and traps unless the result holds between one and
 * kMaxScanAddresses addresses; a ScanTargetError counts as a normal rejection.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text.h"
#include "lan/scan_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string target(reinterpret_cast<const char*>(data), size);
  try {
    auto addresses = lumeno::lan::expandScanTarget(lumeno::trimSpace(target));
    if (addresses.empty() || addresses.size() > lumeno::lan::kMaxScanAddresses) __builtin_trap();
  } catch (const lumeno::lan::ScanTargetError&) {
  }
  return 0;
}
