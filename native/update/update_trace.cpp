/*
 * Works out where the update trace lives and appends timestamped lines to it. Each append opens
 * and closes the file by itself, so no descriptor or state is kept between calls.
 */
#include "update/update_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

namespace lumeno::update {

namespace fs = std::filesystem;

std::string updateTracePath(const std::string& slug, const EnvLookup& env) {
  std::string config = envValue(env, "XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') {
    std::string home = envValue(env, "HOME");
    config = home.empty() ? std::string() : (fs::path(home) / ".config").string();
  }
  if (config.empty()) config = tempDir(env);
  return (fs::path(config) / slug / "update.log").string();
}

void appendUpdateTrace(const std::string& path, const std::string& message,
                       std::chrono::system_clock::time_point now) {
  std::error_code ec;
  fs::path file(path);
  fs::create_directories(file.parent_path(), ec);
  if (ec) return;
  std::uintmax_t size = fs::file_size(file, ec);
  // A missing file makes file_size set ec, which is simply taken as nothing to remove. A file of
  // 65536 bytes is kept; one of 65537 is deleted and recreated by the open below.
  if (!ec && size > kTraceRestartBytes) fs::remove(file, ec);

  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = "[" + std::string(stamp) + "] " + message + "\n";

  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace lumeno::update
