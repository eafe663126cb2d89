/*
 * Checks the order in which downloadsDir tries its sources: the environment variable, the
 * user-dirs.dirs file, known folder names under the home folder, then the temporary folder. A
 * candidate that is not an existing folder is passed over for the next one. The lookup reads a map
 * instead of the real environment, so a test changes a variable by editing the map and asking
 * again.
 */
#include "diag/downloads_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "diag/tests/test_support.h"

namespace lumeno {
namespace {

using testing::TempDir;
using testing::writeFile;
namespace fs = std::filesystem;

class DownloadsDir : public ::testing::Test {
 protected:
  EnvLookup env() {
    // The lambda keeps a pointer to the fixture and reads the map at each call. An absent name
    // gives nullopt, which stays distinct from a variable set to an empty string.
    return [this](const std::string& name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
  fs::path mkdir(const fs::path& path) {
    fs::create_directories(path);
    return path;
  }

  TempDir home;
  TempDir tmp;
  // Initialised from home and tmp, so it has to be declared after them.
  std::map<std::string, std::string> vars{{"HOME", home.str()}, {"TMPDIR", tmp.str()}};
};

TEST_F(DownloadsDir, EnvironmentVariableWinsWhenItIsAFolder) {
  fs::path custom = mkdir(home.path() / "custom");
  mkdir(home.path() / "Downloads");
  vars["XDG_DOWNLOAD_DIR"] = custom;
  EXPECT_EQ(downloadsDir(env()), custom.string());
  vars["XDG_DOWNLOAD_DIR"] = (home.path() / "missing").string();
  EXPECT_EQ(downloadsDir(env()), (home.path() / "Downloads").string());
}

TEST_F(DownloadsDir, UserDirsFileWithHomeSubstitutionAndQuotes) {
  fs::path stuff = mkdir(home.path() / "Stuff");
  mkdir(home.path() / "Downloads");
  mkdir(home.path() / ".config");
  writeFile(home.path() / ".config" / "user-dirs.dirs",
            "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOWNLOAD_DIR=\"$HOME/Stuff\"  \n");
  // The spaces before the key and after the closing quote must not hide the entry.
  EXPECT_EQ(downloadsDir(env()), stuff.string());
}

TEST_F(DownloadsDir, UserDirsEntryNamingHomeOrAMissingFolderIsSkipped) {
  mkdir(home.path() / ".config");
  mkdir(home.path() / "Pobrane");
  // The home folder exists and is still refused as a downloads folder, while nope is refused
  // because it is missing. The search then goes on to the folder names and finds Pobrane.
  writeFile(home.path() / ".config" / "user-dirs.dirs",
            "XDG_DOWNLOAD_DIR=\"$HOME\"\nXDG_DOWNLOAD_DIR=\"$HOME/nope\"\n");
  EXPECT_EQ(downloadsDir(env()), (home.path() / "Pobrane").string());
}

TEST_F(DownloadsDir, ConfigHomeIsReadOnlyWhenAbsolute) {
  TempDir config;
  fs::path elsewhere = mkdir(config.path() / "elsewhere");
  writeFile(config.path() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + elsewhere.string() + "\"\n");
  vars["XDG_CONFIG_HOME"] = config.str();
  EXPECT_EQ(downloadsDir(env()), elsewhere.string());

  // A relative value would be resolved against whatever the working folder happens to be.
  fs::path previous = fs::current_path();
  // From here a lookup of "." would find the user-dirs.dirs written above and return elsewhere.
  // The working folder belongs to the whole process, so it is put back before the results are
  // compared.
  fs::current_path(config.path());
  vars["XDG_CONFIG_HOME"] = ".";
  std::string relativeResult = downloadsDir(env());
  vars["XDG_CONFIG_HOME"] = "";
  std::string emptyResult = downloadsDir(env());
  fs::current_path(previous);
  EXPECT_EQ(relativeResult, tmp.str());
  EXPECT_EQ(emptyResult, tmp.str());
}

TEST_F(DownloadsDir, LocalisedNamesInTheirOrder) {
  mkdir(home.path() / "Stažené");
  mkdir(home.path() / "Téléchargements");
  mkdir(home.path() / "Загрузки");
  // The expected folder was created last and also sorts last by bytes, so neither creation order
  // nor sorting explains the choice; the function's own list does.
  EXPECT_EQ(downloadsDir(env()), (home.path() / "Загрузки").string());
  fs::remove(home.path() / "Загрузки");
  EXPECT_EQ(downloadsDir(env()), (home.path() / "Téléchargements").string());
}

TEST_F(DownloadsDir, TemporaryFolderAsLastResort) {
  EXPECT_EQ(downloadsDir(env()), tmp.str());
  // A plain file with the right name does not count as a folder.
  writeFile(home.path() / "Downloads", "a file, not a folder");
  EXPECT_EQ(downloadsDir(env()), tmp.str());
  vars.erase("TMPDIR");
  EXPECT_EQ(downloadsDir(env()), "/tmp");
}

}  // namespace
}  // namespace lumeno
