/*
 * Drives an Updater from the manifest check through download and swap to the restart, against a
 * local UpdateSite and temporary folders. check() fixes which package is on offer, and
 * downloadAndApply() takes only that URL and digest, so a test publishes, checks and then applies,
 * and checks again after changing the manifest. The hooks in config() replace the installation
 * path, relaunch and quit, and record what happened in the fixture. A failure arrives as a
 * MethodError, and the tests compare its text with progress, log and trace.
 */
#include "update/updater.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <future>
#include <regex>

#include "common/method_table.h"
#include "common/strfmt.h"
#include "diag/log_ring.h"
#include "update/install_target.h"
#include "update/relaunch.h"
#include "update/tests/update_test_support.h"

namespace lumeno::update {
namespace {

using lumeno::testing::listDir;
using lumeno::testing::makeZip;
using lumeno::testing::readFile;
using lumeno::testing::TempDir;
using lumeno::testing::UpdateSite;
using lumeno::testing::ZipItem;
namespace fs = std::filesystem;

// SHA-256 yields 32 bytes and so 64 digits; %02x keeps leading zeros, so the byte 10 becomes "0a"
// and not "a".
std::string sha256Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += strfmt("%02x", digest[i]);
  return hex;
}

std::string upper(std::string text) {
  // toupper is defined only for unsigned char values and EOF, so a negative char has to be
  // converted first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Each test gets a site and folders of its own, with an installation of one executable file that
// reads "old build". Most hooks hold this fixture's address, so an Updater built from config()
// must not outlive the test.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(installDir);
    lumeno::testing::writeFile(target, "old build");
    fs::permissions(target, fs::perms(0755));
    // The updater sees this folder as its TMPDIR through config().env, and expectUntouched later
    // requires it to be empty.
    vars["TMPDIR"] = tmp.str();
    vars["LUMENO_UPDATE_MANIFEST"] = site.url("/manifest.json");
  }

