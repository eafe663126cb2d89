/*
 * Checks which file findExecutable picks from a folder: the largest one at the top level that is
 * executable or carries the given name. Sub-folders and symbolic links do not count, and finding
 * nothing is an exception. Each case fills a TempDir of its own, so no file of an earlier case can
 * win.
 */
#include "update/find_executable.h"

#include <gtest/gtest.h>

#include "diag/tests/test_support.h"

namespace lumeno::update {
namespace {

using lumeno::testing::TempDir;
namespace fs = std::filesystem;

struct FileSpec {
  std::string name;
  std::size_t size;
  bool executable;
};

TEST(FindExecutable, PicksTheLargestCandidateAtTheTopLevel) {
  struct Case {
    const char* what;
    std::vector<FileSpec> files;
    std::string expected;  // empty: none found
  };
  // data.bin is the largest file of the first case but neither executable nor named lumeno, so
  // big-app wins with 500 bytes. The tie lists b-app first to show that creation order does not
  // decide.
  const Case cases[] = {
      {"two executables",
       {{"helper", 10, true}, {"big-app", 500, true}, {"data.bin", 9000, false}},
       "big-app"},
      {"tie keeps name order", {{"b-app", 100, true}, {"a-app", 100, true}}, "a-app"},
      {"named like the installed program",
       {{"lumeno", 300, false}, {"notes.txt", 10, false}},
       "lumeno"},
      {"only plain files", {{"readme.txt", 10, false}, {"lib.so.txt", 20, false}}, ""},
      {"only inside a sub-folder", {{"bin/lumeno", 300, true}}, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& file : c.files) {
      fs::path path = dir.path() / file.name;
      // Needed for bin/lumeno; for a top-level name the folder already exists and nothing happens.
      fs::create_directories(path.parent_path());
      lumeno::testing::writeFile(path, std::string(file.size, 'x'));
      fs::permissions(path, file.executable ? fs::perms(0755) : fs::perms(0644));
    }
    if (c.expected.empty()) {
      try {
        findExecutable(dir.str(), "lumeno");
        ADD_FAILURE() << c.what;
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no application executable found inside the downloaded archive");
      }
      continue;
    }
    std::string found = findExecutable(dir.str(), "lumeno");
    EXPECT_EQ(found, (dir.path() / c.expected).string()) << c.what;
    // The lumeno case starts with mode 0644, so this also requires findExecutable to make its
    // choice executable.
    EXPECT_EQ(::access(found.c_str(), X_OK), 0) << c.what;
  }
}

TEST(FindExecutable, SymbolicLinksAreNotCandidates) {
  TempDir dir;
  lumeno::testing::writeFile(dir.path() / "small", "x");
  fs::permissions(dir.path() / "small", fs::perms(0755));
  // The link has the wanted name and leads to a file larger than one byte, so it would win if
  // links were followed.
  fs::create_symlink("/bin/sh", dir.path() / "lumeno");
  EXPECT_EQ(findExecutable(dir.str(), "lumeno"), (dir.path() / "small").string());
}

}  // namespace
}  // namespace lumeno::update
