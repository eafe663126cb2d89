#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumeno {

// One answer of the page's own scheme. `body` points into memory that outlives the answer
// (the embedded front end), so serving a file copies nothing.
struct AssetResponse {
  int status = 200;
  std::string contentType;
  std::string_view body;
  std::vector<std::pair<std::string, std::string>> headers;
};

using AssetHandler = std::function<AssetResponse(const std::string& urlPath)>;

}  // namespace lumeno
