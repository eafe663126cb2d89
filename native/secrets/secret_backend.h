#pragma once

#include <optional>
#include <string>

namespace lumeno {

// Outcome of one credential-store operation. `ok` false means the store did not answer (no
// service, locked, timed out); `error` then says why.
struct SecretResult {
  bool ok = false;
  std::optional<std::string> value;  // lookups only: nullopt when the key is not stored
  std::string error;
};

// A place that keeps secrets for the signed-in desktop user.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  virtual SecretResult lookup(const std::string& key) = 0;
  virtual SecretResult store(const std::string& key, const std::string& value) = 0;
  virtual SecretResult remove(const std::string& key) = 0;
};

}  // namespace lumeno