  // The hooks read the fixture each time they are called. A test may therefore change vars,
  // manualRoad or relaunchError after it has built the Updater, and the next call sees the new
  // value.
  UpdaterConfig config() {
    UpdaterConfig c;
    c.slug = "lumeno";
    // Names under .invalid do not resolve, so a check that passed over LUMENO_UPDATE_MANIFEST
    // would fail and not reach a real site.
    c.brandManifestUrl = "https://brand.invalid/manifest.json";
    c.env = [this](const std::string& name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
    c.installTarget = [this] { return target.string(); };
    c.manualInstall = [this](const std::string& executable) {
      EXPECT_EQ(executable, target.string());
      return manualRoad;
    };
    // Starts nothing: it notes the path and returns relaunchError, where an empty text means
    // success.
    c.relaunch = [this](const std::string& path) {
      relaunched = path;
      return relaunchError;
    };
    // The quit runs on a detached thread that may outlive this test.
    c.quit = [flag = quitCalled] { *flag = true; };
    c.downloadsFolder = [this] { return downloads.str(); };
    c.tracePath = (traceDir.path() / "update.log").string();
    // Short enough to keep the tests quick, but the quit still comes later and on another thread,
    // so a test has to wait for it.
    c.quitDelay = std::chrono::milliseconds(20);
    return c;
  }

  // Publishes `package` under `path` and a manifest offering it with `digest`.
  std::string offer(const std::string& package, const std::string& digest,
                    const std::string& path = "/pkg/lumeno.zip", bool chunked = false) {
    site.answer(path, {200, package, "", chunked});
    std::string url = site.url(path);
    // The manifest offers build 230, above the 220 that most tests pass to check(). The same
    // package stands under both keys, so it is offered with and without FLATPAK_ID. The entries
    // have no build of their own.
    Json manifest = {{"version", "2.3.0"},
                     {"build", 230},
                     {"notes", ""},
                     {"platforms",
                      {{"linux", {{"url", url}, {"sha256", digest}}},
                       {"linux-flatpak", {{"url", url}, {"sha256", digest}}}}}};
    site.answer("/manifest.json", {200, manifest.dump()});
    return url;
  }

  // Returns the text of the MethodError, or "accepted" if the install went through. Other
  // exceptions are not caught and fail the test.
  std::string rejection(Updater& updater, const std::string& url, const std::string& digest) {
    try {
      updater.downloadAndApply(url, digest);
    } catch (const MethodError& e) {
      return e.what();
    }
    return "accepted";
  }

  std::string trace() { return readFile(traceDir.path() / "update.log"); }

  // The installation is exactly as the test set it up, and nothing was left behind.
  void expectUntouched() {
    // A copy of the program moved aside would show up here as a second name.
    EXPECT_EQ(listDir(installDir), std::vector<std::string>{"lumeno"});
    EXPECT_EQ(readFile(target), "old build");
    EXPECT_TRUE(listDir(tmp.path()).empty());
    EXPECT_TRUE(relaunched.empty());
  }

  UpdateSite site;
  TempDir root;
  TempDir tmp;
  TempDir downloads;
  TempDir traceDir;
  // Built from root, and target from installDir, so these three members have to stay declared in
  // this order.
  fs::path installDir = root.path() / "opt" / "lumeno";
  fs::path target = installDir / "lumeno";
  std::map<std::string, std::string> vars;
  std::string relaunched;
  std::string relaunchError;
  // True makes the installation count as one the user has to update by hand, which selects the
  // linux-deb entry.
  bool manualRoad = false;
  std::shared_ptr<std::atomic<bool>> quitCalled = std::make_shared<std::atomic<bool>>(false);
  // 4025 bytes with the padding, so it outweighs the small helper script that one package carries
  // beside it.
  const std::string newProgram = "#!/bin/sh\necho new build\n" + std::string(4000, '#');
};

// The digest "ab" belongs to no package: a check reports what the manifest says and downloads
// nothing else.
TEST_F(UpdaterTest, CheckReadsTheManifestWithItsHeaders) {
  offer("zip", "ab");
  Updater updater(config());
  Json result = updater.check(220).toJson();
  EXPECT_EQ(result, (Json{{"available", true},
                          {"version", "2.3.0"},
                          {"build", 230},
                          {"notes", ""},
                          {"url", site.url("/pkg/lumeno.zip")},
                          {"sha256", "ab"}}));
  auto headers = site.lastHeaders();
  EXPECT_EQ(headers["Cache-Control"], "no-cache");
  EXPECT_EQ(headers["User-Agent"], "lumeno-Updater");
  // The log shows the entry's own build, 0 because offer() sets none, while the result carries the
  // manifest's 230.
  EXPECT_NE(goLogText().find(
                "INFO | updater: check current=220 manifest=230 (linux build=0) available=true\n"),
            std::string::npos);
}

TEST_F(UpdaterTest, CheckFailures) {
  struct Case {
    UpdateSite::Answer answer;
    std::string expected;  // a prefix of the rejection
  };
  // The long body is well-formed JSON of about 1.1 million bytes, so it is its length that gets it
  // rejected. A 304 counts as a failure like a 500.
  const Case cases[] = {
      {{304, ""}, "manifest HTTP 304"},
      {{500, "oops"}, "manifest HTTP 500"},
      {{200, "{\"build\": 2, \"notes\": \"" + std::string(1100000, 'n') + "\"}"},
       "manifest parse failed: "},
      {{200, "<html>"}, "manifest parse failed: "},
  };
  Updater updater(config());
  for (const auto& c : cases) {
    site.answer("/manifest.json", c.answer);
    try {
      updater.check(220);
      ADD_FAILURE() << c.expected;
    } catch (const MethodError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
    }
  }
  // Nothing is expected to listen on port 1, so the connection itself fails, and that has a
  // different text from an HTTP status.
  vars["LUMENO_UPDATE_MANIFEST"] = "http://127.0.0.1:1/manifest.json";
  try {
    updater.check(220);
    ADD_FAILURE() << "closed port answered";
  } catch (const MethodError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("manifest fetch failed: ", 0), 0u) << e.what();
  }
}

