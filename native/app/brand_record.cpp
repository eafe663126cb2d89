/*
 * Turns the brand JSON into a Brand through a table that pairs each key with the member it fills,
 * and refuses a record the application cannot run with.
 */
#include "app/brand_record.h"

#include <string>
#include <utility>

#include "common/json.h"

namespace lumeno {

Brand decodeBrandRecord(std::string_view bytes) {
  Json doc;
  try {
    doc = Json::parse(bytes);
  } catch (const Json::parse_error& error) {
    throw BrandRecordError(
        std::string("brand.generated.json is not valid JSON (re-run ./brand.sh): ") + error.what());
  }
  Brand brand;
  if (doc.is_object()) {
    const std::pair<const char*, std::string Brand::*> fields[] = {
        {"brand", &Brand::brand},
        {"appName", &Brand::appName},
        {"brandName", &Brand::brandName},
        {"slug", &Brand::slug},
        {"binaryName", &Brand::binaryName},
        {"bundleId", &Brand::bundleId},
        {"company", &Brand::company},
        {"userAgent", &Brand::userAgent},
        {"configDirName", &Brand::configDirName},
        {"updateManifestUrl", &Brand::updateManifestUrl},
        {"authBackground", &Brand::authBackground},
        {"authText", &Brand::authText},
        {"authMutedText", &Brand::authMutedText},
    };
    for (const auto& [key, field] : fields) {
      auto it = doc.find(key);
      // A value of another type is treated like a missing key: a numeric slug leaves the field
      // empty instead of throwing.
      if (it != doc.end() && it->is_string()) brand.*field = it->get<std::string>();
    }
  }
  // Also catches valid JSON that is no object, such as [], since no field was filled from it.
  if (brand.appName.empty() || brand.configDirName.empty() || brand.userAgent.empty()) {
    throw BrandRecordError("brand.generated.json is incomplete (re-run ./brand.sh)");
  }
  return brand;
}

}  // namespace lumeno
