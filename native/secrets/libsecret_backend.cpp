/*
 * Runs each secret operation as a blocking libsecret call with a time limit. A call first looks
 * for a session bus, then creates a GCancellable that a Watchdog thread cancels at the deadline,
 * and finally turns the outcome into a SecretResult. The Watchdog lives in an inner scope so that
 * its thread has been joined before the cancellable is released.
 */
#include "secrets/libsecret_backend.h"

#include <libsecret/secret.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace lumeno {

namespace {

// Items are matched by the schema name and the single "key" attribute. The entry with a null name
// ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "com.sentrova.Lumeno.SecureStore",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &kSchema;
}

// Without a session bus libsecret would try to auto-launch one; refuse early instead.
bool sessionBusReachable() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // A set address is accepted without being tried; a bad one surfaces later as an error from
  // libsecret. An empty one counts as unset.
  if (address && *address) return true;
  std::error_code ec;
  return std::filesystem::exists("/run/user/" + std::to_string(getuid()) + "/bus", ec);
}

// Cancels a GCancellable when the deadline passes before the guarded call returns.
class Watchdog {
 public:
  Watchdog(GCancellable* cancellable, std::chrono::milliseconds timeout)
      : thread_([this, cancellable, timeout] {
          std::unique_lock lock(mu_);
          // The predicate form returns done_, so false means the deadline passed first. It also
          // covers a call that finishes before this thread starts to wait.
          if (!cv_.wait_for(lock, timeout, [this] { return done_; }))
            g_cancellable_cancel(cancellable);
        }) {}
  ~Watchdog() {
    {
      // Setting done_ under the mutex keeps the notification from falling between the thread's
      // check and its wait, which would delay the join until the timeout.
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  // Declared last so that the mutex, the condition variable and the flag exist before the thread
  // starts to use them.
  std::thread thread_;
};

// Takes ownership of error: the message is copied before the GError is freed. The fallback text
// serves when there is no error or no message.
SecretResult failure(GError* error, const char* fallback) {
  SecretResult r;
  r.error = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return r;
}

class LibsecretBackend : public SecretBackend {
 public:
  explicit LibsecretBackend(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  SecretResult lookup(const std::string& key) override {
    if (!sessionBusReachable()) return noBus();
    GCancellable* cancellable = g_cancellable_new();
    GError* error = nullptr;
    gchar* value = nullptr;
    {
      Watchdog watchdog(cancellable, timeout_);
      value =
          secret_password_lookup_sync(schema(), cancellable, &error, "key", key.c_str(), nullptr);
    }
    g_object_unref(cancellable);
    if (error) return failure(error, "lookup failed");
    SecretResult r;
    r.ok = true;
    // Null without an error means the key is not stored, so ok stays true and value stays empty.
    if (value) {
      r.value = value;
      secret_password_free(value);
    }
    return r;
  }

  SecretResult store(const std::string& key, const std::string& value) override {
    if (!sessionBusReachable()) return noBus();
    GCancellable* cancellable = g_cancellable_new();
    GError* error = nullptr;
    gboolean stored = FALSE;
    {
      Watchdog watchdog(cancellable, timeout_);
      // Storing under a key that already exists replaces its item. The final nullptr ends the
      // variadic attribute list.
      stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Sentrova Lumeno",
                                          value.c_str(), cancellable, &error, "key", key.c_str(),
                                          nullptr);
    }
    g_object_unref(cancellable);
    if (!stored) return failure(error, "store failed");
    return SecretResult{true, std::nullopt, {}};
  }

  SecretResult remove(const std::string& key) override {
    if (!sessionBusReachable()) return noBus();
    GCancellable* cancellable = g_cancellable_new();
    GError* error = nullptr;
    {
      Watchdog watchdog(cancellable, timeout_);
      // FALSE without an error only means nothing was stored under the key.
      secret_password_clear_sync(schema(), cancellable, &error, "key", key.c_str(), nullptr);
    }
    g_object_unref(cancellable);
    if (error) return failure(error, "clear failed");
    return SecretResult{true, std::nullopt, {}};
  }

 private:
  static SecretResult noBus() { return SecretResult{false, std::nullopt, "no D-Bus session bus"}; }

  std::chrono::milliseconds timeout_;
};

}  // namespace

std::unique_ptr<SecretBackend> makeLibsecretBackend(std::chrono::milliseconds timeout) {
  return std::make_unique<LibsecretBackend>(timeout);
}

}  // namespace lumeno
