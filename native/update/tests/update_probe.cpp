// Stands in for the installed application in the swap test. Started with LUMENO_PROBE_MARKER
// set, it writes how it was started to that file: its path, its session and the descriptors it
// holds.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int, char** argv) {
  const char* marker = std::getenv("LUMENO_PROBE_MARKER");
  if (marker == nullptr) return 0;
  std::string report = std::string("argv0=") + argv[0] + "\n";
  report += "sid=" + std::to_string(getsid(0)) + "\n";
  report += "fds=";
  if (DIR* dir = opendir("/proc/self/fd")) {
    int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      if (std::atoi(entry->d_name) == own) continue;
      report += std::string(entry->d_name) + " ";
    }
    closedir(dir);
  }
  report += "\n";
  std::string temp = std::string(marker) + ".tmp";
  if (FILE* out = std::fopen(temp.c_str(), "w")) {
    std::fputs(report.c_str(), out);
    std::fclose(out);
    std::rename(temp.c_str(), marker);
  }
  return 0;
}
