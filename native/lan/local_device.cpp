/*
 * Turns devices into JSON or a one-line log string; the list overload calls the single-device one
 * for each element, and toScanResult differs from it only for an empty list.
 */
#include "lan/local_device.h"

namespace lumeno::lan {

Json toJson(const LocalDevice& device) {
  // Created as an object up front, so a device without TXT entries yields {} and not null.
  Json txt = Json::object();
  for (const auto& [key, value] : device.txt) txt[key] = value;
  return Json{{"name", device.name},
              {"host", device.host},
              {"port", device.port},
              {"addresses", device.addresses},
              {"txt", std::move(txt)}};
}

Json toJson(const std::vector<LocalDevice>& devices) {
  Json out = Json::array();
  for (const auto& device : devices) out.push_back(toJson(device));
  return out;
}

Json toScanResult(const std::vector<LocalDevice>& devices) {
  return devices.empty() ? Json(nullptr) : toJson(devices);
}

std::string describeDevices(const std::vector<LocalDevice>& devices) {
  std::string out;
  for (const auto& device : devices) {
    if (!out.empty()) out += "; ";
    // A device without addresses still appears, as "name@".
    out += device.name + "@";
    for (std::size_t i = 0; i < device.addresses.size(); ++i) {
      if (i > 0) out += ",";
      out += device.addresses[i];
    }
  }
  return out;
}

}  // namespace lumeno::lan