TEST_F(UpdaterTest, InstallsTheLargerProgramAndRestarts) {
  // Two executables lie at the top level, of 10 and 4025 bytes, and the larger one is to be
  // installed. share/big.dat is larger still, but it lies in a sub-folder. The program's name in
  // the archive differs from the installed one, which the target keeps.
  std::string package = makeZip({{"helper", "#!/bin/sh\n", 0755},
                                 {"lumeno-2.3.0", newProgram, 0755},
                                 {"share/", "", 0, ZipItem::kFolder},
                                 {"share/big.dat", std::string(100000, 'd')}});
  // The manifest's digest in upper case with a line feed still matches.
  std::string digest = upper(sha256Hex(package)) + "\n";
  std::string url = offer(package, digest);
  Updater updater(config());
  ASSERT_TRUE(updater.check(220).available);
  updater.downloadAndApply(url, digest);

  EXPECT_EQ(readFile(target), newProgram);
  EXPECT_EQ(::access(target.c_str(), X_OK), 0);
  // The code below relies on listDir's order, with lumeno ahead of lumeno.old- and its ten digits.
  std::vector<std::string> names = listDir(installDir);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(std::regex_match(names[1], std::regex(R"(lumeno\.old-\d{10})"))) << names[1];
  EXPECT_EQ(readFile(installDir / names[1]), "old build");
  EXPECT_TRUE(listDir(tmp.path()).empty());
  EXPECT_EQ(relaunched, target.string());
  EXPECT_EQ(updater.progress(),
            (Json{{"phase", "restarting"}, {"percent", 100}, {"error", ""}, {"file", ""}}));
  // The quit comes from another thread, so this polls for up to 200 times 10 ms, two seconds, and
  // stops as soon as the flag is set.
  for (int i = 0; i < 200 && !*quitCalled; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(*quitCalled);

  std::string text = trace();
  for (const char* step : {"start: http://127.0.0.1:", "phase=downloading", "phase=verifying",
                           "phase=installing", "phase=restarting", "swap complete: "}) {
    EXPECT_NE(text.find(step), std::string::npos) << step;
  }
  EXPECT_NE(text.find("(previous copy: " + (installDir / names[1]).string() + ")"),
            std::string::npos);

  // The next check clears the copy moved aside.
  updater.check(230);
  EXPECT_EQ(listDir(installDir), std::vector<std::string>{"lumeno"});
}

// Without a declared length there is no total to divide by, so the percentage stays at 0 even
// after a complete download; with a length it ends at 100.
TEST_F(UpdaterTest, DownloadWithoutDeclaredLengthKeepsPercentAtZero) {
  std::string package = makeZip({{"lumeno", newProgram, 0755}});
  std::string url = offer(package, sha256Hex(package), "/pkg/chunked.zip", /*chunked=*/true);
  Updater updater(config());
  updater.check(220);
  updater.downloadAndApply(url, sha256Hex(package));
  EXPECT_EQ(readFile(target), newProgram);
  EXPECT_EQ(updater.progress()["percent"], 0);
}

TEST_F(UpdaterTest, FailuresLeaveTheInstallationUntouched) {
  struct Case {
    const char* what;
    std::vector<ZipItem> items;
    bool wrongDigest;
    std::string expected;
  };
  // A wrong digest is still the one on offer, so it passes the first test and fails only against
  // the downloaded bytes. In the zip slip case a good program comes before the bad entry, yet
  // nothing may be installed. The link has a harmless name and is refused for being a link.
  const Case cases[] = {
      {"checksum mismatch", {{"lumeno", "new", 0755}}, true, "checksum mismatch: manifest "},
      {"zip slip",
       {{"lumeno", "new", 0755}, {"../../escaped", "boom", 0755}},
       false,
       "unpack failed: archive entry escapes the extraction dir: ../../escaped"},
      {"symbolic link",
       {{"lumeno", "", 0, ZipItem::kSymlink, "/bin/sh"}},
       false,
       "unpack failed: archive entry escapes the extraction dir: lumeno"},
      {"program only in a sub-folder",
       {{"bin/lumeno", "new", 0755}, {"readme.txt", "r"}},
       false,
       "no application executable found inside the downloaded archive"},
  };
  for (const auto& c : cases) {
    std::string package = makeZip(c.items);
    std::string digest = c.wrongDigest ? sha256Hex("something else") : sha256Hex(package);
    std::string url = offer(package, digest);
    // A new Updater for each case, so the error in progress() cannot stem from the case before.
    Updater updater(config());
    updater.check(220);
    std::string error = rejection(updater, url, digest);
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << c.what << ": " << error;
    expectUntouched();
    EXPECT_FALSE(fs::exists(root.path() / "escaped"));
    EXPECT_FALSE(fs::exists(root.path() / "opt" / "escaped"));
    Json progress = updater.progress();
    EXPECT_EQ(progress["phase"], "error") << c.what;
    EXPECT_EQ(progress["error"], error) << c.what;
    // The caller, progress, log and trace all have to carry the same text.
    EXPECT_NE(goLogText().find("ERRO | updater: " + error + "\n"), std::string::npos) << c.what;
    EXPECT_NE(trace().find("error: " + error + "\n"), std::string::npos) << c.what;
  }
  std::string mismatch = sha256Hex("something else");
  std::string package = makeZip({{"lumeno", "new", 0755}});
  // No check has run on this Updater, so there is no offer that the request could match.
  EXPECT_EQ(rejection(*std::make_unique<Updater>(config()), "", ""),
            "update refused: the package is not the one offered by the last update check");
  std::string url = offer(package, mismatch);
  Updater updater(config());
  updater.check(220);
  // Compares the full text: the manifest's digest comes first, then that of the bytes received.
  EXPECT_EQ(rejection(updater, url, mismatch),
            "checksum mismatch: manifest " + mismatch + ", downloaded " + sha256Hex(package));
}

TEST_F(UpdaterTest, OnlyTheOfferedHttpsPackageIsAccepted) {
  std::string package = makeZip({{"lumeno", newProgram, 0755}});
  std::string digest = sha256Hex(package);
  std::string url = offer(package, digest);
  Updater updater(config());
  const std::string notOffered =
      "update refused: the package is not the one offered by the last update check";
  EXPECT_EQ(rejection(updater, url, digest), notOffered);  // no check yet
  updater.check(220);
  // URL and digest must both match the offer; each of these calls gets one of them wrong.
  EXPECT_EQ(rejection(updater, site.url("/pkg/other.zip"), digest), notOffered);
  EXPECT_EQ(rejection(updater, url, sha256Hex("x")), notOffered);

  Json manifest = {
      {"build", 230},
      {"platforms",
       {{"linux", {{"url", "http://203.0.113.7/p.zip?sig=SECRET"}, {"sha256", digest}}}}}};
  site.answer("/manifest.json", {200, manifest.dump()});
  // The check itself accepts this entry. The https rule for packages is applied when the install
  // starts, before any download.
  updater.check(220);
  EXPECT_EQ(rejection(updater, "http://203.0.113.7/p.zip?sig=SECRET", digest),
            "update refused: packages are downloaded over https only");
  // The trace cuts a URL at its '?' and puts an ellipsis there, so keys carried in a query stay
  // out of the file.
  EXPECT_EQ(trace().find("SECRET"), std::string::npos);
  EXPECT_NE(trace().find("start: http://203.0.113.7/p.zip?\u2026"), std::string::npos);

  // A redirect may not lead away from https (or loopback) either.
  site.answer("/pkg/redirect.zip", {302, "", "http://203.0.113.7/p.zip"});
  manifest["platforms"]["linux"]["url"] = site.url("/pkg/redirect.zip");
  site.answer("/manifest.json", {200, manifest.dump()});
  // The offered URL is on loopback and passes the first test, so this refusal has to come from
  // looking at the redirect's target.
  updater.check(220);
  EXPECT_EQ(rejection(updater, site.url("/pkg/redirect.zip"), digest),
            "download failed: redirect to http://203.0.113.7/p.zip refused: packages are "
            "downloaded over https only");
  expectUntouched();
}

TEST_F(UpdaterTest, RedirectsAndHttpErrors) {
  std::string package = makeZip({{"lumeno", newProgram, 0755}});
  std::string digest = sha256Hex(package);
  offer(package, digest, "/pkg/final.zip");
  // The redirect answer carries a body of its own; it must not end up in the package.
  site.answer("/pkg/hop.zip", {302, "moved elsewhere", "/pkg/final.zip"});
  // Replaces the manifest from offer(): the URL is now the hop's, while the digest is that of the
  // package behind it. The hop answers with a path alone, which has to be resolved against its own
  // URL.
  Json manifest = {
      {"build", 230},
      {"platforms", {{"linux", {{"url", site.url("/pkg/hop.zip")}, {"sha256", digest}}}}}};
  site.answer("/manifest.json", {200, manifest.dump()});
  Updater updater(config());
  updater.check(220);
  updater.downloadAndApply(site.url("/pkg/hop.zip"), digest);
  EXPECT_EQ(readFile(target), newProgram);

  manifest["platforms"]["linux"]["url"] = site.url("/pkg/missing.zip");
  site.answer("/manifest.json", {200, manifest.dump()});
  // The same Updater takes a new check and another attempt after a completed install.
  updater.check(220);
  EXPECT_EQ(rejection(updater, site.url("/pkg/missing.zip"), digest), "download HTTP 404");
}

TEST_F(UpdaterTest, RelaunchFailureLeavesTheNewProgramInPlace) {
  std::string package = makeZip({{"lumeno", newProgram, 0755}});
  std::string url = offer(package, sha256Hex(package));
  // The relaunch comes after the swap, so this failure can no longer keep the new program out; the
  // message tells the user to start it by hand.
  relaunchError = "exec: no such file";
  Updater updater(config());
  updater.check(220);
  EXPECT_EQ(rejection(updater, url, sha256Hex(package)),
            "update installed, but relaunch failed: exec: no such file \u2014 please start the app "
            "manually");
  EXPECT_EQ(readFile(target), newProgram);
  // Five times the quit delay of 20 ms, enough for a scheduled quit to show. The old program must
  // keep running when its successor did not start.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(*quitCalled);
}

TEST_F(UpdaterTest, DevelopmentBuildIsRefused) {
  std::string package = makeZip({{"lumeno", newProgram, 0755}});
  std::string url = offer(package, sha256Hex(package));
  UpdaterConfig c = config();
  // Uses the real function, which refuses because this test program runs from the build tree. The
  // check before still works, as only the install asks for the target.
  c.installTarget = [] { return currentInstallTarget(); };
  Updater updater(c);
  updater.check(220);
  EXPECT_EQ(rejection(updater, url, sha256Hex(package)),
            "running a development build \u2014 self-update unavailable");
  EXPECT_EQ(updater.progress()["phase"], "error");
  expectUntouched();
}

TEST_F(UpdaterTest, FlatpakBundleIsSavedForTheUser) {
  vars["FLATPAK_ID"] = "com.example.Lumeno";
  std::string bundle = "flatpak bundle bytes";
  // offer() stores the answer under the bare path and the query is added afterwards, so the
  // manifest has to be written again with the full URL. The saved file's name must not contain the
  // query.
  std::string url = offer(bundle, sha256Hex(bundle), "/pkg/Lumeno-2.3.0.flatpak") + "?sig=1";
  Json manifest = {
      {"build", 230},
      {"platforms", {{"linux-flatpak", {{"url", url}, {"sha256", sha256Hex(bundle)}}}}}};
  site.answer("/manifest.json", {200, manifest.dump()});
  Updater updater(config());
  ASSERT_TRUE(updater.check(220).available);
  updater.downloadAndApply(url, sha256Hex(bundle));
  fs::path saved = downloads.path() / "Lumeno-2.3.0.flatpak";
  EXPECT_EQ(readFile(saved), bundle);
  EXPECT_EQ(updater.progress(),
            (Json{{"phase", "manual"}, {"percent", 100}, {"error", ""}, {"file", saved.string()}}));
  // In the sandbox the bundle is only saved for the user, so the program stays and the phase ends
  // at "manual".
  EXPECT_EQ(readFile(target), "old build");

  // A bad download keeps the earlier bundle and leaves no partial file.
  std::string wrong = sha256Hex("other");
  manifest["platforms"]["linux-flatpak"]["sha256"] = wrong;
  site.answer("/manifest.json", {200, manifest.dump()});
  updater.check(220);
  // This download would get the same file name, so the earlier bundle survives only if new bytes
  // are kept apart until their digest has matched.
  EXPECT_EQ(rejection(updater, url, wrong).rfind("checksum mismatch: manifest ", 0), 0u);
  EXPECT_EQ(listDir(downloads.path()), std::vector<std::string>{"Lumeno-2.3.0.flatpak"});
  EXPECT_EQ(readFile(saved), bundle);
}

TEST_F(UpdaterTest, FlatpakBundleNameFallsBackToTheSlug) {
  vars["FLATPAK_ID"] = "com.example.Lumeno";
  std::string bundle = "bundle";
  // The semicolon makes the last part of the URL unfit as a file name, so the name is built from
  // the slug instead.
  std::string url = offer(bundle, sha256Hex(bundle), "/pkg/evil;rm.flatpak");
  Updater updater(config());
  updater.check(220);
  updater.downloadAndApply(url, sha256Hex(bundle));
  EXPECT_EQ(listDir(downloads.path()), std::vector<std::string>{"lumeno-update.flatpak"});
}

// The whole road with a real program: it is swapped in and started again, detached.
TEST_F(UpdaterTest, RealSwapRelaunchesTheNewProgram) {
  // Old and new program are the same probe, so the contents cannot prove the swap; the copy moved
  // aside and the marker file do.
  fs::copy_file(LUMENO_UPDATE_PROBE, target, fs::copy_options::overwrite_existing);
  std::string probe = readFile(LUMENO_UPDATE_PROBE);
  std::string package = makeZip({{"lumeno", probe, 0755}, {"README", "new release"}});
  std::string url = offer(package, sha256Hex(package));
  fs::path marker = root.path() / "relaunched.txt";
  ::setenv("LUMENO_PROBE_MARKER", marker.c_str(), 1);

  UpdaterConfig c = config();
  // Really starts the program, after 200 ms. The quit hook from config() still only sets a flag,
  // so the test process lives on to look at the result.
  c.relaunch = [](const std::string& path) {
    return relaunchDetached(path, std::chrono::milliseconds(200));
  };
  Updater updater(c);
  updater.check(220);
  updater.downloadAndApply(url, sha256Hex(package));
  // The probe writes a temporary file and renames it to the marker, so once the marker exists its
  // report is complete.
  ASSERT_TRUE(lumeno::testing::waitForFile(marker));
  ::unsetenv("LUMENO_PROBE_MARKER");

  std::vector<std::string> names = listDir(installDir);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "lumeno");
  EXPECT_TRUE(std::regex_match(names[1], std::regex(R"(lumeno\.old-\d+)")));
  EXPECT_EQ(readFile(target), probe);
  // Started by path, in a session of its own, holding nothing but the standard streams.
  std::smatch found;
  std::string report = readFile(marker);
  ASSERT_TRUE(std::regex_match(report, found, std::regex("argv0=(.*)\nsid=(\\d+)\nfds=(.*)\n")))
      << report;
  EXPECT_EQ(found[1], target.string());
  EXPECT_NE(std::stol(found[2]), static_cast<long>(getsid(0)));
  // The probe puts a space after each number, hence the one at the end. A further number would
  // mean that a descriptor of this process was passed on.
  EXPECT_EQ(found[3], "0 1 2 ");
}

