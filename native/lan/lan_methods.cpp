#include "lan/lan_methods.h"

#include "lan/mdns_browse.h"
#include "lan/subnet_scan.h"

namespace lumeno {

void bindLanMethods(MethodTable& table, ServiceContext& context) {
  table.add("DiscoverLocalDevices", [](const Json& args) {
    std::int64_t timeoutMs = argInt(args, 0);
    try {
      return lan::toJson(lan::discoverLocalDevices(timeoutMs));
    } catch (const std::runtime_error& e) {
      throw MethodError(e.what());
    }
  });
  // The brand record is fixed after start-up.
  table.add("ScanSubnet", [userAgent = context.brand.slug + "-SubnetScan"](const Json& args) {
    std::string target = argString(args, 0);
    std::int64_t timeoutMs = argInt(args, 1);
    auto probe = lan::httpApplianceProbe(userAgent);
    std::vector<lan::LocalDevice> found;
    try {
      found = lan::scanSubnet(target, timeoutMs, probe);
    } catch (const std::runtime_error& e) {
      throw MethodError(e.what());
    }
    // The page treats null and an empty list alike; null says nothing answered.
    return found.empty() ? Json(nullptr) : lan::toJson(found);
  });
}

}  // namespace lumeno
