#include "app/x11_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "common/base64.h"

namespace lumeno {

namespace {

int channelShift(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1UL) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

int channelBits(unsigned long mask) {
  mask >>= channelShift(mask);
  int bits = 0;
  while ((mask & 1UL) != 0) {
    mask >>= 1;
    ++bits;
  }
  return bits;
}

unsigned char channelValue(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  unsigned long value = (pixel & mask) >> channelShift(mask);
  int bits = channelBits(mask);
  unsigned long max = (1UL << bits) - 1;
  return static_cast<unsigned char>(value * 255 / max);
}

int ignoreXError(Display*, XErrorEvent*) { return 0; }

std::optional<RgbImage> grabRootWindow() {
  // Xlib's default error handler ends the process; a failed grab must only yield no frame.
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(ignoreXError);
  });
  std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (!display) return std::nullopt;
  Window root = DefaultRootWindow(display.get());
  XWindowAttributes attrs{};
  if (XGetWindowAttributes(display.get(), root, &attrs) == 0 || attrs.width <= 0 ||
      attrs.height <= 0) {
    return std::nullopt;
  }
  struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
  };
  std::unique_ptr<XImage, ImageDeleter> image(
      XGetImage(display.get(), root, 0, 0, static_cast<unsigned>(attrs.width),
                static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap));
  if (!image) return std::nullopt;
  RgbImage out;
  out.width = image->width;
  out.height = image->height;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  std::size_t at = 0;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      unsigned long pixel = XGetPixel(image.get(), x, y);
      out.pixels[at++] = static_cast<char>(channelValue(pixel, image->red_mask));
      out.pixels[at++] = static_cast<char>(channelValue(pixel, image->green_mask));
      out.pixels[at++] = static_cast<char>(channelValue(pixel, image->blue_mask));
    }
  }
  return out;
}

}  // namespace

RgbImage scaleToWidth(const RgbImage& image, int maxWidth) {
  if (maxWidth <= 0 || image.width <= maxWidth) return image;
  RgbImage out;
  out.width = maxWidth;
  out.height =
      std::max(1, static_cast<int>(static_cast<long long>(image.height) * maxWidth / image.width));
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  for (int oy = 0; oy < out.height; ++oy) {
    int y0 = static_cast<int>(static_cast<long long>(oy) * image.height / out.height);
    int y1 = std::max(y0 + 1,
                      static_cast<int>(static_cast<long long>(oy + 1) * image.height / out.height));
    for (int ox = 0; ox < out.width; ++ox) {
      int x0 = static_cast<int>(static_cast<long long>(ox) * image.width / out.width);
      int x1 = std::max(x0 + 1,
                        static_cast<int>(static_cast<long long>(ox + 1) * image.width / out.width));
      for (int c = 0; c < 3; ++c) {
        unsigned long sum = 0;
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x) {
            sum += static_cast<unsigned char>(
                image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3 + c]);
          }
        }
        unsigned long count = static_cast<unsigned long>(y1 - y0) * (x1 - x0);
        out.pixels[(static_cast<std::size_t>(oy) * out.width + ox) * 3 + c] =
            static_cast<char>(sum / count);
      }
    }
  }
  return out;
}

std::string encodeJpegBase64(const RgbImage& image, int quality) {
  if (image.width <= 0 || image.height <= 0) return "";
  std::unique_ptr<void, decltype(&tjDestroy)> handle(tjInitCompress(), &tjDestroy);
  if (!handle) return "";
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(handle.get(), reinterpret_cast<const unsigned char*>(image.pixels.data()),
                       image.width, 0, image.height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                       std::clamp(quality, 1, 100), TJFLAG_FASTDCT);
  std::string out;
  if (rc == 0) out = base64Encode(std::string_view(reinterpret_cast<const char*>(jpeg), size));
  tjFree(jpeg);
  return out;
}

std::string x11ScreenFrame(std::int64_t maxWidth, std::int64_t quality) {
  auto frame = grabRootWindow();
  if (!frame) return "";
  int width = static_cast<int>(std::clamp<std::int64_t>(maxWidth, 0, 1 << 16));
  return encodeJpegBase64(scaleToWidth(*frame, width),
                          static_cast<int>(std::clamp<std::int64_t>(quality, 1, 100)));
}

}  // namespace lumeno
