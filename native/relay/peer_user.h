#pragma once

#include <sys/types.h>

#include <optional>

namespace lumeno::relay {

// The user owning the other end of an accepted loopback TCP connection. TCP sockets carry no
// peer credentials, so the kernel's socket table is asked for the peer socket's owner.
// nullopt when the peer socket cannot be found (it is gone, or it is not on this host).
std::optional<uid_t> loopbackPeerUid(int connectedFd);

// True only when the peer is found and runs as this process's effective user.
bool peerIsOwnUser(int connectedFd);

}  // namespace lumeno::relay
