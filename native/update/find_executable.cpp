/*
 * Picks the program out of an unpacked package and gives it execute permission. It gathers the
 * folder's entries, sorts them, keeps the largest candidate, then widens that file's mode. Entries
 * that cannot be examined are passed over, and a folder that cannot be opened ends in the same
 * exception as one without a candidate.
 */
#include "update/find_executable.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace lumeno::update {

namespace fs = std::filesystem;

std::string findExecutable(const std::string& folder, const std::string& installedName) {
  std::vector<fs::path> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path());
  std::sort(names.begin(), names.end());

  constexpr auto kAnyExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  fs::path best;
  std::uintmax_t bestSize = 0;
  for (const auto& path : names) {
    // Looks at the entry itself, so a symbolic link is skipped even when it points to a program.
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status)) continue;
    bool executable = (status.permissions() & kAnyExec) != fs::perms::none;
    if (!executable && path.filename() != installedName) continue;
    std::uintmax_t size = fs::file_size(path, ec);
    if (ec) continue;
    // The strict comparison keeps the earlier name on equal sizes; the empty test lets a file of
    // size 0 be taken first.
    if (best.empty() || size > bestSize) {
      best = path;
      bestSize = size;
    }
  }
  if (best.empty())
    throw std::runtime_error("no application executable found inside the downloaded archive");

  // A package made on a system that does not record modes may hold the program without its
  // execute bits; whoever may read it may also run it.
  fs::perms current = fs::status(best, ec).permissions();
  // Mode 0640 becomes 0750: the group may read, others may not.
  fs::perms add = fs::perms::owner_exec;
  if ((current & fs::perms::group_read) != fs::perms::none) add |= fs::perms::group_exec;
  if ((current & fs::perms::others_read) != fs::perms::none) add |= fs::perms::others_exec;
  fs::permissions(best, add, fs::perm_options::add, ec);
  return best.string();
}

}  // namespace lumeno::update
