/*
 * Cuts the slot id out of a URL path as a view into the caller's text, which must outlive it.
 */
#include "shell/body_route.h"

namespace lumeno {

std::optional<std::string_view> bodySlotIdOf(std::string_view urlPath) {
  if (urlPath.substr(0, kBodySlotPath.size()) != kBodySlotPath) return std::nullopt;
  std::string_view id = urlPath.substr(kBodySlotPath.size());
  if (id.empty() || id.find('/') != std::string_view::npos) return std::nullopt;
  return id;
}

}  // namespace lumeno
