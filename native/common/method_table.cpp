#include "common/method_table.h"

#include <cmath>
#include <limits>

namespace lumeno {

void MethodTable::add(const std::string& name, BoundMethod method) {
  if (methods_.contains(name)) throw std::logic_error("method bound twice: " + name);
  methods_.emplace(name, std::move(method));
}

void MethodTable::onClose(std::function<void()> hook) { closeHooks_.push_back(std::move(hook)); }

void MethodTable::runCloseHooks() const {
  for (const auto& hook : closeHooks_) hook();
}

const BoundMethod* MethodTable::find(const std::string& name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? nullptr : &it->second;
}

std::vector<std::string> MethodTable::names() const {
  std::vector<std::string> out;
  out.reserve(methods_.size());
  for (const auto& [name, method] : methods_) out.push_back(name);
  return out;
}

namespace binding {

void wrongArgument(const std::string& method, std::size_t index, const char* want) {
  throw MethodError(method + ": argument " + std::to_string(index + 1) + " must be " + want);
}

const Json* argumentAt(const Json& args, std::size_t index) {
  if (!args.is_array() || index >= args.size()) return nullptr;
  return &args[index];
}

void checkCount(const std::string& method, const Json& args, std::size_t count) {
  if (args.is_array() && args.size() <= count) return;
  if (count == 0) throw MethodError(method + ": takes no arguments");
  throw MethodError(method + ": takes at most " + std::to_string(count) +
                    (count == 1 ? " argument" : " arguments"));
}

std::string Reader<std::string>::read(const std::string& method, const Json& args,
                                      std::size_t index) {
  const Json* value = argumentAt(args, index);
  if (value == nullptr || !value->is_string()) wrongArgument(method, index, "a string");
  return value->get<std::string>();
}

std::int64_t Reader<std::int64_t>::read(const std::string& method, const Json& args,
                                        std::size_t index) {
  const Json* value = argumentAt(args, index);
  if (value != nullptr) {
    if (value->is_number_unsigned()) {
      if (value->get<std::uint64_t>() <=
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return value->get<std::int64_t>();
      }
    } else if (value->is_number_integer()) {
      return value->get<std::int64_t>();
    } else if (value->is_number_float()) {
      // The page's numbers are doubles; a whole one in range is an integer.
      double d = value->get<double>();
      if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18) {
        return static_cast<std::int64_t>(d);
      }
    }
  }
  wrongArgument(method, index, "an integer");
}

int Reader<int>::read(const std::string& method, const Json& args, std::size_t index) {
  std::int64_t value = Reader<std::int64_t>::read(method, args, index);
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    wrongArgument(method, index, "an integer of 32 bits");
  }
  return static_cast<int>(value);
}

bool Reader<bool>::read(const std::string& method, const Json& args, std::size_t index) {
  const Json* value = argumentAt(args, index);
  if (value == nullptr || !value->is_boolean()) wrongArgument(method, index, "a boolean");
  return value->get<bool>();
}

StringMap Reader<StringMap>::read(const std::string& method, const Json& args, std::size_t index) {
  const Json* value = argumentAt(args, index);
  if (value == nullptr || !value->is_object()) wrongArgument(method, index, "a map of strings");
  StringMap out;
  for (const auto& [key, item] : value->items()) {
    if (!item.is_string()) wrongArgument(method, index, "a map of strings");
    out.emplace(key, item.get<std::string>());
  }
  return out;
}

Json Reader<Json>::read(const std::string& method, const Json& args, std::size_t index) {
  const Json* value = argumentAt(args, index);
  if (value == nullptr) wrongArgument(method, index, "given");
  return *value;
}

}  // namespace binding

}  // namespace lumeno
