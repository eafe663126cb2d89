// Command-line entry to the LAN discovery methods, for namespace tests and measurements:
//   lan_tool discover <timeoutMs>
//   lan_tool scan <target> <timeoutMs>
//   lan_tool serve <address>...      answers GET /api/token/ like an appliance on port 80
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diag/log_ring.h"
#include "lan/local_device.h"
#include "lan/mdns_browse.h"
#include "lan/subnet_scan.h"

namespace {

// Exit status 2 marks a wrong command line, distinct from 1 for a command that failed.
int usage() {
  std::cerr
      << "usage: lan_tool discover <timeoutMs> | scan <target> <timeoutMs> | serve <address>...\n";
  return 2;
}

// Runs one server and one thread per address. Each port is bound here before its thread starts, so
// "serving" appears only once every address is bound; the joins then keep the process running.
int serve(const std::vector<std::string>& addresses) {
  std::vector<std::unique_ptr<httplib::Server>> servers;
  std::vector<std::thread> threads;
  for (const auto& address : addresses) {
    auto server = std::make_unique<httplib::Server>();
    server->Get("/api/token/", [](const httplib::Request&, httplib::Response& res) {
      res.status = 405;
      res.set_content("{\"detail\":\"Method \\\"GET\\\" not allowed.\"}", "application/json");
    });
    if (!server->bind_to_port(address, 80)) {
      std::cerr << "cannot bind " << address << ":80\n";
      return 1;
    }
    // The raw pointer is taken before the unique_ptr moves into the vector. Moving it, or growing
    // the vector, leaves the Server object where it is, so the thread's pointer stays valid.
    threads.emplace_back([raw = server.get()] { raw->listen_after_bind(); });
    servers.push_back(std::move(server));
  }
  // std::endl flushes, so a script reading through a pipe sees the line before the joins block.
  std::cout << "serving" << std::endl;
  for (auto& thread : threads) thread.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Drops the program name, which makes args[0] the subcommand.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  if (args[0] == "serve" && args.size() >= 2) return serve({args.begin() + 1, args.end()});

  // The same service calls the page's DiscoverLocalDevices and ScanSubnet make.
  try {
    if (args[0] == "discover" && args.size() == 2) {
      auto result =
          lumeno::lan::toJson(lumeno::lan::discoverLocalDevices(std::atoll(args[1].c_str())));
      // JSON goes to stdout and the log to stderr, so the result can be piped on its own.
      std::cout << result.dump() << std::endl;
      std::cerr << lumeno::goLogText();
      return 0;
    }
    if (args[0] == "scan" && args.size() == 3) {
      // Text that is not a number becomes 0, which the scan turns into its default of 1500 ms.
      auto timeoutMs = std::atoll(args[2].c_str());
      auto start = std::chrono::steady_clock::now();
      auto result = lumeno::lan::toScanResult(lumeno::lan::scanSubnet(
          args[1], timeoutMs, lumeno::lan::httpApplianceProbe("lan_tool-SubnetScan")));
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      std::cout << result.dump() << std::endl;
      std::cerr << lumeno::goLogText();
      // The ratio uses the clamped time-out, not the typed one: with 60000 asked, a scan taking
      // 20000 ms prints 2.00x, since the probe limit is 10000. Clamped values are positive, so the
      // division is defined.
      auto timeout = lumeno::lan::probeTimeout(timeoutMs);
      std::fprintf(stderr, "scan of %s: %lld ms with a %lld ms probe time-out (%.2fx)\n",
                   args[1].c_str(), static_cast<long long>(elapsed.count()),
                   static_cast<long long>(timeout.count()),
                   static_cast<double>(elapsed.count()) / static_cast<double>(timeout.count()));
      return 0;
    }
  } catch (const std::exception& e) {
    // A refused scan target ends here, with its message on stderr.
    std::cerr << e.what() << "\n";
    return 1;
  }
  // Reached by an unknown subcommand or a wrong number of arguments, including serve without an
  // address.
  return usage();
}
