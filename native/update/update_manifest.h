#pragma once

#include <cstdint>
#include <string>

#include "common/json.h"
#include "diag/downloads_dir.h"

namespace lumeno::update {

inline constexpr const char* kPortablePlatform = "linux";
inline constexpr const char* kFlatpakPlatform = "linux-flatpak";
inline constexpr const char* kDebPlatform = "linux-deb";

// "linux-flatpak" inside a Flatpak sandbox; else "linux-deb" (the Debian package, installed by
// hand) when the program cannot replace itself, "linux" (the portable zip) when it can.
std::string platformKey(const EnvLookup& env, bool manualInstall);

struct UpdateCheckResult {
  bool available = false;
  std::string version;
  std::int64_t build = 0;  // the platform's build when it names one, else the manifest's
  std::string notes;
  std::string url;
  std::string sha256;
  std::int64_t platformBuild = 0;  // as the platform entry states it, 0 when absent
  std::int64_t manifestBuild = 0;

  Json toJson() const;
};

// Parses the manifest text; throws MethodError "manifest parse failed: …".
Json parseManifest(const std::string& body);

// What the manifest offers this platform to a client at `currentBuild`; url and sha256 stay
// empty unless the offer is newer than `currentBuild`. Throws MethodError
// "manifest parse failed: …" when a field has the wrong type.
UpdateCheckResult evaluateManifest(const Json& manifest, std::int64_t currentBuild,
                                   const std::string& platform);

}  // namespace lumeno::update
