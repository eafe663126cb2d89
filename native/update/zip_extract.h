#pragma once

#include <string>

namespace lumeno::update {

// Unpacks a zip archive into `folder`, entry by entry in archive order. Entries that would land
// outside the folder, and entries that are not plain files or folders (symbolic links above
// all, which could point anywhere), stop the extraction with
// "archive entry escapes the extraction dir: <name>". Throws std::runtime_error; entries
// written before a failure stay in place.
void extractZip(const std::string& archivePath, const std::string& folder);

}  // namespace lumeno::update
