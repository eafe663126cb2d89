#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "update/zip_extract.h"

namespace fs = std::filesystem;

namespace {

// One scratch folder per fuzzing process, in memory when the machine offers it.
const fs::path& scratch() {
  static const fs::path dir = [] {
    std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
    std::string pattern = base + "/lumeno-zip-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] { fs::remove_all(scratch()); });
    return fs::path(pattern);
  }();
  return dir;
}

}  // namespace

// Whatever the downloaded package holds, extraction writes only plain files and folders, and
// only inside its folder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = scratch();
  fs::path archive = root / "package.zip";
  fs::path out = root / "out";
  fs::remove_all(out);
  fs::create_directory(out);
  std::ofstream(archive, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    lumeno::update::extractZip(archive.string(), out.string());
  } catch (const std::runtime_error&) {
  }
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.path() != archive && entry.path() != out) __builtin_trap();  // escaped
  }
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (!entry.is_regular_file() && !(entry.is_directory() && !entry.is_symlink()))
      __builtin_trap();
  }
  return 0;
}
