#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json.h"

namespace lumeno {

// Thrown by a bound method; the page's promise rejects with exactly what().
class MethodError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A bound method takes the page's arguments as a JSON array and returns the JSON result
// (null for methods without result). Any exception rejects the call with its what().
using Method = std::function<Json(const Json& args)>;

class MethodTable {
 public:
  void add(const std::string& name, Method method);
  const Method* find(const std::string& name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Method> methods_;
};

// Argument readers: a missing or mistyped argument rejects the call with a clear text.
std::string argString(const Json& args, std::size_t index);
std::int64_t argInt(const Json& args, std::size_t index);
bool argBool(const Json& args, std::size_t index);
std::map<std::string, std::string> argStringMap(const Json& args, std::size_t index);

}  // namespace lumeno
