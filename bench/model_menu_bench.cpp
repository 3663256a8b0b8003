// The model menu's rows per frame of an open menu: over the entry list built once, beside a
// variant that rebuilds and sorts the list on every call.
#include <benchmark/benchmark.h>

#include "agent/state/model_catalogue.h"
#include "drav/core/unicode.h"

namespace {

using namespace drav::agent;

const char* const kSearches[] = {"", "high", "gpt"};

void BM_MenuRows(benchmark::State& state) {
  const char* search = kSearches[state.range(0)];
  (void)model_menu_entries(true);
  for (auto _ : state) {
    auto rows = build_model_menu_rows(search, "o3", "responsive", std::string_view("high"));
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetLabel(search[0] ? search : "(empty)");
}
BENCHMARK(BM_MenuRows)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Comparator: the list rebuilt (modes, sort by label, levels) and filtered on every call.
void BM_Comparator_RebuildEveryCall(benchmark::State& state) {
  const char* search = kSearches[state.range(0)];
  for (auto _ : state) {
    const std::string needle = drav::core::to_lower(drav::core::trim(search));
    std::vector<ModelMenuRow> rows;
    for (const auto& e : reasoning_levels_for(true)) {
      if (!needle.empty() && drav::core::to_lower(e.label).find(needle) == std::string::npos) continue;
      ModelMenuRow row;
      static_cast<ModelMenuEntry&>(row) = e;
      row.mark = e.choice.tag == ModelChoice::Auto ? 255 : e.choice.catalogue_row().provider_mark;
      row.current = e.choice.matches("o3", "responsive", std::string_view("high"));
      rows.push_back(std::move(row));
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetLabel(search[0] ? search : "(empty)");
}
BENCHMARK(BM_Comparator_RebuildEveryCall)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