TEST_F(UpdaterTest, AnOlderOrEqualBuildIsNeverOfferedNorInstalled) {
  std::string package = makeZip({{"lumeno", newProgram, 0755}});
  std::string digest = sha256Hex(package);
  std::string url = offer(package, digest);  // build 230
  Updater updater(config());
  const std::string notOffered =
      "update refused: the package is not the one offered by the last update check";
  // One build equal to the offered 230 and one above it. The package and its digest are genuine,
  // so the refusal rests on the missing offer alone.
  for (std::int64_t current : {230, 240}) {
    Json result = updater.check(current).toJson();
    EXPECT_EQ(result["available"], false) << current;
    EXPECT_EQ(result["url"], "") << current;
    EXPECT_EQ(result["sha256"], "") << current;
    EXPECT_EQ(rejection(updater, url, digest), notOffered) << current;
  }
  // A check finding nothing newer withdraws what an earlier check offered.
  ASSERT_TRUE(updater.check(220).available);
  updater.check(240);
  EXPECT_EQ(rejection(updater, url, digest), notOffered);
  expectUntouched();
}

TEST_F(UpdaterTest, ASecondInstallWhileOneRunsIsRefused) {
  std::string package = makeZip({{"lumeno", newProgram, 0755}});
  std::string digest = sha256Hex(package);
  std::string url = offer(package, digest);
  // downloadStarted tells the test that the first install is inside its download, and release lets
  // that download go on. The second attempt therefore meets a running install without relying on
  // timing.
  std::promise<void> downloadStarted;
  std::promise<void> release;
  // The hook has to be copyable, which a plain future is not; a shared_future can be captured by
  // value.
  std::shared_future<void> released = release.get_future().share();
  UpdaterConfig c = config();
  c.http = [&, released](const net::HttpRequest& request) {
    if (request.url == url) {
      // A promise can be set only once, so this also relies on the refused second attempt never
      // requesting the package.
      downloadStarted.set_value();
      released.wait();
    }
    return net::httpPerform(request);
  };
  Updater updater(c);
  updater.check(220);
  auto first = std::async(std::launch::async, [&] { updater.downloadAndApply(url, digest); });
  downloadStarted.get_future().wait();

  EXPECT_EQ(rejection(updater, url, digest), "an update is already running");
  // The refused attempt must leave the progress of the running one as it was, without an error.
  EXPECT_EQ(updater.progress()["phase"], "downloading");
  EXPECT_EQ(updater.progress()["error"], "");
  release.set_value();
  // Rethrows whatever the first install threw, so a failure there fails the test.
  first.get();
  EXPECT_EQ(readFile(target), newProgram);
  EXPECT_EQ(updater.progress()["phase"], "restarting");
}

