/*
 * Finds appliances by multicasting an mDNS query on the selected interfaces and collecting
 * responses until a fixed deadline. discoverLocalDevices opens the sockets, starts a Reader on
 * each, sends the query and repeats it every second, all on one io_context run by the calling
 * thread. The Readers feed one shared MdnsCollector, whose devices are read once the loop has
 * ended. Closing the sockets at the deadline ends the pending receives and lets the loop finish.
 */
#include "lan/mdns_browse.h"

#include <sys/socket.h>

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/multicast.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "diag/log_ring.h"
#include "lan/mdns_collector.h"
#include "lan/mdns_interfaces.h"
#include "lan/mdns_query.h"

namespace lumeno::lan {

namespace {

using asio::ip::udp;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kDefaultTimeoutMs = 5000;
constexpr std::int64_t kMaxTimeoutMs = 30000;
// Larger than any UDP payload over IPv4, so no datagram is cut short.
constexpr std::size_t kReceiveBuffer = 65536;
constexpr auto kResendInterval = std::chrono::seconds(1);

const asio::ip::address_v4 kGroup = asio::ip::make_address_v4(kMdnsGroup);

// Other mDNS listeners (the system's responder) keep the port; we only share it.
void sharePort(udp::socket& socket) {
  // Failures are ignored here; if the port cannot be shared, the bind that follows reports it.
  asio::error_code ignored;
  socket.set_option(udp::socket::reuse_address(true), ignored);
  int on = 1;
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
}

// A socket on 5353 joined to the group on `iface` (the default interface when unspecified).
std::unique_ptr<udp::socket> openGroupSocket(asio::io_context& io,
                                             const asio::ip::address_v4& iface,
                                             asio::error_code& ec) {
  auto socket = std::make_unique<udp::socket>(io);
  socket->open(udp::v4(), ec);
  if (ec) return nullptr;
  sharePort(*socket);
  // Bound to the group address, this socket receives on Linux only datagrams sent to the group;
  // replies sent straight to the asker arrive on the query socket's own port.
  socket->bind(udp::endpoint(kGroup, kMdnsPort), ec);
  if (ec) return nullptr;
  socket->set_option(asio::ip::multicast::join_group(kGroup, iface), ec);
  if (ec) return nullptr;
  asio::error_code ignored;
  if (!iface.is_unspecified())
    socket->set_option(asio::ip::multicast::outbound_interface(iface), ignored);
  socket->set_option(asio::ip::multicast::enable_loopback(false), ignored);
  socket->set_option(asio::ip::multicast::hops(255), ignored);
  return socket;
}

// A socket on `local` with an ephemeral port sending its multicast out of that interface.
std::unique_ptr<udp::socket> openQuerySocket(asio::io_context& io,
                                             const asio::ip::address_v4& local,
                                             asio::error_code& ec) {
  auto socket = std::make_unique<udp::socket>(io);
  socket->open(udp::v4(), ec);
  if (ec) return nullptr;
  socket->bind(udp::endpoint(local, 0), ec);
  if (ec) return nullptr;
  asio::error_code ignored;
  if (!local.is_unspecified())
    socket->set_option(asio::ip::multicast::outbound_interface(local), ignored);
  socket->set_option(asio::ip::multicast::hops(255), ignored);
  return socket;
}

// An interface can add up to two sockets, and one that fails to open is skipped, so a single bad
// interface does not end the browse. The unspecified address is tried only when no interface gave
// a socket, and the error is thrown only when that fails for both kinds too.
std::vector<std::unique_ptr<udp::socket>> openSockets(asio::io_context& io) {
  std::vector<std::unique_ptr<udp::socket>> sockets;
  for (const auto& iface : selectMdnsInterfaces(listInterfaces())) {
    asio::error_code ec;
    if (auto s = openGroupSocket(io, iface.address, ec)) sockets.push_back(std::move(s));
    if (auto s = openQuerySocket(io, iface.address, ec)) sockets.push_back(std::move(s));
  }
  if (!sockets.empty()) return sockets;

  asio::error_code groupError;
  asio::error_code anyError;
  if (auto s = openGroupSocket(io, asio::ip::address_v4::any(), groupError))
    sockets.push_back(std::move(s));
  if (auto s = openQuerySocket(io, asio::ip::address_v4::any(), anyError))
    sockets.push_back(std::move(s));
  if (sockets.empty()) {
    throw std::runtime_error("mDNS listen failed: " + groupError.message() + " / " +
                             anyError.message());
  }
  return sockets;
}

// Receives until the socket is closed at the deadline or fails.
class Reader : public std::enable_shared_from_this<Reader> {
 public:
  Reader(udp::socket& socket, MdnsCollector& collector) : socket_(socket), collector_(collector) {}

