/*
 * Checks the methods that need neither network nor window: decryption, environment and device
 * details, session type and branding. Outside facts come in as arguments, the environment through
 * a lookup function built by envOf, so the process's own variables play no part. Decryption is
 * driven by two tables, one of accepted inputs and one of refusals with their exact messages. The
 * branding tests set values on a BrandingState and read back what it resolves them to.
 */
#include "app/core_methods.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "app/window_state.h"

namespace lumeno {
namespace {

// Turns pairs of hex digits into raw bytes, for keys and plaintexts that can't be typed as text.
// It expects an even number of digits.
std::string unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Used as 32 raw characters, which makes an AES-256 key; it is not decoded from hex into 16 bytes.
const std::string kKey32 = "0123456789abcdef0123456789abcdef";
// Hex text, unlike the key: 32 digits decode to the 16 bytes that CBC needs.
const std::string kIv = "000102030405060708090a0b0c0d0e0f";

// The data is the hex IV, a colon and the hex ciphertext, in one string.
struct DecryptCase {
  const char* name;
  std::string data;
  std::string key;
  std::string plaintext;
};

TEST(AesCbcDecrypt, DecryptsAndStripsOnlyWellFormedPadding) {
  // Padding is stripped only if the last byte n is 1 to 16 and the last n bytes all equal n.
  // "abcdefghijklm" is 13 bytes, so 03 03 03 fills the block and goes, while 01 02 03 ends in 3
  // but doesn't repeat it and stays. A block of sixteen 16s goes when data precedes it, but stays
  // when it is the whole plaintext. The case ending in a zero byte passes its length, since a
  // plain literal would stop at the NUL.
  const DecryptCase cases[] = {
      {"standard padding of a full block",
       kIv + ":cc1a5c38a7137fa8d4424f4d7cf6b05ee124eafece4cd826d7d894171cab2be2", kKey32,
       "turn-user:s3cr3t"},
      {"03 03 03 is stripped", kIv + ":15bf87a7f3e68c77c6d0b96ad4b1f144", kKey32, "abcdefghijklm"},
      {"01 02 03 is kept", kIv + ":f246e5ce2b086f6be1186cde9e6eecdd", kKey32,
       "abcdefghijklm\x01\x02\x03"},
      {"sixteen bytes of 16 are kept", kIv + ":6fb19f49daea9d1d5c326cb87b67dce8", kKey32,
       std::string(16, '\x10')},
      {"a last byte of 0 drops nothing", kIv + ":7a3116b65aaecdda3050bc7ddab10d03", kKey32,
       std::string("abcdefghijklmno\0", 16)},
      {"a last byte above 16 is kept", kIv + ":a7b6b934a2ee4413fb87e1eb039ddceb", kKey32,
       "abcdefghijklmno\x11"},
      {"upper-case hex", "000102030405060708090A0B0C0D0E0F:15BF87A7F3E68C77C6D0B96AD4B1F144",
       kKey32, "abcdefghijklm"},
      {"AES-128 key", kIv + ":498d97d51ffe878650e3f2a1780e86b2", "sixteen byte key", "hi"},
      {"AES-192 key", kIv + ":b83bd850bcb47c51ec1b97bd4dd3aaa8", "twenty-four byte key 24!", "hi"},
      // NIST SP 800-38A, F.2.2 CBC-AES128.Decrypt, first block.
      {"published vector", kIv + ":7649abac8119b246cee98e9b12e9197d",
       unhex("2b7e151628aed2a6abf7158809cf4f3c"), unhex("6bc1bee22e409f96e93d7e117393172a")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(aesCbcDecrypt(c.data, c.key), c.plaintext) << c.name;
  }
}

struct RejectCase {
  const char* name;
  std::string data;
  std::string key;
  std::string message;
};

// The texts are compared in full because callers receive them as they are. The 20-byte key comes
// with a 2-byte IV, so that case also fixes which of the two errors is reported first. Ciphertext
// must be a non-empty multiple of 16 bytes: 80 hex digits make 40 bytes, which is refused, and so
// is 0.
TEST(AesCbcDecrypt, RejectsMalformedInputWithThePageText) {
  const std::string block = "15bf87a7f3e68c77c6d0b96ad4b1f144";
  const RejectCase cases[] = {
      {"no colon", kIv + block, kKey32, "invalid data format"},
      {"iv not hex", "zz0102030405060708090a0b0c0d0e0f:" + block, kKey32,
       "failed to decode iv: invalid hex byte \"z\""},
      {"iv of odd length", "0001020:" + block, kKey32,
       "failed to decode iv: odd length hex string"},
      {"ciphertext not hex", kIv + ":" + block.substr(0, 30) + "gg", kKey32,
       "failed to decode encrypted data: invalid hex byte \"g\""},
      {"key of 20 bytes is refused before the iv length", "0001:" + block, "twenty characters!!!",
       "invalid AES key size 20"},
      {"15-byte iv", "000102030405060708090a0b0c0d0e:" + block, kKey32, "bad iv length 15"},
      {"40-byte ciphertext", kIv + ":" + std::string(80, 'a'), kKey32, "bad ciphertext length 40"},
      {"empty ciphertext", kIv + ":", kKey32, "bad ciphertext length 0"},
  };
  for (const auto& c : cases) {
    try {
      aesCbcDecrypt(c.data, c.key);
      // Reached only when nothing was thrown; without it an accepted bad input would pass
      // unnoticed. The loop goes on to the remaining cases.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const MethodError& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.name;
    }
  }
}

// The returned function owns the map, moved into its capture, so it can outlive the argument. An
// unset name gives nullopt and a variable set to nothing gives "", which lets the tests tell the
// two apart.
EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(GetEnv, ReturnsOnlyTheVariablesThatAreSetAndNonEmpty) {
  EXPECT_TRUE(getEnv(envOf({})).empty());
  // Names are returned without the LUMENO_ prefix. The bare URL is not picked up as a stand-alone
  // source, and the empty LUMENO_URL is left out rather than returned as "".
  EXPECT_EQ(getEnv(envOf({{"LUMENO_KEYCLOAK_REALM", "lumeno"}, {"LUMENO_URL", ""}, {"URL", "x"}})),
            (std::map<std::string, std::string>{{"KEYCLOAK_REALM", "lumeno"}}));
  auto all = getEnv(envOf({{"LUMENO_URL", "https://a"},
                           {"LUMENO_URL_WSS", "wss://b"},
                           {"LUMENO_URL_WSS_DEVICE_PATH", "/dev"},
                           {"LUMENO_KEYCLOAK_URL", "https://id"},
                           {"LUMENO_KEYCLOAK_REALM", "r"},
                           {"LUMENO_KEYCLOAK_CLIENT_ID", "c"},
                           {"LUMENO_KEYCLOAK_CLIENT_SECRET", "s"}}));
  EXPECT_EQ(all, (std::map<std::string, std::string>{{"URL", "https://a"},
                                                     {"URL_WSS", "wss://b"},
                                                     {"URL_WSS_DEVICE_PATH", "/dev"},
                                                     {"KEYCLOAK_URL", "https://id"},
                                                     {"KEYCLOAK_REALM", "r"},
                                                     {"KEYCLOAK_CLIENT_ID", "c"},
                                                     {"KEYCLOAK_CLIENT_SECRET", "s"}}));
}

TEST(DeviceInfo, UsesHostAndPlatformWithDesktopFallback) {
  // The id is the host name and the platform joined by a hyphen. An empty host name becomes
  // "desktop" in both the id and the name.
  EXPECT_EQ(
      deviceInfo("nvr-desk", "linux"),
      (std::map<std::string, std::string>{
          {"device_type", "3"}, {"device_id", "nvr-desk-linux"}, {"device_name", "nvr-desk"}}));
  EXPECT_EQ(deviceInfo("", "linux").at("device_id"), "desktop-linux");
  EXPECT_EQ(deviceInfo("", "linux").at("device_name"), "desktop");
}

TEST(LinuxSessionType, FollowsTheSessionKind) {
  // A set XDG_SESSION_TYPE decides: a Wayland session gives "" even though DISPLAY is there too,
  // as it is when XWayland runs. Only without that variable do the displays count, and then
  // DISPLAY means x11 just when WAYLAND_DISPLAY is absent.
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  } cases[] = {
      {{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, "x11"},
      {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, ""},
      {{{"XDG_SESSION_TYPE", "tty"}}, ""},
      {{{"DISPLAY", ":99"}}, "x11"},
      {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(linuxSessionType(envOf(c.env)), c.want);
}

// Sets no card colour, so the tests can see a built-in default next to values taken from the
// record.
Brand recordWithColours() {
  Brand brand;
  brand.appName = "Sentrova Lumeno";
  brand.authBackground = "#1E2557";
  brand.authText = "#FFFFFF";
  brand.authMutedText = "#D8DDF0";
  return brand;
}

// Each colour is resolved separately: here the card comes from the built-in value while its
// neighbours come from the record. With a bare record all four are built in.
TEST(CurrentBrand, DefaultsComeFromTheRecordThenBuiltIns) {
  Brand record = recordWithColours();
  BrandingState state(record);
  BrowserBrand fromRecord = state.current();
  EXPECT_EQ(fromRecord.appName, "Sentrova Lumeno");
  EXPECT_EQ(fromRecord.background, "#1E2557");
  EXPECT_EQ(fromRecord.card, "#161B43");
  EXPECT_EQ(fromRecord.text, "#FFFFFF");
  EXPECT_EQ(fromRecord.mutedText, "#D8DDF0");

  Brand bare;
  BrandingState bareState(bare);
  BrowserBrand builtIn = bareState.current();
  EXPECT_EQ(builtIn.background, "#1F254E");
  EXPECT_EQ(builtIn.card, "#161B43");
  EXPECT_EQ(builtIn.text, "#FFFFFF");
  EXPECT_EQ(builtIn.mutedText, "#B4BDED");
}

TEST(CurrentBrand, PageValuesWinAndEmptyOnesRestoreTheDefaults) {
  Brand record = recordWithColours();
  BrandingState state(record);
  // The order is name, background, card, text, muted text. Hex colours of three or six digits are
  // accepted in either case and returned as they were written.
  state.set({"Partner View", "#000", "#111111", "#abc", "#DEF"});
  BrowserBrand set = state.current();
  EXPECT_EQ(set.appName, "Partner View");
  EXPECT_EQ(set.background, "#000");
  EXPECT_EQ(set.card, "#111111");
  EXPECT_EQ(set.text, "#abc");
  EXPECT_EQ(set.mutedText, "#DEF");

  // An empty value clears the earlier one, so the record's value shows again instead of "Partner
  // View" or "#000".
  state.set({"", "", "", "", ""});
  BrowserBrand reset = state.current();
  EXPECT_EQ(reset.appName, "Sentrova Lumeno");
  EXPECT_EQ(reset.background, "#1E2557");
  EXPECT_EQ(reset.mutedText, "#D8DDF0");
}

TEST(CurrentBrand, ColoursThatAreNotHexFallBackToTheDefaults) {
  Brand record = recordWithColours();
  BrandingState state(record);
  // Only # with hex digits of an accepted length gets through. "#12345" has five digits, "#GGG"
  // has the right length but wrong characters, and the first value would end a style element if it
  // were written into one.
  state.set({"App", "red;}</style><script>", "#12345", "url(x)", "#GGG"});
  BrowserBrand out = state.current();
  EXPECT_EQ(out.background, "#1E2557");
  EXPECT_EQ(out.card, "#161B43");
  EXPECT_EQ(out.text, "#FFFFFF");
  EXPECT_EQ(out.mutedText, "#D8DDF0");
}

}  // namespace
}  // namespace lumeno
