#include "app/x11_capture.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <memory>

#include "common/base64.h"

namespace lumeno {
namespace {

RgbImage solid(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  RgbImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i) {
    image.pixels.push_back(static_cast<char>(r));
    image.pixels.push_back(static_cast<char>(g));
    image.pixels.push_back(static_cast<char>(b));
  }
  return image;
}

TEST(ScaleToWidth, ShrinksKeepingTheAspectAndAveragesPixels) {
  RgbImage stripes{4, 2, {}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      unsigned char v = x % 2 == 0 ? 0 : 200;
      stripes.pixels.append(3, static_cast<char>(v));
    }
  }
  RgbImage half = scaleToWidth(stripes, 2);
  EXPECT_EQ(half.width, 2);
  EXPECT_EQ(half.height, 1);
  ASSERT_EQ(half.pixels.size(), 6u);
  for (char c : half.pixels) EXPECT_EQ(static_cast<unsigned char>(c), 100);

  RgbImage wide = solid(1920, 1080, 1, 2, 3);
  RgbImage small = scaleToWidth(wide, 640);
  EXPECT_EQ(small.width, 640);
  EXPECT_EQ(small.height, 360);
  EXPECT_EQ(scaleToWidth(wide, 4000).width, 1920) << "never scaled up";
}

TEST(EncodeJpeg, ProducesADecodableFrameOfTheScaledSize) {
  std::string b64 = encodeJpegBase64(scaleToWidth(solid(320, 200, 0x1F, 0x25, 0x4E), 160), 60);
  auto jpeg = base64Decode(b64);
  ASSERT_TRUE(jpeg);
  std::unique_ptr<void, decltype(&tjDestroy)> handle(tjInitDecompress(), &tjDestroy);
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  ASSERT_EQ(tjDecompressHeader3(handle.get(), reinterpret_cast<const unsigned char*>(jpeg->data()),
                                jpeg->size(), &width, &height, &subsamp, &colorspace),
            0);
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 100);
  EXPECT_EQ(encodeJpegBase64(RgbImage{}, 60), "");
}

}  // namespace
}  // namespace lumeno
