#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "lan/local_device.h"

namespace lumeno::lan {

// The service appliances announce (they run an MQTT broker).
inline constexpr const char* kMdnsService = "_mqtt._tcp.local.";

// Gathers the answers of one browse. ingest() and devices() may be called from any thread.
class MdnsCollector {
 public:
  // Applies every usable record of one received datagram. `source` is the sender's IP address
  // text, empty when unknown. Malformed input is ignored from the first bad part on.
  void ingest(std::span<const std::uint8_t> packet, const std::string& source);

  // One device per (instance name, sender), sorted by name. The sender's address comes first
  // when the announced host name is shared or unresolved; otherwise the host's A records come
  // first and the sender last.
  std::vector<LocalDevice> devices() const;

 private:
  struct Cursor;
  bool handleRecord(Cursor& cursor, const std::string& source);
  LocalDevice* deviceFor(const std::string& name, const std::string& source);

  mutable std::mutex mu_;
  // Key: instance name as received, "|", sender address text.
  std::map<std::string, LocalDevice> instances_;
  // SRV target as received -> distinct "instance|sender" texts pointing at it.
  std::map<std::string, std::vector<std::string>> hostToInstances_;
  // A-record owner as received -> distinct IPv4 texts.
  std::map<std::string, std::vector<std::string>> hostAddrs_;
  // Instance key -> sender address text.
  std::map<std::string, std::string> srcAddrs_;
};

// The instance part of a service instance name, unescaped; the name without its trailing "."
// when it has no instance part.
std::string instanceLabel(const std::string& name);

// Undoes the escaping of spaces and dots in a name's text form.
std::string unescapeDNSLabel(const std::string& text);

}  // namespace lumeno::lan
