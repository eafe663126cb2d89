/*
 * Decides whether an installed program can be updated in place, from its path, dpkg's answer and
 * the folder's write permission.
 */
#include "update/install_road.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

extern char** environ;

namespace lumeno::update {

namespace {

// `dpkg-query -S` answers 0 exactly when an installed package lists the path.
bool dpkgOwns(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = "dpkg-query";
  std::string option = "-S";
  std::string target = path;
  char* argv[] = {program.data(), option.data(), target.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "dpkg-query", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;  // no dpkg: nothing is owned by it
  int status = 0;
  // Retried when a signal interrupts the wait; otherwise the child would stay unreaped and its
  // answer be lost.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool ownedByPackageManager(const std::string& executable) {
  // The slash after usr matters: /usr/bin/app matches at once without starting a process, while
  // /usrlocal/app is left to dpkg.
  return executable.rfind("/usr/", 0) == 0 || dpkgOwns(executable);
}

bool needsManualInstall(const std::string& executable) {
  std::string folder = std::filesystem::path(executable).parent_path().string();
  // For /opt/app/run the folder asked about is /opt/app, since swapping a file changes its
  // folder's entries.
  return ownedByPackageManager(executable) || ::access(folder.c_str(), W_OK) != 0;
}

}  // namespace lumeno::update
