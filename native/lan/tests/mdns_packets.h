#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builders for DNS messages as responders put them on the wire, for tests and benchmarks.
namespace lumeno::lan::testing {

using Bytes = std::vector<std::uint8_t>;
using Labels = std::vector<std::string>;

// "a.b.local" -> {"a", "b", "local"}; use Labels directly for labels holding dots.
Labels labels(const std::string& dotted);
// The service instance name: the raw instance label followed by _mqtt._tcp.local.
Labels instance(const std::string& label);
Labels service();

struct Record {
  Labels owner;
  std::uint16_t type = 0;
  Bytes rdata;
};

Record aRecord(const Labels& owner, const std::string& ipv4);
Record aaaaRecord(const Labels& owner, const std::string& ipv6);
Record ptrRecord(const Labels& owner, const Labels& target);
Record srvRecord(const Labels& owner, std::uint16_t port, const Labels& target);
Record txtRecord(const Labels& owner, const std::vector<std::string>& strings);

struct Message {
  bool response = true;
  std::vector<Labels> questions;
  std::vector<Record> answers;
  std::vector<Record> authorities;
  std::vector<Record> additionals;
};

Bytes encodeName(const Labels& name);
Bytes encode(const Message& message);

}  // namespace lumeno::lan::testing
