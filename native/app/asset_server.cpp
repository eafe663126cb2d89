/*
 * Answers page requests from files held in memory. The constructor indexes the files by path and
 * puts the content policy into index.html once; serve then turns a URL path into a key, looks it
 * up and picks a type from the suffix. noCacheHTML wraps such a handler and adds headers to what
 * it returns. The map holds views, so the file bytes must outlive the server.
 */
#include "app/asset_server.h"

#include <algorithm>

#include "common/text.h"

namespace lumeno {

// Delivered as a meta element, where browsers ignore directives such as frame-ancestors and
// sandbox, so adding those here would have no effect.
const char* const kPageContentSecurityPolicy =
    "default-src 'self'; "
    "script-src 'self' 'wasm-unsafe-eval'; "
    "style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; "
    "img-src 'self' data: blob: http: https:; "
    "media-src 'self' data: blob: mediastream: http: https:; "
    "connect-src 'self' data: blob: ws: wss: http: https:; "
    "worker-src 'self' blob:; "
    "frame-src 'none'; "
    "object-src 'none'; "
    "base-uri 'none'; "
    "form-action 'none'";

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Works character by character, so the ampersand of an inserted entity is not escaped again.
std::string escapeAttribute(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

bool isNoCachePath(std::string_view urlPath) {
  return urlPath.empty() || urlPath == "/" || endsWith(urlPath, "/") || endsWith(urlPath, ".html");
}

std::string contentTypeFor(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},    {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},      {".json", "application/json"}, {".wasm", "application/wasm"},
      {".woff2", "font/woff2"},  {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".svg", "image/svg+xml"}, {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},   {".gif", "image/gif"},         {".webp", "image/webp"},
      {".ico", "image/x-icon"},  {".mp3", "audio/mpeg"},        {".wav", "audio/wav"},
      {".txt", "text/plain"},    {".map", "application/json"},
  };
  std::string lower = toLowerAscii(path);
  // Each suffix starts with its only dot, so at most one entry can match and their order is free:
  // a.mjs does not end in ".js".
  for (const auto& [suffix, type] : kTypes) {
    if (endsWith(lower, suffix)) return std::string(type);
  }
  return "application/octet-stream";
}

std::string withContentSecurityPolicy(std::string_view html, const std::string& policy) {
  std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escapeAttribute(policy) + "\">";
  std::string lower = toLowerAscii(html);
  auto head = lower.find("<head");
  if (head != std::string::npos) {
    // Offsets found in the lowered copy are used on the original text, which relies on lowering
    // keeping the length.
    auto close = lower.find('>', head);
    if (close != std::string::npos) {
      std::string out(html);
      out.insert(close + 1, meta);
      return out;
    }
  }
  // No <head>: a meta element first in the document still applies to everything after it.
  return meta + std::string(html);
}

AssetServer::AssetServer(const std::vector<AssetFile>& files, std::string contentSecurityPolicy) {
  // emplace keeps the first entry when a path occurs twice.
  for (const auto& file : files) files_.emplace(std::string(file.path), file.bytes);
  if (auto it = files_.find("index.html"); it != files_.end()) {
    index_ = withContentSecurityPolicy(it->second, contentSecurityPolicy);
    // The map entry now points into index_, so index_ must not change after this.
    it->second = index_;
  }
}

AssetResponse AssetServer::serve(const std::string& urlPath) const {
  std::string path = urlPath;
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  // With the leading slashes gone, "/" becomes index.html and "/docs/" becomes docs/index.html.
  if (path.empty() || path.back() == '/') path += "index.html";
  auto it = files_.find(path);
  if (it == files_.end()) return AssetResponse{404, "text/plain", "404 page not found\n", {}};
  return AssetResponse{200, contentTypeFor(path), it->second, {}};
}

AssetHandler noCacheHTML(AssetHandler next) {
  return [next = std::move(next)](const std::string& urlPath) {
    AssetResponse response = next(urlPath);
    if (isNoCachePath(urlPath)) {
      // Added whatever the status, so a 404 for a folder path is marked too.
      response.headers.emplace_back("Cache-Control", "no-store, no-cache, must-revalidate");
      response.headers.emplace_back("Pragma", "no-cache");
      response.headers.emplace_back("Expires", "0");
    }
    return response;
  };
}

}  // namespace lumeno
