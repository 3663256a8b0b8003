#pragma once
// The console reporter that also keeps each benchmark's real time per iteration, so a
// benchmark's main can print its goals as met or missed after the run.
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "median_time.h"

namespace drav::bench {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // No colour codes: a goal line printed after the table must start its line for `make bench`.
  RecordingReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double per_unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
      ms_[run.benchmark_name()].push_back(run.GetAdjustedRealTime() / per_unit * 1e3);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Milliseconds per iteration of the benchmark named `name` ("BM_Draw/1024"), whatever
  // iteration or repetition suffixes its run name carries; of a repeated one, the median of
  // its repetitions.
  std::optional<double> ms(const std::string& name) const {
    for (const auto& [run, values] : ms_)
      if (run == name || run.starts_with(name + "/")) return median(values);
    return std::nullopt;
  }

 private:
  std::map<std::string, std::vector<double>> ms_;
};

// argv with the flag that makes the repetitions of all benchmarks take turns in random order,
// so that a comparison's two sides share whatever else the machine was doing; for the benches
// whose goals compare two of them.
inline std::vector<char*> interleaved_args(int argc, char** argv) {
  static char flag[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + (argc > 0 ? 1 : 0), flag);
  args.push_back(nullptr);
  return args;
}

}  // namespace drav::bench
