// Cost of one push into an empty ring and into a full one (where every push also drops the
// oldest line). Prints the full/empty ratio of the medians after the usual report.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "diag/log_ring.h"

namespace {

void pushes(benchmark::State& state, std::size_t prefill) {
  auto ring = std::make_unique<lumeno::LogRing>();
  for (std::size_t i = 0; i < prefill; ++i) ring->push("INFO", "prefill line " + std::to_string(i));
  int i = 0;
  for (auto _ : state) {
    ring->push("INFO", "ApiRequest GET https://api.example.com/v1/devices/ -> 200 (12ms, 512B) " +
                           std::to_string(++i));
    // Keep the "empty" case below capacity so it never pays for dropping lines.
    if (prefill == 0 && ring->size() >= lumeno::LogRing::kCapacity - 1) {
      state.PauseTiming();
      ring = std::make_unique<lumeno::LogRing>();
      state.ResumeTiming();
    }
  }
}

void BM_PushEmptyRing(benchmark::State& state) { pushes(state, 0); }
void BM_PushFullRing(benchmark::State& state) { pushes(state, lumeno::LogRing::kCapacity); }

BENCHMARK(BM_PushEmptyRing)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PushFullRing)->Repetitions(5)->ReportAggregatesOnly(true);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.aggregate_name != "median") continue;
      if (run.benchmark_name().find("Empty") != std::string::npos)
        empty_ = run.GetAdjustedCPUTime();
      if (run.benchmark_name().find("Full") != std::string::npos) full_ = run.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (empty_ > 0)
      std::printf(
          "goLogPush median CPU time: full ring %.0f ns, empty ring %.0f ns, ratio full/empty "
          "%.2f\n",
          full_, empty_, full_ / empty_);
  }

 private:
  double empty_ = 0;
  double full_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
