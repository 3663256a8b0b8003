#pragma once
// The median wall time of a few runs of a step, for the benches that time a step by hand.
#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace drav::bench {

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

template <class F>
double median_ms(F&& f, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The median wall times of two steps run in turn, so a load that comes and goes while they
// run weighs on both alike.
template <class A, class B>
std::pair<double, double> medians_in_turn_ms(A&& a, B&& b, int runs) {
  std::vector<double> ta, tb;
  for (int i = 0; i < runs; ++i) {
    ta.push_back(median_ms(a, 1));
    tb.push_back(median_ms(b, 1));
  }
  return {median(std::move(ta)), median(std::move(tb))};
}

// The median time of one toolkit frame that draws `draw` in the headless harness, after 30
// frames to settle.
template <class Harness, class F>
double frame_ms(Harness& h, F&& draw, int frames = 300) {
  h.run(30, draw);
  return median_ms([&] { h.run(1, draw); }, frames);
}

}  // namespace drav::bench
