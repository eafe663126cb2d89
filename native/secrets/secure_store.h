#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "secrets/secret_backend.h"

namespace lumeno {

// The page's secure store. Values go to the operating system's credential store; when that
// store does not answer, they are kept in memory for this run only (never written to disk in
// clear) and the switch is logged once.
class SecureStore {
 public:
  explicit SecureStore(std::unique_ptr<SecretBackend> backend);

  std::optional<std::string> get(const std::string& key);
  void set(const std::string& key, const std::string& value);
  void remove(const std::string& key);
  // "secret-service" while the credential store answers, "memory" after the fall-back.
  std::string backendName();

 private:
  void fallBack(const std::string& why);
  // Keeps the answer of a store call: true when the backend answered.
  bool answered(const SecretResult& result);

  std::mutex mu_;
  std::unique_ptr<SecretBackend> backend_;  // null once fallen back
  bool verified_ = false;                   // the backend has answered at least once
  std::map<std::string, std::string> memory_;
};

}  // namespace lumeno
