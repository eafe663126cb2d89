// Throughput and memory of the relays against doing the same work directly on loopback.
// Prints figures and ratios; it asserts nothing about speed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/base64.h"
#include "common/peer_user.h"
#include "net/http_client.h"
#include "relay/conference_tunnel.h"
#include "relay/hls_bridge.h"
#include "relay/hls_lan_fetch.h"
#include "testing/raw_http_client.h"

namespace {

using namespace lumeno;
using namespace lumeno::relay;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Looks for a line such as "VmRSS:     5120 kB" and returns 5120. The field name needs its colon
// because the match is a plain prefix; atol skips the padding and stops at the unit. Returns -1
// when no line starts with the field.
long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return -1;
}

// Writing 5 to clear_refs sets the kernel's VmHWM back to the current resident size, so a later
// VmHWM reading is the peak since this call. The temporary stream flushes and closes at the end of
// the statement, before the next reading.
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Runs `fetch` for every target at once and returns the wall time.
double timeConcurrent(const std::vector<std::string>& targets,
                      const std::function<std::size_t(const std::string&)>& fetch,
                      std::size_t expectEach) {
  auto start = Clock::now();
  std::vector<std::future<std::size_t>> running;
  // std::launch::async gives each target its own thread. The default policy may defer the calls,
  // which would then run one after another inside get().
  for (const auto& t : targets) running.push_back(std::async(std::launch::async, fetch, t));
  // get() waits for each fetch, so the time covers the slowest one. A wrong size is only reported
  // on stderr and the round still counts.
  for (auto& r : running) {
    if (r.get() != expectEach) std::fprintf(stderr, "short answer\n");
  }
  return secondsSince(start);
}

void benchBridge() {
  const std::size_t bigSize = std::size_t{20} << 20;
  const std::size_t smallSize = std::size_t{2} << 20;
  std::string big(bigSize, 'B');
  std::string small(smallSize, 's');
  // The stand-in appliance is the bridge's own server type: its listen backlog takes nine
  // players connecting at once without SYN retries, so the figures compare transfer work.
  LoopbackHttpServer appliance([&](const ServerRequest& request) {
    // Every path except /rec/big.ts gets the 2 MiB body, so seg0.ts to seg8.ts need no list. The
    // lambda refers to big and small, which are declared before the server and so outlive it.
    return ServerAnswer{200,
                        {{"Content-Type", "application/octet-stream"}},
                        request.path == "/rec/big.ts" ? big : small};
  });
  int appliancePort = appliance.start();

  // The page callback does nothing because a local session is fetched through hlsFetchLan and
  // never asks the page.
  HlsBridge bridge(HlsBridgeOptions{[](const Json&) {}, hlsFetchLan, net::isLocalApplianceHost});
  int bridgePort = ::lumeno::testing::portOf(bridge.start());
  // The base ends in /rec/, so a bridged request for big.ts reaches the appliance as /rec/big.ts,
  // the same path the direct fetch uses.
  std::string sid =
      bridge.registerLocal("http://127.0.0.1:" + std::to_string(appliancePort) + "/rec/", "tok");

  auto direct = [&](const std::string& path) {
    return ::lumeno::testing::rawGet(appliancePort, "/rec/" + path).body.size();
  };
  auto bridged = [&](const std::string& path) {
    return ::lumeno::testing::rawGet(bridgePort, "/hls/" + sid + "/" + path).body.size();
  };

  std::vector<std::string> nine;
  for (int i = 0; i < 9; ++i) nine.push_back("seg" + std::to_string(i) + ".ts");
  // Memory first, while the heap holds nothing from earlier rounds.
  resetPeakRss();
  long before = statusKiB("VmRSS:");
  timeConcurrent(nine, bridged, smallSize);
  long peak = statusKiB("VmHWM:");
  // VmRSS and VmHWM are in KiB. A rise of 36864 KiB is 36 MiB, which over the 18 MiB served prints
  // as 2.00 x the bytes.
  std::printf("hls bridge, peak memory for 9 x 2 MiB at once: +%.1f MiB (%.2f x the bytes)\n",
              (peak - before) / 1024.0, (peak - before) / 1024.0 / mib(9 * smallSize));

  // The stand-in appliance and the reading client live in this process too: the same segment
  // fetched directly shows their share, so the bridge's own is the difference.
  resetPeakRss();
  before = statusKiB("VmRSS:");
  direct("big.ts");
  // directPeak is already a rise over its own baseline, while peak below stays an absolute figure
  // until before is subtracted.
  const long directPeak = statusKiB("VmHWM:") - before;
  resetPeakRss();
  before = statusKiB("VmRSS:");
  bridged("big.ts");
  peak = statusKiB("VmHWM:");
  // With a bridged rise of 61440 KiB and a direct rise of 40960 KiB, the bridge's own share is
  // 20480 KiB, or 1.00 x the 20 MiB segment.
  std::printf(
      "hls bridge, peak memory for one 20 MiB segment: +%.1f MiB over %.1f MiB resident "
      "(%.2f x the segment); fetched directly +%.1f MiB, so the bridge's own %.2f x the "
      "segment\n",
      (peak - before) / 1024.0, before / 1024.0, (peak - before) / 1024.0 / mib(bigSize),
      directPeak / 1024.0, (peak - before - directPeak) / 1024.0 / mib(bigSize));

  constexpr int kRounds = 5;
  double directBig = 0;
  double bridgedBig = 0;
  // Direct and bridged fetches alternate within a round, so a slow spell on the machine touches
  // both sums instead of only one side.
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    direct("big.ts");
    directBig += secondsSince(start);
    start = Clock::now();
    bridged("big.ts");
    bridgedBig += secondsSince(start);
  }
  // Five rounds move 100 MiB each way; 0.5 s in total would print as 200 MiB/s. A time ratio above
  // 1 means the bridge is slower.
  std::printf(
      "hls bridge, one 20 MiB segment: direct %.0f MiB/s, bridged %.0f MiB/s, "
      "bridged/direct time %.2f\n",
      mib(bigSize) * kRounds / directBig, mib(bigSize) * kRounds / bridgedBig,
      bridgedBig / directBig);

  double directNine = 0;
  double bridgedNine = 0;
  for (int i = 0; i < kRounds; ++i) {
    directNine += timeConcurrent(nine, direct, smallSize);
    bridgedNine += timeConcurrent(nine, bridged, smallSize);
  }
  std::printf(
      "hls bridge, 9 players x 2 MiB at once: direct %.0f MiB/s, bridged %.0f MiB/s, "
      "bridged/direct time %.2f\n",
      mib(9 * smallSize) * kRounds / directNine, mib(9 * smallSize) * kRounds / bridgedNine,
      bridgedNine / directNine);
}

