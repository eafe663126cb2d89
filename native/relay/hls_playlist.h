#pragma once

#include <string>
#include <string_view>

namespace lumeno::relay {

// The type the bridge answers with: by the file's extension for playlists and segments (the
// engine's player insists on them), else what the upstream said.
std::string hlsContentTypeFor(std::string_view path, std::string_view upstreamType);

// Sends absolute playlist entries back through the bridge: a line that is an absolute http(s)
// URL becomes prefix + "abs?u=" + the escaped URL. Relative entries resolve against the
// playlist's bridge URL already and stay byte for byte.
std::string hlsRewritePlaylist(const std::string& body, std::string_view prefix);

}  // namespace lumeno::relay
