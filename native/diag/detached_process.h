#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace lumeno {

// A program started outside this process's lifetime: in its own session, standard streams on
// /dev/null, no other inherited descriptors, arguments passed as a list (never through a
// shell). After `delay`, the first step runs; each later step runs only when the one before it
// could not be started or exited with a failure status.
struct DetachedPlan {
  std::chrono::milliseconds delay{0};
  std::vector<std::vector<std::string>> steps;
};

// Starts the plan without waiting for it. Programs named without a "/" are looked up in PATH;
// steps whose program is missing are left out. Returns an error text, empty on success.
std::string startDetached(const DetachedPlan& plan);

// The full path of `program` found through PATH ("/"-containing names are taken as they are);
// empty when there is no such executable.
std::string findInPath(const std::string& program);

}  // namespace lumeno
