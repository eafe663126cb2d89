#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/shell_port.h"

namespace lumeno::testing {

namespace fs = std::filesystem;

// A fresh folder under the system temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "lumeno-diag-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeFile(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

inline std::vector<std::string> listDir(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Polls for a file to appear (processes started detached report through files).
inline bool waitForFile(const fs::path& path,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    if (fs::exists(path, ec)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Runs `body` in a child process whose files may grow to at most `maxFileBytes`, so writes
// beyond that fail with EFBIG. Returns what the body returned (its exit status).
inline int runWithFileSizeLimit(rlim_t maxFileBytes, const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{maxFileBytes, maxFileBytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

class FakeShell : public ShellPort {
 public:
  void emitEvent(const std::string&, const Json&) override {}
  std::string openUrl(const std::string&) override { return {}; }
  void shellLog(const std::string& line) override {
    std::lock_guard lock(mu_);
    lines_.push_back(line);
  }
  void quit() override {}
  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

// Fake "dbus-send" and "xdg-open" on PATH that record their arguments, one per line, into
// `<recordDir>/dbus-send` and `<recordDir>/xdg-open`. The D-Bus call fails unless told otherwise.
class FakeDesktopTools {
 public:
  explicit FakeDesktopTools(bool showItemsSucceeds = false) {
    fs::create_directories(bin_.path());
    writeTool("dbus-send", showItemsSucceeds ? 0 : 1);
    writeTool("xdg-open", 0);
    const char* old = std::getenv("PATH");
    oldPath_ = old ? old : "";
    ::setenv("PATH", bin_.str().c_str(), 1);
  }
  ~FakeDesktopTools() { ::setenv("PATH", oldPath_.c_str(), 1); }
  FakeDesktopTools(const FakeDesktopTools&) = delete;
  FakeDesktopTools& operator=(const FakeDesktopTools&) = delete;

  fs::path record(const std::string& tool) const { return records_.path() / tool; }

 private:
  void writeTool(const std::string& name, int exitCode) {
    fs::path tool = bin_.path() / name;
    fs::path out = records_.path() / name;
    writeFile(tool, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                        out.string() + ".tmp'\n/bin/mv '" + out.string() + ".tmp' '" +
                        out.string() + "'\nexit " + std::to_string(exitCode) + "\n");
    fs::permissions(tool, fs::perms::owner_all);
  }

  TempDir bin_;
  TempDir records_;
  std::string oldPath_;
};

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace lumeno::testing
