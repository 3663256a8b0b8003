#pragma once
// The benchmark library's main for benches whose cases need a peer (a relay): a case that
// could not reach it names it here, and the run then ends with a line saying so and fails,
// rather than passing with its cases skipped.
#include <benchmark/benchmark.h>

#include <cstdio>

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
  std::printf("%s: missed, %s did not start or answer\n", bench, missing_peer());
  return 1;
}

}  // namespace drav::bench
