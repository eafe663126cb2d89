#pragma once

#include <cstdint>
#include <string>

namespace lumeno {

// One frame of the whole X screen as base64 JPEG, scaled down (never up) to at most maxWidth
// pixels wide; quality is clamped to 1..100. "" when no X display can be opened or read.
std::string x11ScreenFrame(std::int64_t maxWidth, std::int64_t quality);

struct RgbImage {
  int width = 0;
  int height = 0;
  std::string pixels;  // packed RGB, row after row
};

// Box-filter down-scaling to at most maxWidth wide, keeping the aspect ratio.
RgbImage scaleToWidth(const RgbImage& image, int maxWidth);

// Base64 JPEG of an RGB image; "" when encoding fails.
std::string encodeJpegBase64(const RgbImage& image, int quality);

}  // namespace lumeno
