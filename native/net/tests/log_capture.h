/*
 * Gives tests the native log text added after a chosen moment, by remembering the whole text at
 * construction and later cutting off that many leading characters.
 */
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "diag/log_ring.h"

namespace lumeno::net::testing {

// The native log lines written since construction.
class LogCapture {
 public:
  LogCapture() : before_(goLogText()) {}
  std::vector<std::string> lines() const {
    std::string now = goLogText();
    // Only the length of the old text matters here. Taking the smaller size keeps substr from
    // throwing if the log text has become shorter; the result is then empty.
    std::istringstream fresh(now.substr(std::min(before_.size(), now.size())));
    std::vector<std::string> out;
    for (std::string line; std::getline(fresh, line);) out.push_back(line);
    return out;
  }
  // Lines holding " LEVEL | ".
  std::vector<std::string> at(const std::string& level) const {
    std::vector<std::string> out;
    for (const auto& line : lines()) {
      if (line.find("] " + level + " | ") != std::string::npos) out.push_back(line);
    }
    return out;
  }

 private:
  std::string before_;
};

// The message part of a log line.
inline std::string messageOf(const std::string& line) {
  std::size_t bar = line.find(" | ");
  return bar == std::string::npos ? line : line.substr(bar + 3);
}

}  // namespace lumeno::net::testing
