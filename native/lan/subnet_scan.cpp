#include "lan/subnet_scan.h"

#include <algorithm>
#include <array>
#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <memory>

#include "common/text.h"
#include "diag/log_ring.h"
#include "lan/probe_response.h"
#include "lan/scan_target.h"

namespace lumeno::lan {

namespace {

using asio::ip::tcp;

constexpr std::int64_t kDefaultProbeMs = 1500;
constexpr std::int64_t kMaxProbeMs = 10000;

// One probe: a bare TCP connect first, so silent addresses cost one time-out, then the GET on a
// fresh connection under its own overall time-out.
class HttpProbe : public std::enable_shared_from_this<HttpProbe> {
 public:
  HttpProbe(asio::io_context& io, tcp::endpoint endpoint, std::string request,
            std::chrono::milliseconds timeout, std::function<void(bool)> done)
      : io_(io),
        socket_(io),
        timer_(io),
        endpoint_(std::move(endpoint)),
        request_(std::move(request)),
        timeout_(timeout),
        done_(std::move(done)) {}

  void start() {
    armTimer();
    auto self = shared_from_this();
    socket_.async_connect(endpoint_, [self](const asio::error_code& ec) {
      if (ec) return self->finish(false);
      asio::error_code ignored;
      self->socket_.close(ignored);
      self->request();
    });
  }

 private:
  // Each phase has its own deadline; a late expiry of the previous phase must not touch the
  // next phase's socket.
  void armTimer() {
    ++phase_;
    timer_.expires_after(timeout_);
    auto self = shared_from_this();
    timer_.async_wait([self, phase = phase_](const asio::error_code& ec) {
      if (ec || phase != self->phase_) return;
      asio::error_code ignored;
      self->socket_.close(ignored);
    });
  }

  void request() {
    socket_ = tcp::socket(io_);
    armTimer();
    auto self = shared_from_this();
    socket_.async_connect(endpoint_, [self](const asio::error_code& ec) {
      if (ec) return self->finish(false);
      asio::async_write(self->socket_, asio::buffer(self->request_),
                        [self](const asio::error_code& wec, std::size_t) {
                          if (wec) return self->finish(false);
                          self->read();
                        });
    });
  }

  void read() {
    auto self = shared_from_this();
    socket_.async_read_some(asio::buffer(buffer_),
                            [self](const asio::error_code& ec, std::size_t size) {
                              ProbeResponseReader::Verdict verdict;
                              if (ec == asio::error::eof) {
                                verdict = self->reader_.end();
                              } else if (ec) {
                                return self->finish(false);
                              } else {
                                verdict = self->reader_.feed({self->buffer_.data(), size});
                              }
                              if (verdict == ProbeResponseReader::Verdict::kNeedMore)
                                return self->read();
                              self->finish(verdict == ProbeResponseReader::Verdict::kAppliance);
                            });
  }

  void finish(bool appliance) {
    if (!done_) return;
    ++phase_;
    timer_.cancel();
    asio::error_code ignored;
    socket_.close(ignored);
    auto done = std::move(done_);
    done_ = nullptr;
    done(appliance);
  }

  asio::io_context& io_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  tcp::endpoint endpoint_;
  std::string request_;
  std::chrono::milliseconds timeout_;
  std::function<void(bool)> done_;
  unsigned phase_ = 0;
  ProbeResponseReader reader_;
  std::array<char, 4096> buffer_{};
};

}  // namespace

std::chrono::milliseconds probeTimeout(std::int64_t timeoutMs) {
  if (timeoutMs <= 0) timeoutMs = kDefaultProbeMs;
  if (timeoutMs > kMaxProbeMs) timeoutMs = kMaxProbeMs;
  return std::chrono::milliseconds(timeoutMs);
}

AsyncProbe httpApplianceProbe(std::string userAgent, unsigned short port) {
  return [userAgent = std::move(userAgent), port](asio::io_context& io, const std::string& address,
                                                  std::chrono::milliseconds timeout,
                                                  std::function<void(bool)> done) {
    asio::error_code ec;
    auto ip = asio::ip::make_address(address, ec);
    if (ec) {
      asio::post(io, [done = std::move(done)] { done(false); });
      return;
    }
    std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    if (port != kApplianceHttpPort) host += ":" + std::to_string(port);
    std::string request = "GET /api/token/ HTTP/1.1\r\nHost: " + host +
                          "\r\nUser-Agent: " + userAgent +
                          "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    std::make_shared<HttpProbe>(io, tcp::endpoint(ip, port), std::move(request), timeout,
                                std::move(done))
        ->start();
  };
}

bool probeAppliance(const std::string& address, std::chrono::milliseconds timeout,
                    const AsyncProbe& probe) {
  asio::io_context io;
  bool result = false;
  probe(io, address, timeout, [&result](bool appliance) { result = appliance; });
  io.run();
  return result;
}

LocalDevice probedDevice(const std::string& address) {
  LocalDevice device;
  device.name = "Appliance at " + address;
  device.host = address;
  device.port = kApplianceHttpPort;
  device.addresses = {address};
  device.txt = {{"probe", "http"}};
  return device;
}

std::vector<LocalDevice> scanAddresses(const std::vector<std::string>& addresses,
                                       std::chrono::milliseconds timeout, const AsyncProbe& probe,
                                       std::size_t maxInFlight) {
  // Every probe runs on this one io_context and thread, so the result list needs no lock.
  asio::io_context io;
  std::vector<LocalDevice> found;
  std::size_t next = 0;
  std::size_t inFlight = 0;
  std::function<void()> launch = [&] {
    while (inFlight < maxInFlight && next < addresses.size()) {
      const std::string& address = addresses[next++];
      ++inFlight;
      probe(io, address, timeout, [&, address](bool appliance) {
        if (appliance) found.push_back(probedDevice(address));
        // Free the slot on a fresh turn so a probe finishing at once cannot recurse.
        asio::post(io, [&] {
          --inFlight;
          launch();
        });
      });
    }
  };
  launch();
  io.run();
  std::sort(found.begin(), found.end(),
            [](const LocalDevice& a, const LocalDevice& b) { return a.host < b.host; });
  return found;
}

std::vector<LocalDevice> scanSubnet(const std::string& target, std::int64_t timeoutMs,
                                    const AsyncProbe& probe) {
  auto addresses = expandScanTarget(trimSpace(target));
  goLogPush("INFO", "subnet scan: %s → %d host(s)", target.c_str(),
            static_cast<int>(addresses.size()));
  auto found = scanAddresses(addresses, probeTimeout(timeoutMs), probe);
  goLogPush("INFO", "subnet scan: %s → %d appliance(s)", target.c_str(),
            static_cast<int>(found.size()));
  return found;
}

}  // namespace lumeno::lan
