/*
 * Finds the local user who owns the far end of a TCP connection on this machine, by asking the
 * kernel's socket diagnostics over netlink. The connection's two addresses are swapped to name the
 * peer's socket, one request is sent, and the user id is taken from the reply. A failure at any
 * step gives no id, and the admission test treats that as a refusal.
 */
#include "common/peer_user.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace lumeno {

namespace {

// Closes the netlink socket on each of the early returns that follow its opening.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Fills the socket id of the peer's own socket: its source is the peer, its destination us.
bool fillPeerSocketId(const sockaddr_storage& local, const sockaddr_storage& peer,
                      inet_diag_sockid& id) {
  if (local.ss_family == AF_INET) {
    const auto& l = reinterpret_cast<const sockaddr_in&>(local);
    const auto& p = reinterpret_cast<const sockaddr_in&>(peer);
    // If we listen on port 5000 and the peer connects from 40000, the id has source 40000 and
    // destination 5000. The ports are copied as they are, since both structures use network byte
    // order.
    id.idiag_sport = p.sin_port;
    id.idiag_dport = l.sin_port;
    std::memcpy(id.idiag_src, &p.sin_addr, sizeof p.sin_addr);
    std::memcpy(id.idiag_dst, &l.sin_addr, sizeof l.sin_addr);
    return true;
  }
  if (local.ss_family == AF_INET6) {
    const auto& l = reinterpret_cast<const sockaddr_in6&>(local);
    const auto& p = reinterpret_cast<const sockaddr_in6&>(peer);
    id.idiag_sport = p.sin6_port;
    id.idiag_dport = l.sin6_port;
    std::memcpy(id.idiag_src, &p.sin6_addr, sizeof p.sin6_addr);
    std::memcpy(id.idiag_dst, &l.sin6_addr, sizeof l.sin6_addr);
    return true;
  }
  return false;
}

}  // namespace

std::optional<uid_t> loopbackPeerUid(int connectedFd) {
  sockaddr_storage local{};
  sockaddr_storage peer{};
  socklen_t localLen = sizeof local;
  socklen_t peerLen = sizeof peer;
  // The families must match because fillPeerSocketId casts both addresses by the family of the
  // local one.
  if (::getsockname(connectedFd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
      ::getpeername(connectedFd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
      local.ss_family != peer.ss_family) {
    return std::nullopt;
  }
  // Header and body lie together because they are sent as a single message; fields not set below
  // stay zero.
  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.body.sdiag_family = static_cast<__u8>(local.ss_family);
  request.body.sdiag_protocol = IPPROTO_TCP;
  // Every state bit is set, so a peer that has already begun to close is still matched.
  request.body.idiag_states = ~0U;
  // The kernel's cookie for the peer's socket is not known here, so the match rests on addresses
  // and ports.
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  if (!fillPeerSocketId(local, peer, request.body.id)) return std::nullopt;

  Fd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (diag.get() < 0) return std::nullopt;
  // A zero port id in a netlink address means the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(diag.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof request)) {
    return std::nullopt;
  }
  // Aligned because the bytes are read in place as a message header.
  alignas(nlmsghdr) char buffer[8192];
  ssize_t n = ::recv(diag.get(), buffer, sizeof buffer, 0);
  // The request names one socket, so the first message is the whole answer.
  if (n < static_cast<ssize_t>(sizeof(nlmsghdr))) return std::nullopt;
  const auto* message = reinterpret_cast<const nlmsghdr*>(buffer);
  // An error reply, such as for a socket not found, has another type and ends here. The length
  // tests make sure a whole inet_diag_msg arrived before it is read.
  if (message->nlmsg_len > static_cast<std::size_t>(n) ||
      message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return std::nullopt;
  }
  const auto* info = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
  return static_cast<uid_t>(info->idiag_uid);
}

std::function<bool(int connectedFd)> peerIsUser(uid_t own, PeerUidLookup lookup) {
  return [own, lookup = std::move(lookup)](int connectedFd) {
    auto uid = lookup(connectedFd);
    // The id is tested for presence first, so an unknown owner is never compared.
    return uid.has_value() && *uid == own;
  };
}

// Compares with the effective user id, read again on each call.
bool peerIsOwnUser(int connectedFd) { return peerIsUser(::geteuid())(connectedFd); }

}  // namespace lumeno
