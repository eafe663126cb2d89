/*
 * Turns DNS records and messages into wire bytes, with integers in network byte order. The record
 * builders produce finished rdata, and encode then writes a header whose counts come from the
 * section vectors, followed by the sections in that same order. Names are written out in full
 * without compression, so their bytes don't depend on where they land in the packet.
 */
#include "lan/tests/mdns_packets.h"

#include <arpa/inet.h>

namespace lumeno::lan::testing {

namespace {

// High byte first: port 1883 (0x075B) appends 07 5B.
void put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void putRecord(Bytes& out, const Record& record) {
  Bytes owner = encodeName(record.owner);
  out.insert(out.end(), owner.begin(), owner.end());
  put16(out, record.type);
  put16(out, 0x8001);  // IN with cache-flush, as responders send it
  // The TTL is one 32-bit field written as two halves, here 120 seconds.
  put16(out, 0);
  put16(out, 120);
  put16(out, static_cast<std::uint16_t>(record.rdata.size()));
  out.insert(out.end(), record.rdata.begin(), record.rdata.end());
}

}  // namespace

Labels labels(const std::string& dotted) {
  Labels out;
  std::string current;
  for (char c : dotted) {
    if (c == '.') {
      out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // A trailing dot adds no empty label, so "a.local." equals "a.local". Empty text gives no
  // labels, which encodeName writes as the root name, a single zero byte.
  if (!current.empty()) out.push_back(current);
  return out;
}

Labels service() { return {"_mqtt", "_tcp", "local"}; }

Labels instance(const std::string& label) { return {label, "_mqtt", "_tcp", "local"}; }

Bytes encodeName(const Labels& name) {
  Bytes out;
  for (const auto& label : name) {
    // The length byte marks the label's end, so dots inside a label survive as ordinary text.
    out.push_back(static_cast<std::uint8_t>(label.size()));
    out.insert(out.end(), label.begin(), label.end());
  }
  out.push_back(0);
  return out;
}

Record aRecord(const Labels& owner, const std::string& ipv4) {
  in_addr addr{};
  inet_pton(AF_INET, ipv4.c_str(), &addr);
  // inet_pton stores the address in network order already, so its bytes are copied as they lie in
  // memory.
  const auto* p = reinterpret_cast<const std::uint8_t*>(&addr.s_addr);
  return {owner, 1, Bytes(p, p + 4)};
}

Record aaaaRecord(const Labels& owner, const std::string& ipv6) {
  in6_addr addr{};
  inet_pton(AF_INET6, ipv6.c_str(), &addr);
  return {owner, 28, Bytes(addr.s6_addr, addr.s6_addr + 16)};
}

Record ptrRecord(const Labels& owner, const Labels& target) {
  return {owner, 12, encodeName(target)};
}

Record srvRecord(const Labels& owner, std::uint16_t port, const Labels& target) {
  Bytes rdata;
  // SRV rdata puts priority and weight, both zero here, ahead of the port.
  put16(rdata, 0);
  put16(rdata, 0);
  put16(rdata, port);
  Bytes name = encodeName(target);
  rdata.insert(rdata.end(), name.begin(), name.end());
  return {owner, 33, rdata};
}

Record txtRecord(const Labels& owner, const std::vector<std::string>& strings) {
  Bytes rdata;
  for (const auto& s : strings) {
    rdata.push_back(static_cast<std::uint8_t>(s.size()));
    rdata.insert(rdata.end(), s.begin(), s.end());
  }
  return {owner, 16, rdata};
}

Bytes encode(const Message& message) {
  Bytes out;
  put16(out, 0);
  // A response sets the QR and authoritative bits; a query leaves all flags clear.
  put16(out, message.response ? 0x8400 : 0);
  put16(out, static_cast<std::uint16_t>(message.questions.size()));
  put16(out, static_cast<std::uint16_t>(message.answers.size()));
  put16(out, static_cast<std::uint16_t>(message.authorities.size()));
  put16(out, static_cast<std::uint16_t>(message.additionals.size()));
  for (const auto& question : message.questions) {
    Bytes name = encodeName(question);
    out.insert(out.end(), name.begin(), name.end());
    // Questions are PTR in class IN, whatever name is asked.
    put16(out, 12);
    put16(out, 1);
  }
  for (const auto& r : message.answers) putRecord(out, r);
  for (const auto& r : message.authorities) putRecord(out, r);
  for (const auto& r : message.additionals) putRecord(out, r);
  return out;
}

}  // namespace lumeno::lan::testing
