#include <gtest/gtest.h>

#include "secrets/libsecret_backend.h"
#include "secrets/secure_store.h"

namespace lumeno {
namespace {

TEST(Keyring, StoresReadsAndDeletesThroughTheSecretService) {
  SecureStore store(makeLibsecretBackend());
  ASSERT_EQ(store.backendName(), "secret-service");
  store.set("secure:refresh_token", "refresh-\xc3\xa9-1");
  store.set("secure:refresh_token", "refresh-2");
  EXPECT_EQ(store.get("secure:refresh_token"), "refresh-2");

  // A second store object sees the same value: it lives in the keyring, not in this object.
  SecureStore other(makeLibsecretBackend());
  EXPECT_EQ(other.get("secure:refresh_token"), "refresh-2");

  store.remove("secure:refresh_token");
  EXPECT_EQ(other.get("secure:refresh_token"), std::nullopt);
  EXPECT_EQ(other.backendName(), "secret-service");
}

}  // namespace
}  // namespace lumeno
