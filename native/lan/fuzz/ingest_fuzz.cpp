/*
 * Feeds one input to a collector as if two hosts had sent it, then serialises every resulting
 * device.
 */
#include <cstddef>
#include <cstdint>

#include "lan/mdns_collector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumeno::lan::MdnsCollector collector;
  collector.ingest({data, size}, "10.0.0.1");
  collector.ingest({data, size}, "10.0.0.2");
  for (const auto& device : collector.devices()) (void)lumeno::lan::toJson(device).dump();
  return 0;
}
