/*
 * Sends operations to the credential store until one fails, then works from a map in memory. The
 * public methods hold mu_ while they pass the backend's result to answered(), which drops the
 * backend on failure. The failing call then carries on with the map, so a value being set at that
 * moment is kept.
 */
#include "secrets/secure_store.h"

#include "common/method_table.h"
#include "diag/log_ring.h"

namespace lumeno {

SecureStore::SecureStore(std::unique_ptr<SecretBackend> backend) : backend_(std::move(backend)) {}

void SecureStore::fallBack(const std::string& why) {
  backend_.reset();
  goLogPush("ERROR",
            "secure store: credential store unavailable (%s); secrets kept in memory for this run",
            why.c_str());
}

bool SecureStore::answered(const SecretResult& result) {
  if (result.ok) {
    verified_ = true;
    return true;
  }
  fallBack(result.error);
  return false;
}

std::optional<std::string> SecureStore::get(const std::string& key) {
  std::lock_guard lock(mu_);
  if (backend_) {
    SecretResult r = backend_->lookup(key);
    if (answered(r)) return r.value;
  }
  // After a fall-back the map holds only what was set since, so a key stored earlier in the
  // backend reads as missing.
  auto it = memory_.find(key);
  if (it == memory_.end()) return std::nullopt;
  return it->second;
}

void SecureStore::set(const std::string& key, const std::string& value) {
  // The credential store takes C strings: it would keep only what comes before a NUL.
  if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
    throw MethodError("secure store: a key or value containing a NUL character cannot be stored");
  std::lock_guard lock(mu_);
  if (backend_) {
    if (answered(backend_->store(key, value))) return;
  }
  memory_[key] = value;
}

void SecureStore::remove(const std::string& key) {
  std::lock_guard lock(mu_);
  if (backend_) {
    if (answered(backend_->remove(key))) return;
  }
  memory_.erase(key);
}

std::string SecureStore::backendName() {
  std::lock_guard lock(mu_);
  // Ask once, so the page learns about a missing store before it relies on it.
  if (backend_ && !verified_) answered(backend_->lookup("lumeno-probe"));
  return backend_ ? "secret-service" : "memory";
}

}  // namespace lumeno
