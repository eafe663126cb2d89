// Where the native side of a LAN request spends its time for an 8 MiB answer from a loopback
// server: the transfer alone, the whole LocalApiRequest (transfer, base64, record) and that
// record turned into the JSON text the shell hands to the page. Prints each median against the
// transfer alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>

#include "net/http_client.h"
#include "net/http_proxy.h"
#include "testing/http_test_server.h"
#include "testing/raw_http_server.h"

namespace {

using lumeno::net::HttpProxy;
using lumeno::net::HttpRequest;

// The first call builds and starts the server, and later calls return the same one, so the three
// benchmarks fetch identical bytes. The instance stays alive until the process ends.
lumeno::testing::HttpTestServer& server() {
  static auto* instance = [] {
    auto* s = new lumeno::testing::HttpTestServer;
    std::string body(std::size_t{8} << 20, '\0');
    // The fixed seed produces the same body on each run, which keeps results from separate runs
    // comparable.
    std::mt19937 random(7);
    for (char& c : body) c = static_cast<char>(random());
    s->http.Get("/big", [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/octet-stream");
    });
    s->start();
    return s;
  }();
  return *instance;
}

void BM_TransferOnly(benchmark::State& state) {
  HttpRequest request;
  request.url = server().url("/big");
  // Sends the request down the LAN path of httpPerform, with its address checks and its own
  // connection pool; a loopback address passes those checks.
  request.lanOnly = true;
  for (auto _ : state) benchmark::DoNotOptimize(lumeno::net::httpPerform(request).body.size());
}

void BM_LocalApiRequest(benchmark::State& state) {
  HttpProxy proxy("bench");
  for (auto _ : state) {
    benchmark::DoNotOptimize(proxy.localApiRequest("GET", server().url("/big"), {}, "").size());
  }
}

void BM_LocalApiRequestAsJsonText(benchmark::State& state) {
  HttpProxy proxy("bench");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        proxy.localApiRequest("GET", server().url("/big"), {}, "").dump().size());
  }
}

// RatioReporter depends on this unit: it prints GetAdjustedRealTime(), which is expressed in it,
// with a fixed "ms" label.
BENCHMARK(BM_TransferOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LocalApiRequest)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LocalApiRequestAsJsonText)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // The repetitions yield several aggregates per benchmark, and only the median is kept. The
      // bare function name is the key, so Finalize() can look up the base without a repetition
      // suffix.
      if (run.aggregate_name == "median")
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // If a filter leaves out BM_TransferOnly, this lookup inserts 0 and no ratios are printed.
    // With a base of 20 ms, a median of 50 ms prints as 2.50x and the base's own line as 1.00x.
    double base = medians_["BM_TransferOnly"];
    if (base <= 0) return;
    for (const auto& [name, value] : medians_) {
      std::printf("%s median %.1f ms, %.2fx the transfer alone\n", name.c_str(), value,
                  value / base);
    }
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
