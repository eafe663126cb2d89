#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>

namespace lumeno {

// The user owning the other end of an accepted loopback TCP connection. TCP sockets carry no
// peer credentials, so the kernel's socket table is asked for the peer socket's owner.
// nullopt when the peer socket cannot be found (it is gone, or it is not on this host).
std::optional<uid_t> loopbackPeerUid(int connectedFd);

using PeerUidLookup = std::function<std::optional<uid_t>(int connectedFd)>;

// An admission check for loopback listeners: true only when `lookup` finds the peer and it runs
// as `own`. Loopback ports are open to every local user; only ours may talk to us.
std::function<bool(int connectedFd)> peerIsUser(uid_t own, PeerUidLookup lookup = loopbackPeerUid);

// peerIsUser with this process's effective user and the kernel's socket table.
bool peerIsOwnUser(int connectedFd);

}  // namespace lumeno
