#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "common/brand.h"
#include "common/env.h"
#include "common/method_table.h"

namespace lumeno {

// The app name and colours the page last handed over; read by the sign-in result page.
class BrandingState {
 public:
  explicit BrandingState(const Brand& record) : record_(record) {}
  void set(BrowserBrand brand);
  // The page's values with every empty or malformed field replaced by the defaults.
  BrowserBrand current() const;

 private:
  const Brand& record_;
  mutable std::mutex mu_;
  BrowserBrand brand_;
};

// "#RGB" or "#RRGGBB".
bool isHexColour(const std::string& text);

// Decrypts "<iv hex>:<ciphertext hex>" with AES-CBC keyed by the bytes of `key`. Throws
// MethodError with the page-facing text on malformed input.
std::string aesCbcDecrypt(const std::string& data, const std::string& key);

// The LUMENO_* service addresses that are set and non-empty, under their short keys.
std::map<std::string, std::string> getEnv(const EnvLookup& env);

// {"device_type":"3","device_id":"<host>-<platform>","device_name":"<host>"}; host "desktop"
// when the host name cannot be read.
std::map<std::string, std::string> deviceInfo(const std::string& hostName,
                                              const std::string& platform);
std::string machineHostName();

// "x11" when the session is an X11 one (or only an X display is known), else "".
std::string linuxSessionType(const EnvLookup& env);

}  // namespace lumeno
