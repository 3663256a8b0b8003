#pragma once
// The benchmark library's main for benches whose cases need a peer (a relay): a case that
// could not reach it names it here, and the run then ends with a line saying so and fails,
// rather than passing with its cases skipped.
#include <benchmark/benchmark.h>

#include <string>

#include "target_line.h"

namespace drav::bench {

inline const char*& missing_peer() {
  static const char* peer = nullptr;
  return peer;
}

inline int run_benchmarks_needing_peer(int argc, char** argv, const char* bench) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!missing_peer()) return 0;
  report_target(std::string(bench) + " runs against " + missing_peer(), false,
                std::string(missing_peer()) + " did not start or answer");
  return 1;
}

}  // namespace drav::bench
