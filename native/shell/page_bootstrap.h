#pragma once

#include <string>
#include <vector>

#include "common/json.h"

namespace lumeno {

// The script that defines window.lumeno in the page: App.<Method>(...args) → Promise for every
// bound method, and EventsOn(name, callback) → unsubscribe. It needs the channel library's
// source (QWebChannel) to run before it.
//
// `preloaded` maps bound methods whose answer is fixed for the life of the process to that
// answer: the page gets them without a round trip through the channel, which matters because
// the channel only connects after the page's scripts have started and the first screen waits
// on these answers.
std::string pageBootstrapScript(const std::vector<std::string>& methodNames,
                                const Json& preloaded = Json::object());

}  // namespace lumeno