  // The handler holds a shared_ptr to the Reader, keeping the buffer and sender alive while a
  // receive is pending. The next receive starts only after ingest returns, so the buffer is not
  // overwritten during parsing. Socket and collector are plain references and must outlive the
  // event loop.
  void start() {
    auto self = shared_from_this();
    socket_.async_receive_from(asio::buffer(buffer_), sender_,
                               [self](const asio::error_code& ec, std::size_t size) {
                                 if (ec) return;
                                 self->collector_.ingest({self->buffer_.data(), size},
                                                         self->sender_.address().to_string());
                                 self->start();
                               });
  }

 private:
  udp::socket& socket_;
  MdnsCollector& collector_;
  std::array<std::uint8_t, kReceiveBuffer> buffer_{};
  udp::endpoint sender_;
};

void sendQuery(std::vector<std::unique_ptr<udp::socket>>& sockets,
               const std::vector<std::uint8_t>& query) {
  const udp::endpoint group(kGroup, kMdnsPort);
  for (auto& socket : sockets) {
    asio::error_code ignored;
    socket->send_to(asio::buffer(query), group, 0, ignored);
  }
}

}  // namespace

std::chrono::milliseconds discoverTimeout(std::int64_t timeoutMs) {
  if (timeoutMs < 1) timeoutMs = kDefaultTimeoutMs;
  if (timeoutMs > kMaxTimeoutMs) timeoutMs = kMaxTimeoutMs;
  return std::chrono::milliseconds(timeoutMs);
}

std::vector<LocalDevice> discoverLocalDevices(std::int64_t timeoutMs) {
  const auto timeout = discoverTimeout(timeoutMs);
  // Taken before the sockets open, so set-up time counts towards the time-out.
  const auto deadline = Clock::now() + timeout;

  std::vector<std::uint8_t> query;
  try {
    query = buildMdnsQuery();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("build mDNS query: ") + e.what());
  }

  asio::io_context io;
  auto sockets = openSockets(io);
  MdnsCollector collector;
  for (auto& socket : sockets) std::make_shared<Reader>(*socket, collector)->start();

  sendQuery(sockets, query);

  asio::steady_timer resend(io);
  // Each wait is set from the previous planned time, not from now, so delays do not add up. With
  // 5000 ms the query goes out at once and then at about 1, 2, 3 and 4 s; the slot at 5 s is not
  // before the deadline and is dropped.
  std::function<void(Clock::time_point)> scheduleResend = [&](Clock::time_point at) {
    if (at >= deadline) return;
    resend.expires_at(at);
    resend.async_wait([&, at](const asio::error_code& ec) {
      if (ec) return;
      sendQuery(sockets, query);
      scheduleResend(at + kResendInterval);
    });
  };
  scheduleResend(Clock::now() + kResendInterval);

  asio::steady_timer end(io);
  end.expires_at(deadline);
  end.async_wait([&](const asio::error_code&) {
    // A pending wait would keep io.run() from returning.
    resend.cancel();
    for (auto& socket : sockets) {
      asio::error_code ignored;
      socket->close(ignored);
    }
  });
  // The handlers use this function's locals by reference, so the loop has to drain before they go
  // out of scope.
  io.run();

  auto devices = collector.devices();
  goLogPush("INFO", "DiscoverLocalDevices: %d device(s) in %dms over %d socket(s) [%s]",
            static_cast<int>(devices.size()), static_cast<int>(timeout.count()),
            static_cast<int>(sockets.size()), describeDevices(devices).c_str());
  return devices;
}

}  // namespace lumeno::lan
