/*
 * Drives SecureStore through a fake backend that either answers each call or fails each call, then
 * once through the libsecret backend with a bus address that leads nowhere. The fake counts calls
 * through a pointer into the test, because the store owns the fake and destroys it on the first
 * failure, while the count is read afterwards.
 */
#include "secrets/secure_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "common/method_table.h"
#include "diag/log_ring.h"
#include "secrets/libsecret_backend.h"

namespace lumeno {
namespace {

class FakeBackend : public SecretBackend {
 public:
  explicit FakeBackend(bool answers, int* calls) : answers_(answers), calls_(calls) {}
  SecretResult lookup(const std::string& key) override {
    if (!count()) return down();
    auto it = values_.find(key);
    return {true, it == values_.end() ? std::nullopt : std::optional(it->second), {}};
  }
  SecretResult store(const std::string& key, const std::string& value) override {
    if (!count()) return down();
    values_[key] = value;
    return {true, std::nullopt, {}};
  }
  SecretResult remove(const std::string& key) override {
    if (!count()) return down();
    values_.erase(key);
    return {true, std::nullopt, {}};
  }

 private:
  bool count() {
    // Counted before the outcome is decided, so a refused call shows up in the total too.
    ++*calls_;
    return answers_;
  }
  static SecretResult down() { return {false, std::nullopt, "the keyring is locked"}; }
  bool answers_;
  int* calls_;
  std::map<std::string, std::string> values_;
};

std::size_t fallBackLines() {
  std::string text = goLogText();
  std::size_t count = 0;
  // Stepping one character past each match makes the next search find a later line instead of the
  // same one again.
  for (std::size_t at = 0;
       (at = text.find("credential store unavailable", at)) != std::string::npos; ++at)
    ++count;
  return count;
}

TEST(SecureStore, UsesTheCredentialStoreWhileItAnswers) {
  int calls = 0;
  SecureStore store(std::make_unique<FakeBackend>(true, &calls));
  EXPECT_EQ(store.backendName(), "secret-service");
  store.set("secure:refresh_token", "r1");
  EXPECT_EQ(store.get("secure:refresh_token"), "r1");
  store.remove("secure:refresh_token");
  EXPECT_EQ(store.get("secure:refresh_token"), std::nullopt);
  // The five calls are the probe made by backendName, then the set, the get, the remove and the
  // last get.
  EXPECT_EQ(calls, 5);
}

TEST(SecureStore, FallsBackToMemoryOnceAndSaysSoOnce) {
  int calls = 0;
  // The log may already hold such lines from other tests, so only the increase is checked.
  std::size_t before = fallBackLines();
  SecureStore store(std::make_unique<FakeBackend>(false, &calls));
  store.set("secure:access_token", "a1");
  store.set("secure:refresh_token", "r1");
  EXPECT_EQ(store.get("secure:access_token"), "a1");
  store.remove("secure:access_token");
  EXPECT_EQ(store.get("secure:access_token"), std::nullopt);
  EXPECT_EQ(store.get("secure:refresh_token"), "r1");
  EXPECT_EQ(store.backendName(), "memory");
  // The first set uses up the one call: it fails, the backend is dropped, and that value and the
  // later operations go to memory.
  EXPECT_EQ(calls, 1) << "a store that failed once is not asked again";
  EXPECT_EQ(fallBackLines(), before + 1);
  EXPECT_EQ(goLogText().find("r1"), std::string::npos) << "secret values never reach the log";
}

// The credential store keeps C strings: a NUL would silently cut the value short, so such a
// value is refused, in either store, and what was stored before stays.
TEST(SecureStore, RefusesKeysAndValuesWithNul) {
  // With false, the first set already causes the fall-back, so the refusals below are checked
  // against the memory map as well.
  for (bool answers : {true, false}) {
    int calls = 0;
    SecureStore store(std::make_unique<FakeBackend>(answers, &calls));
    store.set("secure:token", "old");
    // The explicit lengths keep the NUL inside the strings: 3 + 1 + 4 = 8 and 7 + 1 + 5 = 13.
    // Built without a length, the first would end at "new".
    for (const auto& [key, value] :
         {std::pair{std::string("secure:token"), std::string("new\0tail", 8)},
          std::pair{std::string("secure:\0token", 13), std::string("new")}}) {
      try {
        store.set(key, value);
        ADD_FAILURE() << "a NUL was accepted";
      } catch (const MethodError& error) {
        EXPECT_STREQ(error.what(),
                     "secure store: a key or value containing a NUL character cannot be stored");
      }
    }
    EXPECT_EQ(store.get("secure:token"), "old");
  }
}

// The only test in this binary that reaches libsecret, so its bus address is the one libsecret
// connects with.
TEST(SecureStore, UnreachableSessionBusFallsBackToMemory) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string restore = saved ? saved : "";
  // The address has to be non-empty. sessionBusReachable then lets the call through, and the
  // failure comes from libsecret itself and not from the early check.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumeno-bus", 1);
  SecureStore store(makeLibsecretBackend(std::chrono::seconds(2)));
  store.set("secure:access_token", "a1");
  EXPECT_EQ(store.backendName(), "memory");
  EXPECT_EQ(store.get("secure:access_token"), "a1");
  // A variable that was unset comes back as an empty one, which sessionBusReachable treats the
  // same way.
  setenv("DBUS_SESSION_BUS_ADDRESS", restore.c_str(), 1);
}

}  // namespace
}  // namespace lumeno
