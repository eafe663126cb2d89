/*
 * Implements calls that need no service object: decryption, environment values, device identity
 * and session type, plus the branding shown on the sign-in page. The colour check and the
 * decryption share the hex digit helper. Environment values come through the lookup passed in,
 * while machineHostName asks the system. BrandingState is the shared state here: its mutex lets
 * one thread set the page's values while another reads them.
 */
#include "app/core_methods.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/window_state.h"
#include "common/strfmt.h"

namespace lumeno {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes hexadecimal in either case; the error names the first bad byte like the usual decoders.
std::optional<std::string> hexDecode(const std::string& text, std::string& error) {
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = hexDigit(text[i]);
    int lo = hexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) {
      // The high digit is looked at first, so "xz" names x.
      char bad = hi < 0 ? text[i] : text[i + 1];
      error = strfmt("invalid hex byte %s", quoted(std::string(1, bad)).c_str());
      return std::nullopt;
    }
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  // Reached only when the full pairs before it were good: "abc" is an odd length, while "abg" is
  // reported for its g.
  if (text.size() % 2 != 0) {
    if (hexDigit(text.back()) < 0) {
      error = strfmt("invalid hex byte %s", quoted(std::string(1, text.back())).c_str());
    } else {
      error = "odd length hex string";
    }
    return std::nullopt;
  }
  return out;
}

std::string brandOr(const std::string& value, const std::string& fallback) {
  return value.empty() ? fallback : value;
}

}  // namespace

bool isHexColour(const std::string& text) {
  // The length test also guarantees that text[0] exists; forms with alpha, five or nine characters
  // long, are refused.
  if (text.size() != 4 && text.size() != 7) return false;
  if (text[0] != '#') return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (hexDigit(text[i]) < 0) return false;
  }
  return true;
}

void BrandingState::set(BrowserBrand brand) {
  std::lock_guard lock(mu_);
  brand_ = std::move(brand);
}

BrowserBrand BrandingState::current() const {
  BrowserBrand out;
  {
    // Only the copy is made under the lock; the record is not written here, so the defaults can be
    // filled in afterwards.
    std::lock_guard lock(mu_);
    out = brand_;
  }
  // Colours end up in a style sheet: anything but a plain hex colour falls back to the default.
  auto colour = [](const std::string& value, const std::string& fallback) {
    return isHexColour(value) ? value : fallback;
  };
  if (out.appName.empty()) out.appName = record_.appName;
  out.background = colour(out.background, brandOr(record_.authBackground, "#1F254E"));
  out.card = colour(out.card, "#161B43");
  out.text = colour(out.text, brandOr(record_.authText, "#FFFFFF"));
  out.mutedText = colour(out.mutedText, brandOr(record_.authMutedText, "#B4BDED"));
  return out;
}