int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  return fd;
}

// Reads and discards until at least `want` bytes have come. A smaller result means the peer closed
// or recv failed; a larger one is possible when the sender goes on past `want`, since the last
// recv may fill the whole buffer.
std::size_t drain(int fd, std::size_t want) {
  std::vector<char> buffer(1 << 16);
  std::size_t got = 0;
  while (got < want) {
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// Plain loopback copy of the same bytes, the floor both directions are measured against.
double rawLoopbackSeconds(std::size_t total) {
  // The port stays zero from the initialiser, so the kernel picks a free one and getsockname reads
  // it back.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  // One thread can connect and then accept, because the kernel completes the handshake into the
  // listen backlog before accept is called.
  int client = connectLoopback(ntohs(addr.sin_port));
  int server = ::accept(listener, nullptr, nullptr);
  std::string chunk(16384, 'r');
  auto start = Clock::now();
  // The reader has to run alongside the sends. Once both socket buffers were full, a blocking send
  // with nobody reading would never return.
  auto reader = std::async(std::launch::async, [&] { return drain(server, total); });
  for (std::size_t sent = 0; sent < total; sent += chunk.size()) {
    ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
  }
  // The clock stops only after the last byte is read, not when it is merely queued in the socket.
  // 10 MiB is exactly 640 chunks of 16384 bytes, so nothing is sent beyond the total.
  reader.get();
  double seconds = secondsSince(start);
  ::close(client);
  ::close(server);
  ::close(listener);
  return seconds;
}

void benchTunnel() {
  const std::size_t total = std::size_t{10} << 20;
  std::mutex mu;
  std::condition_variable changed;
  std::string sid;
  std::size_t received = 0;
  // The emit callback runs on the tunnel's I/O thread, so sid and received are touched under mu.
  // All four locals are declared before the tunnel and are still alive when its destructor joins
  // that thread.
  ConferenceTunnel tunnel(
      ConferenceTunnelOptions{[&](const Json& e) {
                                std::lock_guard<std::mutex> lock(mu);
                                if (e["op"] == "open") sid = e["sid"];
                                // The page decodes every chunk; so does the measurement.
                                if (e["op"] == "data")
                                  received += base64Decode(e["data"].get<std::string>())->size();
                                changed.notify_all();
                              },
                              peerIsOwnUser});
  std::string address = tunnel.listen();
  int fd = connectLoopback(std::stoi(address.substr(address.rfind(':') + 1)));
  {
    std::unique_lock<std::mutex> lock(mu);
    // The session id is known only from the "open" event, and write() needs it. The predicate also
    // covers an event that came before this wait began.
    changed.wait(lock, [&] { return !sid.empty(); });
  }
  double raw = rawLoopbackSeconds(total);

  // Page to socket: the page hands over base64 text chunk by chunk.
  std::string chunk(16384, 'p');
  auto start = Clock::now();
  // Without a concurrent reader the socket would fill up and tunnel.write() would wait out its
  // deadline and return false.
  auto reader = std::async(std::launch::async, [&] { return drain(fd, total); });
  for (std::size_t sent = 0; sent < total; sent += chunk.size()) {
    // Encoding is part of the measured time, as it is work the page has to do: 16384 bytes become
    // 21848 characters.
    tunnel.write(sid, base64Encode(chunk));
  }
  std::size_t arrived = reader.get();
  double toSocket = secondsSince(start);

  // Socket to page.
  std::string local(16384, 'l');
  start = Clock::now();
  for (std::size_t sent = 0; sent < total; sent += local.size()) {
    ::send(fd, local.data(), local.size(), MSG_NOSIGNAL);
  }
  {
    std::unique_lock<std::mutex> lock(mu);
    // The time ends when the callback has decoded the last byte, so it includes encoding and
    // decoding on the I/O thread.
    changed.wait(lock, [&] { return received >= total; });
  }
  double toPage = secondsSince(start);
  ::close(fd);
  std::printf(
      "conference tunnel, 10 MiB: page->socket %.0f MiB/s (%zu bytes arrived), "
      "socket->page %.0f MiB/s, raw loopback %.0f MiB/s; tunnel/raw time %.1f and %.1f\n",
      mib(total) / toSocket, arrived, mib(total) / toPage, mib(total) / raw, toSocket / raw,
      toPage / raw);
}

}  // namespace

int main() {
  // The bridge runs first because its figures are rises over VmRSS. Memory freed by an earlier
  // benchmark but kept by the allocator would lift that baseline and hide part of the growth.
  benchBridge();
  benchTunnel();
  return 0;
}
