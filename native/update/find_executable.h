#pragma once

#include <string>

namespace lumeno::update {

// The new application inside an unpacked package: among the regular files directly in `folder`
// (sub-folders are not searched) that are executable or carry the installed executable's name,
// the largest; on a tie the first in name order. It is made executable for its owner, group and
// others who may read it. Throws std::runtime_error
// "no application executable found inside the downloaded archive".
std::string findExecutable(const std::string& folder, const std::string& installedName);

}  // namespace lumeno::update