// Checks run in a fixed order, hex first, then key size, IV length and ciphertext length, so input
// with several problems reports the first. The IV ends at the first colon.
std::string aesCbcDecrypt(const std::string& data, const std::string& key) {
  auto colon = data.find(':');
  if (colon == std::string::npos) throw MethodError("invalid data format");
  std::string error;
  auto iv = hexDecode(data.substr(0, colon), error);
  if (!iv) throw MethodError("failed to decode iv: " + error);
  auto ciphertext = hexDecode(data.substr(colon + 1), error);
  if (!ciphertext) throw MethodError("failed to decode encrypted data: " + error);

  const EVP_CIPHER* cipher = nullptr;
  switch (key.size()) {
    case 16:
      cipher = EVP_aes_128_cbc();
      break;
    case 24:
      cipher = EVP_aes_192_cbc();
      break;
    case 32:
      cipher = EVP_aes_256_cbc();
      break;
    default:
      throw MethodError(strfmt("invalid AES key size %zu", key.size()));
  }
  if (iv->size() != 16) throw MethodError(strfmt("bad iv length %zu", iv->size()));
  // CBC works on whole 16-byte blocks, and OpenSSL takes the length as an int, hence the upper
  // bound. Requiring at least one block also means plain is not empty when back() is read below.
  if (ciphertext->size() < 16 || ciphertext->size() % 16 != 0 || ciphertext->size() > INT_MAX) {
    throw MethodError(strfmt("bad ciphertext length %zu", ciphertext->size()));
  }

  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  // One block of slack, the room EVP_DecryptUpdate may need beyond its input length.
  std::vector<unsigned char> buffer(ciphertext->size() + 16);
  int written = 0;
  int finalWritten = 0;
  // OpenSSL's own padding check is switched off, since it would fail the whole call on data that
  // the code below returns unstripped.
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), cipher, nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(iv->data())) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_DecryptUpdate(ctx.get(), buffer.data(), &written,
                        reinterpret_cast<const unsigned char*>(ciphertext->data()),
                        static_cast<int>(ciphertext->size())) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), buffer.data() + written, &finalWritten) != 1) {
    throw MethodError("decryption failed");
  }
  std::string plain(buffer.begin(), buffer.begin() + written + finalWritten);
  OPENSSL_cleanse(buffer.data(), buffer.size());

  // Padding is stripped only when well formed; anything else comes back whole.
  std::size_t pad = static_cast<unsigned char>(plain.back());
  // Sixteen bytes ending in three bytes of value 3 come back as thirteen. A last byte of 0 strips
  // nothing, and text that is padding throughout stays whole.
  if (pad <= 16 && pad < plain.size()) {
    bool wellFormed = true;
    for (std::size_t i = plain.size() - pad; i < plain.size(); ++i) {
      if (static_cast<unsigned char>(plain[i]) != pad) wellFormed = false;
    }
    if (wellFormed) plain.resize(plain.size() - pad);
  }
  return plain;
}

std::map<std::string, std::string> getEnv(const EnvLookup& env) {
  static const std::pair<const char*, const char*> kKeys[] = {
      {"URL", "LUMENO_URL"},
      {"URL_WSS", "LUMENO_URL_WSS"},
      {"URL_WSS_DEVICE_PATH", "LUMENO_URL_WSS_DEVICE_PATH"},
      {"KEYCLOAK_URL", "LUMENO_KEYCLOAK_URL"},
      {"KEYCLOAK_REALM", "LUMENO_KEYCLOAK_REALM"},
      {"KEYCLOAK_CLIENT_ID", "LUMENO_KEYCLOAK_CLIENT_ID"},
      {"KEYCLOAK_CLIENT_SECRET", "LUMENO_KEYCLOAK_CLIENT_SECRET"},
  };
  std::map<std::string, std::string> out;
  for (const auto& [key, variable] : kKeys) {
    // An empty variable counts as unset, so the page finds no key for it.
    if (auto value = env(variable); value && !value->empty()) out.emplace(key, *value);
  }
  return out;
}

std::map<std::string, std::string> deviceInfo(const std::string& hostName,
                                              const std::string& platform) {
  // An empty name from machineHostName ends up here: with platform "linux" the id becomes
  // desktop-linux.
  std::string host = hostName.empty() ? "desktop" : hostName;
  return {{"device_type", "3"}, {"device_id", host + "-" + platform}, {"device_name", host}};
}

std::string machineHostName() {
  // Zero-filled and one byte longer than the limit passed, so a name copied without a terminator
  // still ends.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string linuxSessionType(const EnvLookup& env) {
  auto type = env("XDG_SESSION_TYPE");
  // A declared type is final: "wayland" gives an empty answer even when DISPLAY is set for
  // XWayland.
  if (type && !type->empty()) return *type == "x11" ? "x11" : "";
  // No session manager told us (a bare X server such as Xvfb): an X display without a
  // Wayland one is an X11 session.
  auto display = env("DISPLAY");
  auto wayland = env("WAYLAND_DISPLAY");
  if (display && !display->empty() && !(wayland && !wayland->empty())) return "x11";
  return "";
}

}  // namespace lumeno
