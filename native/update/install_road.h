#pragma once

#include <string>

namespace lumeno::update {

// True when the package manager owns `executable`: it lies under /usr, or dpkg lists it as a
// file of an installed package.
bool ownedByPackageManager(const std::string& executable);

// True when the program at `executable` cannot replace itself in place: the package manager
// owns it, or this user cannot write its folder. Such an installation is updated by hand from
// the downloaded package instead of failing half-way through a swap.
bool needsManualInstall(const std::string& executable);

}  // namespace lumeno::update
