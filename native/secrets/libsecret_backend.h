#pragma once

#include <chrono>
#include <memory>

#include "secrets/secret_backend.h"

namespace lumeno {

// The freedesktop Secret Service (a running keyring daemon on the session bus), through
// libsecret. Each call gives up after `timeout`, so a keyring that waits for an unlock prompt
// nobody answers cannot hang the caller.
std::unique_ptr<SecretBackend> makeLibsecretBackend(
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace lumeno
