#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/asset_handler.h"

namespace lumeno {

struct AssetFile {
  std::string_view path;  // relative to the site root, e.g. "index.html", "assets/index-3f2a.js"
  std::string_view bytes;
};

// The embedded front end served from memory with the site root at "/".
class AssetServer {
 public:
  // index.html gets the page's Content-Security-Policy as a meta element, since the
  // engine's custom-scheme replies carry no headers.
  AssetServer(const std::vector<AssetFile>& files, std::string contentSecurityPolicy);
  AssetResponse serve(const std::string& urlPath) const;

 private:
  std::map<std::string, std::string_view, std::less<>> files_;
  std::string index_;
};

// Wraps a handler: HTML documents and folder paths get headers that forbid caching, so a new
// build's index.html (naming new hashed assets) is always fetched; hashed assets pass as they are.
AssetHandler noCacheHTML(AssetHandler next);

// Whether noCacheHTML marks this URL path.
bool isNoCachePath(std::string_view urlPath);

std::string contentTypeFor(std::string_view path);

// Inserts <meta http-equiv="Content-Security-Policy"> right after the <head> tag.
std::string withContentSecurityPolicy(std::string_view html, const std::string& policy);

// What the page may load and talk to: its own origin, ws/wss and http(s) to appliances and the
// cloud, blob:/data: media, WebAssembly.
extern const char* const kPageContentSecurityPolicy;

}  // namespace lumeno
