/*
 * Turns the manifest text into an answer for one platform: parseManifest yields a JSON object, and
 * evaluateManifest reads the shared fields, then the platform's own entry, and decides whether
 * there is an offer. platformKey picks the name under which that entry is looked up. Malformed
 * input ends in a MethodError with a common prefix, while absent or null fields fall back to empty
 * or zero.
 */
#include "update/update_manifest.h"

#include <sstream>

#include "common/method_table.h"

namespace lumeno::update {
namespace {

[[noreturn]] void parseFailed(const std::string& why) {
  throw MethodError("manifest parse failed: " + why);
}

// A missing key and an explicit null both give an empty string; a value of another type throws.
// The where prefix locates the field, as in: platform "linux": "url" is not a string.
std::string stringField(const Json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) parseFailed(where + "\"" + key + "\" is not a string");
  return it->get<std::string>();
}

std::int64_t intField(const Json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return 0;
  // A number written as 12.0 is parsed as floating point and is refused here.
  if (!it->is_number_integer()) parseFailed(where + "\"" + key + "\" is not an integer");
  return it->get<std::int64_t>();
}

}  // namespace

std::string platformKey(const EnvLookup& env, bool manualInstall) {
  if (!envValue(env, "FLATPAK_ID").empty()) return kFlatpakPlatform;
  return manualInstall ? kDebPlatform : kPortablePlatform;
}

Json UpdateCheckResult::toJson() const {
  return Json{{"available", available}, {"version", version}, {"build", build},
              {"notes", notes},         {"url", url},         {"sha256", sha256}};
}

Json parseManifest(const std::string& body) {
  // Like a stream decoder, read one JSON value and ignore whatever follows it.
  std::istringstream in(body);
  Json manifest;
  try {
    in >> manifest;
  } catch (const Json::exception& e) {
    parseFailed(e.what());
  }
  if (!manifest.is_object()) parseFailed("the manifest is not a JSON object");
  return manifest;
}

UpdateCheckResult evaluateManifest(const Json& manifest, std::int64_t currentBuild,
                                   const std::string& platform) {
  UpdateCheckResult result;
  result.version = stringField(manifest, "version", "");
  result.manifestBuild = intField(manifest, "build", "");
  result.notes = stringField(manifest, "notes", "");
  result.build = result.manifestBuild;

  bool hasEntry = false;
  auto platforms = manifest.find("platforms");
  if (platforms != manifest.end() && !platforms->is_null()) {
    if (!platforms->is_object()) parseFailed("\"platforms\" is not an object");
    auto entry = platforms->find(platform);
    if (entry != platforms->end() && !entry->is_null()) {
      if (!entry->is_object()) parseFailed("platform \"" + platform + "\" is not an object");
      std::string where = "platform \"" + platform + "\": ";
      hasEntry = true;
      result.url = stringField(*entry, "url", where);
      result.sha256 = stringField(*entry, "sha256", where);
      result.platformBuild = intField(*entry, "build", where);
      // A positive platform build overrides the shared one in either direction: with manifest
      // build 120 and platform build 118, a client at 119 gets no offer, since 119 < 118 is false.
      if (result.platformBuild > 0) result.build = result.platformBuild;
    }
  }
  result.available = hasEntry && !result.url.empty() && currentBuild < result.build;
  if (!result.available) {
    result.url.clear();
    result.sha256.clear();
  }
  return result;
}

}  // namespace lumeno::update
