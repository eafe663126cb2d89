/*
 * Builds the complete HTML page that closes a browser sign-in. Values from the two brand records
 * enter by two routes: text passes through htmlEscape and colours through isHexColour, so markup
 * or CSS in them cannot change the page. The styles are inline and nothing else is loaded.
 */
#include "net/sign_in_page.h"

#include <cctype>

namespace lumeno::net {

namespace {

// lastResort is returned unchecked, so it has to be a valid colour itself.
std::string colourOr(const std::string& colour, const std::string& fallback,
                     const char* lastResort) {
  if (isHexColour(colour)) return colour;
  if (isHexColour(fallback)) return fallback;
  return lastResort;
}

}  // namespace

bool isHexColour(const std::string& colour) {
  // Four characters fit "#RGB" and seven fit "#RRGGBB". Colour names such as "red" and eight-digit
  // forms with alpha are refused.
  if (colour.size() != 4 && colour.size() != 7) return false;
  if (colour[0] != '#') return false;
  for (std::size_t i = 1; i < colour.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(colour[i]))) return false;
  }
  return true;
}

// Meant to run once on raw text: an entity that is already there is escaped again, so "&lt;"
// becomes "&amp;lt;". Bytes of UTF-8 sequences pass through unchanged.
std::string htmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string signInResultPage(const BrowserBrand& brand, const Brand& record, bool ok,
                             const std::string& message) {
  const std::string appName = brand.appName.empty() ? record.appName : brand.appName;
  const std::string background = colourOr(brand.background, record.authBackground, "#1F254E");
  const std::string card = colourOr(brand.card, "", "#161B43");
  const std::string text = colourOr(brand.text, record.authText, "#FFFFFF");
  const std::string muted = colourOr(brand.mutedText, record.authMutedText, "#B4BDED");
  const std::string name = htmlEscape(appName);
  const std::string heading = ok ? "You're signed in" : "Login failed";
  // name is escaped already and must not be escaped twice; message is still raw. On success
  // message is not used.
  const std::string paragraph =
      ok ? "You can close this tab and return to " + name + "." : htmlEscape(message);
  const char* headingColour = ok ? "#82b54c" : "#e01c1a";

  // Each value inserted from here on is a fixed text, a checked colour or escaped text; a new one
  // needs the same treatment.
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         name +
         "</title>\n<style>\n"
         "html, body { margin: 0; }\n"
         "body { background: " +
         background + "; color: " + text +
         "; font-family: system-ui, -apple-system, \"Segoe UI\", Roboto, \"Helvetica Neue\", "
         "Arial, sans-serif; min-height: 100vh; display: flex; align-items: center; "
         "justify-content: center; }\n"
         ".card { background: " +
         card +
         "; padding: 40px 56px; border-radius: 16px; text-align: center; max-width: 520px; }\n"
         "h1 { font-weight: 600; margin: 0 0 12px; color: " +
         headingColour +
         "; }\n"
         "p { color: " +
         muted +
         "; line-height: 1.5; margin: 0; }\n"
         "</style>\n</head>\n<body>\n<div class=\"card\">\n<h1>" +
         heading + "</h1>\n<p>" + paragraph + "</p>\n</div>\n</body>\n</html>\n";
}

}  // namespace lumeno::net
