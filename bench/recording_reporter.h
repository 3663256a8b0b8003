#pragma once
// The console reporter that also keeps each benchmark's mean real time, so a benchmark's main
// can print its goals as met or missed after the run.
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace drav::bench {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // No colour codes: a goal line printed after the table must start its line for `make bench`.
  RecordingReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double per_unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
      ms_[run.benchmark_name()] = run.GetAdjustedRealTime() / per_unit * 1e3;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Milliseconds per iteration of the benchmark named `name` ("BM_Draw/1024"), whatever
  // iteration or repetition suffixes its run name carries.
  std::optional<double> ms(const std::string& name) const {
    for (const auto& [run, value] : ms_)
      if (run == name || run.starts_with(name + "/")) return value;
    return std::nullopt;
  }

 private:
  std::map<std::string, double> ms_;
};

}  // namespace drav::bench
