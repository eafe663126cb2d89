#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lumeno {

// Where the process environment comes from; tests hand in their own. nullopt for unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment, for production callers.
std::optional<std::string> processEnv(const std::string& name);

// The variable's value, empty when unset: for callers that treat both alike.
std::string envValue(const EnvLookup& env, const std::string& name);

}  // namespace lumeno
