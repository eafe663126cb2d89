#pragma once

#include <string>
#include <vector>

namespace lumeno {

// The script that defines window.lumeno in the page: App.<Method>(...args) → Promise for every
// bound method, and EventsOn(name, callback) → unsubscribe. It needs the channel library's
// source (QWebChannel) to run before it.
std::string pageBootstrapScript(const std::vector<std::string>& methodNames);

}  // namespace lumeno
