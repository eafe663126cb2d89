#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/json.h"

namespace lumeno::lan {

// An appliance found on the LAN, by mDNS or by probing an address.
struct LocalDevice {
  std::string name;
  std::string host;
  int port = 0;
  std::vector<std::string> addresses;
  std::map<std::string, std::string> txt;

  bool operator==(const LocalDevice&) const = default;
};

Json toJson(const LocalDevice& device);
Json toJson(const std::vector<LocalDevice>& devices);
// A scan's answer: the page treats null and an empty list alike; null says nothing answered.
Json toScanResult(const std::vector<LocalDevice>& devices);

// "name@addr1,addr2; name2@addr3" for log lines.
std::string describeDevices(const std::vector<LocalDevice>& devices);

}  // namespace lumeno::lan