TEST_F(UpdaterTest, TheManifestIsFetchedOverHttpsOnlyOnEveryHop) {
  std::string package = makeZip({{"lumeno", newProgram, 0755}});
  offer(package, sha256Hex(package));
  Updater updater(config());
  struct Case {
    const char* what;
    std::string manifestUrl;
    std::string expected;  // empty: the manifest is read
  };
  site.answer("/hop.json", {302, "", "/manifest.json"});
  site.answer("/away.json", {301, "", "http://203.0.113.7/latest.json?key=SECRET"});
  // A refusal names the hop that broke the rule and not the URL the check began with, and its
  // query is replaced by an ellipsis.
  const Case cases[] = {
      {"loopback http", site.url("/manifest.json"), ""},
      {"loopback redirect to loopback", site.url("/hop.json"), ""},
      {"plain http elsewhere", "http://203.0.113.7/latest.json",
       "manifest fetch failed: http://203.0.113.7/latest.json refused: the manifest is fetched "
       "over https only"},
      {"redirect to plain http elsewhere", site.url("/away.json"),
       "manifest fetch failed: http://203.0.113.7/latest.json?\u2026 refused: the manifest is "
       "fetched over https only"},
  };
  for (const auto& c : cases) {
    vars["LUMENO_UPDATE_MANIFEST"] = c.manifestUrl;
    std::string outcome;
    try {
      // Empty stands for an offered update, so a manifest that was read but offered nothing would
      // also fail the comparison.
      outcome = updater.check(220).available ? "" : "nothing offered";
    } catch (const MethodError& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, c.expected) << c.what;
  }
}

