/*
 * Finds the user's home, temporary and downloads folders from an environment lookup, the password
 * database and the disk. downloadsDir goes through its sources in a fixed order and takes the
 * first that names an existing directory. It ends at tempDir, whose answer is not checked for
 * existence. Nothing is cached, so a changed setting shows at the next call.
 */
#include "diag/downloads_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/text.h"

namespace lumeno {
namespace {

namespace fs = std::filesystem;

bool isExistingDir(const std::string& path) {
  // The error_code form makes a missing or unreadable path count as "no" instead of throwing.
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

std::string trimQuotes(std::string text) {
  std::size_t first = text.find_first_not_of('"');
  // A text that is empty or made of quotes only ends here; the subtraction below needs at least
  // one other character.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of('"') - first + 1);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a home path that itself contains "$HOME" is
  // not expanded again. `from` must not be empty, or the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The XDG_DOWNLOAD_DIR entry of one user-dirs file, when it names a usable folder.
std::string fromUserDirsFile(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  if (!in) return {};
  const std::string key = "XDG_DOWNLOAD_DIR=";
  std::string line;
  while (std::getline(in, line)) {
    line = trimSpace(line);
    // The key must open the line, so lines commented out with "#" are passed over.
    if (line.rfind(key, 0) != 0) continue;
    std::string dir = replaceAll(trimQuotes(line.substr(key.size())), "$HOME", home);
    // With home "/home/ann", "$HOME/Downloads" becomes "/home/ann/Downloads". An entry equal to
    // home is how user-dirs marks a folder as disabled, so it is skipped.
    if (isExistingDir(dir) && dir != home) return dir;
  }
  return {};
}

}  // namespace

std::string homeDir(const EnvLookup& env) {
  std::string home = envValue(env, "HOME");
  if (!home.empty()) return home;
  // getpwuid_r stores its strings in this buffer, so pw_dir is copied into the returned string
  // before the buffer goes.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string tempDir(const EnvLookup& env) {
  std::string tmp = envValue(env, "TMPDIR");
  return tmp.empty() ? "/tmp" : tmp;
}

std::string downloadsDir(const EnvLookup& env) {
  std::string fromEnv = envValue(env, "XDG_DOWNLOAD_DIR");
  if (isExistingDir(fromEnv)) return fromEnv;

  std::string home = homeDir(env);
  if (!home.empty()) {
    // The file under ~/.config comes first; the one under XDG_CONFIG_HOME is read only when that
    // gives no usable folder.
    std::vector<std::string> userDirsFiles{
        (fs::path(home) / ".config" / "user-dirs.dirs").string()};
    // A relative XDG_CONFIG_HOME would make the answer depend on the working directory.
    std::string configHome = envValue(env, "XDG_CONFIG_HOME");
    if (!configHome.empty() && configHome[0] == '/')
      userDirsFiles.push_back((fs::path(configHome) / "user-dirs.dirs").string());
    for (const auto& file : userDirsFiles) {
      std::string dir = fromUserDirsFile(file, home);
      if (!dir.empty()) return dir;
    }
    static const std::array<const char*, 11> kNames{
        "Downloads", "Загрузки",  "Завантаження",   "Téléchargements",
        "Descargas", "Scaricati", "Transferências", "İndirilenler",
        "Λήψεις",    "Pobrane",   "Stažené"};
    for (const char* name : kNames) {
      std::string dir = (fs::path(home) / name).string();
      if (isExistingDir(dir)) return dir;
    }
  }
  return tempDir(env);
}

}  // namespace lumeno
