#pragma once

#include <string>

namespace lumeno {

// The brand record compiled into the executable; read-only after start-up.
struct Brand {
  std::string brand;
  std::string appName;
  std::string brandName;
  std::string slug;
  std::string binaryName;
  std::string bundleId;
  std::string company;
  std::string userAgent;
  std::string configDirName;
  std::string updateManifestUrl;
  std::string authBackground;
  std::string authText;
  std::string authMutedText;
};

// App name and colours handed over by the page, with defaults filled in by currentBrand().
struct BrowserBrand {
  std::string appName;
  std::string background;
  std::string card;
  std::string text;
  std::string mutedText;
};

}  // namespace lumeno
