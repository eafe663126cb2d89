/*
 * Plain string work on what the bridge sends to players. The content type comes from the path's
 * ending first and from the upstream only as a fallback. A playlist is split at line feeds,
 * absolute entries are swapped, and the lines are joined again; no state outlives a call.
 */
#include "relay/hls_playlist.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/text.h"
#include "common/url_parts.h"

namespace lumeno::relay {

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string hlsContentTypeFor(std::string_view path, std::string_view upstreamType) {
  // The query goes first, so "seg1.ts?token=a" still ends in .ts; without a '?' find gives npos
  // and substr keeps the whole path.
  std::string lower = toLowerAscii(path.substr(0, path.find('?')));
  if (endsWith(lower, ".m3u8")) return "application/vnd.apple.mpegurl";
  if (endsWith(lower, ".ts")) return "video/mp2t";
  if (endsWith(lower, ".mp4") || endsWith(lower, ".m4s")) return "video/mp4";
  if (!upstreamType.empty()) return std::string(upstreamType);
  return "application/octet-stream";
}

std::string hlsRewritePlaylist(const std::string& body, std::string_view prefix) {
  std::vector<std::string> lines;
  bool changed = false;
  std::string_view rest = body;
  while (true) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // Trimming also drops the '\r' of a CRLF file, so a rewritten line ends in a bare '\n' while
    // untouched lines keep theirs.
    std::string trimmed = trimSpace(line);
    if (trimmed.starts_with("http://") || trimmed.starts_with("https://")) {
      lines.push_back(std::string(prefix) + "abs?u=" + queryEscape(trimmed));
      changed = true;
    } else {
      lines.emplace_back(line);
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (!changed) return body;
  std::string out;
  out.reserve(body.size() + lines.size() * prefix.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

}  // namespace lumeno::relay
