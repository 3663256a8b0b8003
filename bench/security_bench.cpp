// The Security page in a headless frame with 50 devices and 50 sign-ins beside the toolkit's
// demo window in the same program; a one-line excerpt of 1 MB beside one memchr over it; a
// stable sort of 10,000 folder entries.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "agent/relay_client/account/list_texts.h"
#include "app/settings_view/security.h"
#include "drav/core/json/value.h"
#include "support/ui_harness.h"

namespace {

drav::app::SettingsView filled_view() {
  drav::app::SettingsView v;
  v.account_email = "ada@example.com";
  auto& b = v.security;
  for (int i = 0; i < 50; ++i) {
    drav::relay::SessionInfo s;
    s.id = "s" + std::to_string(i);
    s.browser = i == 0 ? "Drav" : "Firefox";
    s.os = "Linux";
    s.device = "laptop-" + std::to_string(i);
    s.ip = "203.0.113.x";
    s.created = 1'700'000'000 + std::uint64_t(i) * 60;
    s.last_active = 1'700'000'000;
    s.current = i == 0;
    b.sessions.push_back(std::move(s));
    drav::relay::LoginEvent e;
    e.ts = 1'700'000'000 - std::uint64_t(i) * 3600;
    e.outcome = i % 5 == 0 ? "failed" : "ok";
    e.reason = i % 5 == 0 ? "bad_credentials" : "oauth";
    e.browser = "Firefox";
    e.os = "Windows";
    e.ip = "198.51.100.x";
    b.login_events.push_back(std::move(e));
  }
  b.sessions_loaded = b.login_history_loaded = true;
  return v;
}

void BM_SecurityPageFrame(benchmark::State& state) {
  drav::test::UiHarness h;
  auto view = filled_view();
  auto frame = [&] { drav::app::security_page(view); };
  h.run(10, frame);
  for (auto _ : state) h.run(1, frame);
}
BENCHMARK(BM_SecurityPageFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Folded, the demo window is a dozen headers; its Help and Widgets sections are opened through
// its own state so that both sides fill a window with widgets.
void demo_frame() {
  ImGui::SetNextWindowPos(ImVec2(40, 20));
  ImGui::SetNextWindowSize(ImVec2(700, 760));
  ImGui::ShowDemoWindow();
  if (ImGui::Begin("Dear ImGui Demo"))
    for (const char* section : {"Help", "Widgets"}) ImGui::GetStateStorage()->SetInt(ImGui::GetID(section), 1);
  ImGui::End();
}

void BM_DemoWindowFrame(benchmark::State& state) {
  drav::test::UiHarness h;
  h.run(10, demo_frame);
  for (auto _ : state) h.run(1, demo_frame);
}
BENCHMARK(BM_DemoWindowFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

const std::string& megabyte() {
  static const std::string text = [] {
    std::string t;
    while (t.size() < (1u << 20)) t += "a line of tool output, with words\n\t  and blanks ";
    t.resize(1u << 20);
    return t;
  }();
  return text;
}

void BM_OneLineExcerpt1MB(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(drav::relay::one_line_excerpt(megabyte(), 80));
}
BENCHMARK(BM_OneLineExcerpt1MB)->Unit(benchmark::kMicrosecond);

void BM_Memchr1MB(benchmark::State& state) {
  const std::string& t = megabyte();
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(t.data(), '\x01', t.size()));
}
BENCHMARK(BM_Memchr1MB)->Unit(benchmark::kMicrosecond);

void BM_SortTenThousandEntries(benchmark::State& state) {
  std::vector<drav::json::Value> entries;
  for (int i = 0; i < 10'000; ++i)
    entries.push_back(drav::json::Value{{"name", (i % 3 ? "File_" : "dir_") + std::to_string((i * 7919) % 10'000)},
                                        {"type", i % 3 ? "file" : "dir"}});
  // As the repository card sorts them: pointers to the entries, each key made once.
  std::vector<const drav::json::Value*> pointers;
  for (const auto& e : entries) pointers.push_back(&e);
  for (auto _ : state) {
    state.PauseTiming();  // the copy is not the sort
    auto copy = pointers;
    state.ResumeTiming();
    drav::relay::sort_directory_entries(copy);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_SortTenThousandEntries)->Unit(benchmark::kMillisecond);

// Beside it, the comparator alone under std::stable_sort, every comparison looking its keys up.
void BM_SortTenThousandEntriesByComparator(benchmark::State& state) {
  std::vector<drav::json::Value> entries;
  for (int i = 0; i < 10'000; ++i)
    entries.push_back(drav::json::Value{{"name", (i % 3 ? "File_" : "dir_") + std::to_string((i * 7919) % 10'000)},
                                        {"type", i % 3 ? "file" : "dir"}});
  std::vector<const drav::json::Value*> pointers;
  for (const auto& e : entries) pointers.push_back(&e);
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = pointers;
    state.ResumeTiming();
    std::stable_sort(copy.begin(), copy.end(), [](const drav::json::Value* a, const drav::json::Value* b) {
      return drav::relay::directory_entry_before(*a, *b);
    });
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_SortTenThousandEntriesByComparator)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
