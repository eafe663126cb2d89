/*
 * Builds the bytes of the browse question with ldns: a packet is made from the service name, given
 * its ID, encoded, and copied into a vector, and an ldns failure becomes an exception.
 */
#include "lan/mdns_query.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "lan/ldns_include.h"
#include "lan/mdns_collector.h"

namespace lumeno::lan {

namespace {

// Class IN is 1 and the unicast-response bit is 0x8000, together 0x8001.
constexpr std::uint16_t kClassInUnicastResponse = 0x8001;

struct PktFree {
  void operator()(ldns_pkt* pkt) const { ldns_pkt_free(pkt); }
};

std::runtime_error ldnsError(ldns_status status) {
  const char* text = ldns_get_errorstr_by_id(status);
  return std::runtime_error(text != nullptr ? text : "unknown DNS error");
}

}  // namespace

std::vector<std::uint8_t> buildMdnsQuery() {
  ldns_pkt* raw = nullptr;
  ldns_status status = ldns_pkt_query_new_frm_str(
      &raw, kMdnsService, LDNS_RR_TYPE_PTR, static_cast<ldns_rr_class>(kClassInUnicastResponse), 0);
  if (status != LDNS_STATUS_OK) throw ldnsError(status);
  // From here the packet is freed even when encoding throws.
  std::unique_ptr<ldns_pkt, PktFree> pkt(raw);
  // Multicast DNS queries carry ID 0.
  ldns_pkt_set_id(pkt.get(), 0);

  std::uint8_t* wire = nullptr;
  std::size_t size = 0;
  status = ldns_pkt2wire(&wire, pkt.get(), &size);
  if (status != LDNS_STATUS_OK) throw ldnsError(status);
  // ldns allocates the buffer with malloc, so it is copied out and released with free.
  std::vector<std::uint8_t> out(wire, wire + size);
  std::free(wire);
  return out;
}

}  // namespace lumeno::lan
