#pragma once

#include <optional>
#include <string_view>

namespace lumeno {

// The page reads a body that waits in a slot (common/body_slots.h) at this path of the app's
// own origin, with XMLHttpRequest as an ArrayBuffer: fetch() cannot use the app's scheme.
inline constexpr std::string_view kBodySlotPath = "/__body/";

// The slot id named by a URL path under kBodySlotPath; nullopt for any other path and for an
// empty or nested id.
std::optional<std::string_view> bodySlotIdOf(std::string_view urlPath);

}  // namespace lumeno
