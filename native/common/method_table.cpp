/*
 * Stores bound methods by name and reads typed values out of a JSON argument array. The readers
 * share one rule: an absent or null argument gives the type's empty value, and a wrong type throws
 * a MethodError that counts positions from one.
 */
#include "common/method_table.h"

#include <cmath>
#include <limits>

namespace lumeno {

void MethodTable::add(const std::string& name, Method method) {
  // A repeated name is a programming error, hence a logic_error and not a MethodError.
  if (methods_.contains(name)) throw std::logic_error("method bound twice: " + name);
  methods_.emplace(name, std::move(method));
}

// The pointer stays valid while further methods are added, because map entries do not move.
const Method* MethodTable::find(const std::string& name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? nullptr : &it->second;
}

std::vector<std::string> MethodTable::names() const {
  std::vector<std::string> out;
  out.reserve(methods_.size());
  for (const auto& [name, method] : methods_) out.push_back(name);
  return out;
}

namespace {

const Json& argAt(const Json& args, std::size_t index) {
  // Static, so the returned reference outlives the call.
  static const Json kNull;
  if (!args.is_array() || index >= args.size()) return kNull;
  return args[index];
}

MethodError badArg(std::size_t index, const char* want) {
  return MethodError("argument " + std::to_string(index + 1) + ": expected " + want);
}

}  // namespace

std::string argString(const Json& args, std::size_t index) {
  const Json& v = argAt(args, index);
  if (v.is_null()) return {};
  if (!v.is_string()) throw badArg(index, "string");
  return v.get<std::string>();
}

std::int64_t argInt(const Json& args, std::size_t index) {
  const Json& v = argAt(args, index);
  if (v.is_null()) return 0;
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // A float is accepted when it is whole: 3.0 gives 3, while 3.5 is refused.
    if (std::isfinite(d) && std::trunc(d) == d) {
      // Whole numbers beyond the 64-bit range saturate: converting them would be undefined.
      constexpr double kLimit = 9223372036854775808.0;  // 2^63
      // The two tests differ because 2^63 does not fit in 64 signed bits but -2^63 does.
      if (d >= kLimit) return std::numeric_limits<std::int64_t>::max();
      if (d < -kLimit) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(d);
    }
  }
  throw badArg(index, "integer");
}

bool argBool(const Json& args, std::size_t index) {
  const Json& v = argAt(args, index);
  if (v.is_null()) return false;
  if (!v.is_boolean()) throw badArg(index, "boolean");
  return v.get<bool>();
}

std::map<std::string, std::string> argStringMap(const Json& args, std::size_t index) {
  const Json& v = argAt(args, index);
  std::map<std::string, std::string> out;
  if (v.is_null()) return out;
  if (!v.is_object()) throw badArg(index, "map of strings");
  for (const auto& [key, value] : v.items()) {
    // One value that is not a string refuses the whole map.
    if (!value.is_string()) throw badArg(index, "map of strings");
    out.emplace(key, value.get<std::string>());
  }
  return out;
}

}  // namespace lumeno