TEST_F(UpdaterTest, ADownloadCutHalfwayChangesNothing) {
  std::string package = makeZip({{"lumeno", newProgram, 0755}});
  std::string digest = sha256Hex(package);
  std::string url = offer(package, digest);
  // Replaces the answer from offer() while the manifest and digest stay valid, so the early end of
  // the connection is the one thing wrong.
  site.answer("/pkg/lumeno.zip", {200, package, "", false, /*cutHalfway=*/true});
  Updater updater(config());
  updater.check(220);
  std::string error = rejection(updater, url, digest);
  // The missing half is reported as an interruption and not as a checksum mismatch, so the short
  // length is noticed before the digest is compared.
  EXPECT_EQ(error.rfind("download interrupted: ", 0), 0u) << error;
  EXPECT_EQ(updater.progress()["phase"], "error");
  EXPECT_EQ(updater.progress()["error"], error);
  expectUntouched();
}

// An installation the program cannot replace (package-managed or read-only) is offered the
// Debian package, which is saved for the user to install.
TEST_F(UpdaterTest, PackageManagedInstallationGetsTheDebianPackageToInstallByHand) {
  manualRoad = true;
  std::string deb = "!<arch>\ndebian-binary   " + std::string(3000, 'd');
  std::string zip = makeZip({{"lumeno", newProgram, 0755}});
  site.answer("/pkg/sentrova-desktop_2.3.0_amd64.deb", {200, deb});
  site.answer("/pkg/lumeno.zip", {200, zip});
  // Both entries are present, so the URL in the result shows which key was used: linux-deb,
  // because manualRoad is set.
  Json manifest = {{"version", "2.3.0"},
                   {"build", 230},
                   {"platforms",
                    {{"linux", {{"url", site.url("/pkg/lumeno.zip")}, {"sha256", sha256Hex(zip)}}},
                     {"linux-deb",
                      {{"url", site.url("/pkg/sentrova-desktop_2.3.0_amd64.deb")},
                       {"sha256", sha256Hex(deb)}}}}}};
  site.answer("/manifest.json", {200, manifest.dump()});
  Updater updater(config());
  UpdateCheckResult result = updater.check(220);
  ASSERT_TRUE(result.available);
  EXPECT_EQ(result.url, site.url("/pkg/sentrova-desktop_2.3.0_amd64.deb"));
  // The portable zip is not what this installation was offered.
  EXPECT_EQ(rejection(updater, site.url("/pkg/lumeno.zip"), sha256Hex(zip)),
            "update refused: the package is not the one offered by the last update check");

  updater.downloadAndApply(result.url, result.sha256);
  fs::path saved = downloads.path() / "sentrova-desktop_2.3.0_amd64.deb";
  EXPECT_EQ(readFile(saved), deb);
  EXPECT_EQ(updater.progress(),
            (Json{{"phase", "manual"}, {"percent", 100}, {"error", ""}, {"file", saved.string()}}));
  // Saving for a manual install must not touch the program, leave work files or start anything.
  expectUntouched();
  EXPECT_NE(trace().find("saved for a manual install: " + saved.string()), std::string::npos);

  // A name that is not plainly a package name is replaced; a bad digest keeps nothing new.
  site.answer("/pkg/x';reboot;'.deb", {200, deb});
  manifest["platforms"]["linux-deb"]["url"] = site.url("/pkg/x';reboot;'.deb");
  site.answer("/manifest.json", {200, manifest.dump()});
  // The check hands out the odd URL unchanged; only the name of the saved file is replaced, by the
  // slug with "-update.deb".
  result = updater.check(220);
  updater.downloadAndApply(result.url, result.sha256);
  EXPECT_EQ(updater.progress()["file"], (downloads.path() / "lumeno-update.deb").string());
  manifest["platforms"]["linux-deb"]["sha256"] = sha256Hex("other");
  site.answer("/manifest.json", {200, manifest.dump()});
  result = updater.check(220);
  std::string error = rejection(updater, result.url, result.sha256);
  EXPECT_EQ(error.rfind("checksum mismatch: manifest ", 0), 0u) << error;
  EXPECT_NE(trace().find("error: " + error), std::string::npos);
  // The failed download would have had the name of the file saved just before. Exactly the two
  // earlier files are listed, so no partial one was left.
  EXPECT_EQ(listDir(downloads.path()),
            (std::vector<std::string>{"lumeno-update.deb", "sentrova-desktop_2.3.0_amd64.deb"}));
}

}  // namespace
}  // namespace lumeno::update
