/*
 * Checks the decoding of the JSON brand record, first on the embedded one and then on small
 * literals. Fields left out stay empty unless the record can't do without them, and a refusal
 * arrives as an exception whose text errorOf turns into a comparable string.
 */
#include "app/brand_record.h"

#include <gtest/gtest.h>

namespace lumeno {
namespace {

// Gives "" when decoding succeeds. Exceptions of other types pass through and fail the test.
std::string errorOf(std::string_view bytes) {
  try {
    decodeBrandRecord(bytes);
  } catch (const BrandRecordError& error) {
    return error.what();
  }
  return "";
}

TEST(BrandRecord, TheEmbeddedRecordDecodes) {
  Brand brand = decodeBrandRecord(embeddedBrandRecord());
  EXPECT_EQ(brand.appName, "Sentrova Lumeno");
  EXPECT_EQ(brand.configDirName, "SentrovaDesktop2");
  EXPECT_EQ(brand.userAgent, "sentrova-desktop CFNetwork/1568.200.51 Darwin/25.2.0");
  EXPECT_EQ(brand.slug, "SentrovaLumeno");
  EXPECT_EQ(brand.authMutedText, "#D8DDF0");
  EXPECT_EQ(brand.updateManifestUrl.rfind("https://", 0), 0u);
  EXPECT_NE(brand.updateManifestUrl.find("/sentrova-lumeno/latest.json"), std::string::npos);
}

TEST(BrandRecord, UnknownKeysAreIgnoredAndMissingOnesStayEmpty) {
  // A slug of the wrong type (7) is treated like a missing one, not as an error.
  Brand brand = decodeBrandRecord(
      R"({"appName":"A","configDirName":"C","userAgent":"U","colour":"#fff","slug":7,"extra":{"x":1}})");
  EXPECT_EQ(brand.appName, "A");
  EXPECT_EQ(brand.configDirName, "C");
  EXPECT_EQ(brand.userAgent, "U");
  EXPECT_EQ(brand.slug, "");
  EXPECT_EQ(brand.brandName, "");
}

TEST(BrandRecord, FatalTexts) {
  const std::string incomplete = "brand.generated.json is incomplete (re-run ./brand.sh)";
  EXPECT_EQ(errorOf(R"({"appName":"A","configDirName":"C"})"), incomplete);
  EXPECT_EQ(errorOf(R"({"appName":"","configDirName":"C","userAgent":"U"})"), incomplete);
  EXPECT_EQ(errorOf(R"({"appName":"A","userAgent":"U"})"), incomplete);
  // Valid JSON that is not an object counts as incomplete, whereas empty input below is a syntax
  // error.
  EXPECT_EQ(errorOf("[]"), incomplete);
  const std::string prefix = "brand.generated.json is not valid JSON (re-run ./brand.sh): ";
  for (std::string_view bad : {"{", "", "{\"appName\": }", "not json"}) {
    std::string error = errorOf(bad);
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << bad << " -> " << error;
    EXPECT_GT(error.size(), prefix.size()) << "the decoder's error must follow";
  }
}

}  // namespace
}  // namespace lumeno
