/*
 * Fixes how manifest text becomes an UpdateCheckResult. parseManifest reads the JSON, platformKey
 * names the entry for this installation, and evaluateManifest takes that entry and compares its
 * build with the current one. Bad text and wrongly typed fields both end in a MethodError with the
 * same prefix. The environment comes in as a lookup function, so the process's own variables play
 * no part.
 */
#include "update/update_manifest.h"

#include <gtest/gtest.h>

#include "common/method_table.h"

namespace lumeno::update {
namespace {

TEST(UpdateManifest, BuildAndAvailabilityRules) {
  struct Case {
    const char* what;
    Json platforms;
    std::int64_t current;
    bool available;
    std::int64_t build;
    std::string url;
  };
  const Json entry = {{"url", "https://u/p.zip"}, {"sha256", "ab"}};
  // Works on a copy, so the shared entry stays as it is for the other cases; a key in extra
  // replaces one of the same name.
  auto with = [&](const Json& extra) {
    Json copy = entry;
    copy.update(extra);
    return copy;
  };
  // The manifest's own build is 230 in each case. An entry without a build, or with 0, takes that
  // value; an entry with 225 keeps 225 although it is lower. An update is available only if the
  // resulting build is above the current one and the entry has a URL.
  const Case cases[] = {
      {"entry without build", {{"linux", entry}}, 220, true, 230, "https://u/p.zip"},
      {"entry with its own build",
       {{"linux", with({{"build", 225}})}},
       220,
       true,
       225,
       "https://u/p.zip"},
      // Nothing to install keeps no package: an older build is never offered.
      {"current equals the platform build",
       {{"linux", with({{"build", 225}})}},
       225,
       false,
       225,
       ""},
      {"current newer than the manifest", {{"linux", entry}}, 240, false, 230, ""},
      {"platform build 0 means the manifest's",
       {{"linux", with({{"build", 0}})}},
       220,
       true,
       230,
       "https://u/p.zip"},
      {"only another platform", {{"windows", entry}}, 220, false, 230, ""},
      {"entry without url", {{"linux", {{"sha256", "ab"}}}}, 220, false, 230, ""},
  };
  for (const auto& c : cases) {
    Json manifest = {
        {"version", "2.3.0"}, {"build", 230}, {"notes", "n"}, {"platforms", c.platforms}};
    UpdateCheckResult result = evaluateManifest(manifest, c.current, "linux");
    EXPECT_EQ(result.available, c.available) << c.what;
    EXPECT_EQ(result.build, c.build) << c.what;
    EXPECT_EQ(result.url, c.url) << c.what;
    // The digest goes with the offer: without an available update both URL and digest are empty,
    // while version and build are still reported.
    EXPECT_EQ(result.sha256, c.available ? "ab" : "") << c.what;
    EXPECT_EQ(result.toJson()["version"], "2.3.0") << c.what;
  }
}

// The sandbox decides first: with FLATPAK_ID set, the package-managed flag makes no difference.
TEST(UpdateManifest, PlatformKeyFollowsTheSandboxAndTheInstallation) {
  EnvLookup plain = [](const std::string&) { return std::nullopt; };
  EnvLookup sandbox = [](const std::string& name) -> std::optional<std::string> {
    if (name == "FLATPAK_ID") return "com.example.App";
    return std::nullopt;
  };
  EXPECT_EQ(platformKey(plain, false), "linux");
  EXPECT_EQ(platformKey(plain, true), "linux-deb");
  EXPECT_EQ(platformKey(sandbox, false), "linux-flatpak");
  EXPECT_EQ(platformKey(sandbox, true), "linux-flatpak");
}

TEST(UpdateManifest, MalformedManifestsAreParseFailures) {
  // The first body is not JSON and the second is no object; the rest are well-formed but hold a
  // text, number, list or fraction where another type is needed.
  const char* bodies[] = {
      "not json",
      "[1, 2]",
      R"({"build": "230"})",
      R"({"build": 230, "platforms": {"linux": {"url": 5}}})",
      R"({"build": 230, "platforms": ["linux"]})",
      R"({"build": 230, "platforms": {"linux": {"url": "https://u", "build": 1.5}}})",
  };
  for (const char* body : bodies) {
    try {
      evaluateManifest(parseManifest(body), 220, "linux");
      ADD_FAILURE() << "accepted: " << body;
    } catch (const MethodError& e) {
      // rfind with position 0 can match only at the start, so this is a prefix test; the remaining
      // text is left open.
      EXPECT_EQ(std::string(e.what()).rfind("manifest parse failed: ", 0), 0u) << e.what();
    }
  }
  // Whatever follows the first JSON value is not read.
  EXPECT_EQ(parseManifest(R"({"build": 7} trailing)")["build"], 7);
}

}  // namespace
}  // namespace lumeno::update
