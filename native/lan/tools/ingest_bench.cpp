// Prints what one received datagram costs the collector: a typical announcement, and a hostile
// packet whose names chase long chains of compression pointers.
#include <chrono>
#include <cstdio>

#include "lan/mdns_collector.h"
#include "lan/tests/mdns_packets.h"

namespace {

using namespace lumeno::lan::testing;

double nanosPerPacket(const Bytes& packet, int rounds) {
  lumeno::lan::MdnsCollector collector;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) collector.ingest(packet, "10.0.0.5");
  auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<double>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
         rounds;
}

// Each name is a pointer to the previous pointer, so a record's owner costs the whole chain.
Bytes pointerChain() {
  Bytes out = {0, 0, 0x84, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  out.push_back(0);  // the root name at offset 12
  std::size_t previous = 12;
  while (out.size() < 40000) {
    std::size_t here = out.size();
    out.push_back(static_cast<std::uint8_t>(0xC0 | (previous >> 8)));
    out.push_back(static_cast<std::uint8_t>(previous & 0xFF));
    previous = here;
  }
  std::size_t records = 0;
  while (out.size() + 12 < 65535) {
    out.push_back(static_cast<std::uint8_t>(0xC0 | (previous >> 8)));
    out.push_back(static_cast<std::uint8_t>(previous & 0xFF));
    out.insert(out.end(), {0, 99, 0, 1, 0, 0, 0, 0, 0, 0});
    ++records;
  }
  out[6] = static_cast<std::uint8_t>(records >> 8);
  out[7] = static_cast<std::uint8_t>(records & 0xFF);
  return out;
}

}  // namespace

int main() {
  Message m;
  m.answers = {ptrRecord(service(), instance("Lobby Box"))};
  m.additionals = {srvRecord(instance("Lobby Box"), 1883, labels("sentrova-01.local")),
                   txtRecord(instance("Lobby Box"), {"serial=SN0001", "model=\"X1\"", "fw=4.2.0"}),
                   aRecord(labels("sentrova-01.local"), "10.0.0.7")};
  Bytes typical = encode(m);
  Bytes hostile = pointerChain();
  double typicalNs = nanosPerPacket(typical, 50000);
  double hostileNs = nanosPerPacket(hostile, 20);
  std::printf("ingest: typical announcement (%zu bytes): %.0f ns/packet\n", typical.size(),
              typicalNs);
  std::printf("ingest: pointer-chain packet (%zu bytes): %.0f ns/packet (%.0fx typical)\n",
              hostile.size(), hostileNs, hostileNs / typicalNs);
  return 0;
}
