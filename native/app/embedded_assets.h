#pragma once

#include <string_view>
#include <vector>

#include "app/asset_server.h"

namespace lumeno {

// The built front end, linked into the executable at build time.
std::vector<AssetFile> embeddedAssets();

// A digest of every embedded file; changes with each front-end build.
std::string_view embeddedAssetsBuildId();

}  // namespace lumeno
