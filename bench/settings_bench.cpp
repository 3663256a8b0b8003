// Settings store, data folders and relay requests beside their comparators.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>
#include <string>

#include "agent/relay_client/channel/relay_http.h"
#include "settings/data_dirs.h"
#include "settings/settings_store.h"

namespace fs = std::filesystem;
using namespace drav;

namespace {

// One temporary home for the whole run: HOME, APPDATA and XDG_DATA_HOME point into it.
struct BenchHome {
  fs::path root;
  // mkdtemp replaces the X characters in place, which is why it gets the string's own writable
  // buffer. The variables are process-wide, so this must run before settings code looks up its
  // folders.
  BenchHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "drav-settings-bench-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("APPDATA", (root / "AppData").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
    ::unsetenv("DRAV_TOKEN");
  }
  // Runs at program exit, as the one instance is a function-local static; the error_code overload
  // keeps a failed removal from throwing there.
  ~BenchHome() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Initialisation of a local static is guarded by the language, so when eight benchmark threads
// call this together the environment is still changed just once.
BenchHome& home() {
  static BenchHome h;
  return h;
}

// ---- snapshots ------------------------------------------------------------------------------

void BM_SettingsSnapshot(benchmark::State& state) {
  home();
  // Thread 0 takes one snapshot ahead of the loop, so any first-use work falls outside the timing.
  // The library holds all threads at the loop's start until each has arrived.
  if (state.thread_index() == 0) (void)settings::settings_snapshot();
  for (auto _ : state) {
    auto s = settings::settings_snapshot();
    benchmark::DoNotOptimize(s.get());
  }
}
BENCHMARK(BM_SettingsSnapshot)->Threads(1)->Threads(8)->UseRealTime();

std::atomic<std::shared_ptr<const settings::DravSettings>> g_atomic_snapshot{
    std::make_shared<const settings::DravSettings>()};

// Each pass copies the shared_ptr and releases it, so with eight threads they all contend for one
// reference count.
void BM_AtomicSharedPtrLoad(benchmark::State& state) {
  for (auto _ : state) {
    auto s = g_atomic_snapshot.load();
    benchmark::DoNotOptimize(s.get());
  }
}
BENCHMARK(BM_AtomicSharedPtrLoad)->Threads(1)->Threads(8)->UseRealTime();

// ---- settings file --------------------------------------------------------------------------

settings::DravSettings big_record() {
  settings::DravSettings s = settings::default_settings();
  for (int i = 0; i < 100; ++i) s.keybindings["action_" + std::to_string(i)] = "ctrl+shift+" + std::to_string(i);
  // The two flags vary independently: i = 6 sets both, i = 4 only the first, i = 3 only the second
  // and i = 1 neither.
  for (int i = 0; i < 20; ++i) s.mcp_folders.push_back({"/home/user/projects/project-" + std::to_string(i), i % 2 == 0, i % 3 == 0});
  s.voice_cloud_consent = settings::ConsentRecord{1700000000, 1};
  s.connector_consent = {{"github", 1}, {"stripe", 2}};
  return s;
}

// Written once by the settings writer itself, so the readers and the nlohmann comparator parse
// identical bytes, and the byte rates rest on the same size.
const std::string& big_text() {
  static const std::string text = settings::write_settings_text(big_record());
  return text;
}

void BM_LoadSettingsFile(benchmark::State& state) {
  home();
  // The file is saved before the loop so that each load finds the full record; home() has to come
  // first so that it lands in the temporary folder.
  settings::save_settings_file(big_record());
  for (auto _ : state) {
    auto s = settings::load_settings_file();
    benchmark::DoNotOptimize(s.max_blocks);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_text().size()));
}
BENCHMARK(BM_LoadSettingsFile);

// Parses from memory, which leaves out the file access that BM_LoadSettingsFile includes.
void BM_ReadSettingsText(benchmark::State& state) {
  for (auto _ : state) {
    auto s = settings::read_settings_text(big_text());
    benchmark::DoNotOptimize(s.has_value());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_text().size()));
}
BENCHMARK(BM_ReadSettingsText);

// This builds only a generic JSON tree; no settings record is filled from it.
void BM_NlohmannParse(benchmark::State& state) {
  for (auto _ : state) {
    auto v = nlohmann::json::parse(big_text());
    benchmark::DoNotOptimize(v.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_text().size()));
}
BENCHMARK(BM_NlohmannParse);

void BM_WriteSettingsPretty(benchmark::State& state) {
  const settings::DravSettings s = big_record();
  for (auto _ : state) {
    auto text = settings::write_settings_text(s);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_WriteSettingsPretty);

void BM_NlohmannDumpPretty(benchmark::State& state) {
  // ordered_json keeps the keys in the order of the text, where plain json would sort them, so the
  // dump writes them in the settings writer's order.
  const auto v = nlohmann::ordered_json::parse(big_text());
  for (auto _ : state) {
    auto text = v.dump(2);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_NlohmannDumpPretty);

// ---- conversation counts --------------------------------------------------------------------

void make_accounts() {
  // Two benchmarks call this and each may be entered repeatedly, so the flag keeps the 10,000
  // files from being written again.
  static bool made = false;
  if (made) return;
  made = true;
  const fs::path accounts = settings::user_data_root() / "accounts";
  for (int a = 0; a < 20; ++a) {
    // Sixteen hexadecimal digits and the terminating NUL; a = 9 gives 000000000000000a.
    char name[17];
    std::snprintf(name, sizeof name, "%016x", a + 1);
    const fs::path dir = accounts / name / "conversations";
    fs::create_directories(dir);
    for (int f = 0; f < 500; ++f) std::ofstream(dir / ("c" + std::to_string(f) + ".json")) << "{}";
  }
  // With no current account, all 20 folders count as other accounts, which the expected total of
  // 20 × 500 relies on.
  settings::set_current_account_key(std::nullopt);
}

void BM_ConversationCountsCached(benchmark::State& state) {
  home();
  make_accounts();
  (void)settings::conversation_folder_counts();
  // The call above has already counted the folders, so the loop measures repeated calls with
  // nothing forgotten in between.
  for (auto _ : state) benchmark::DoNotOptimize(settings::conversation_folder_counts().other_conversations);
}
BENCHMARK(BM_ConversationCountsCached);

void BM_ConversationCountsUncached(benchmark::State& state) {
  home();
  make_accounts();
  for (auto _ : state) {
    // Dropping the remembered counts in each pass forces a new count; the cost of forgetting is
    // part of the measured time.
    settings::forget_conversation_folder_counts();
    auto c = settings::conversation_folder_counts();
    // Guards the figure: a count other than 10,000 marks the benchmark as failed instead of
    // reporting a time for incomplete work.
    if (c.other_conversations != 20 * 500) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(c.other_accounts);
  }
  state.SetLabel("20 accounts x 500 files");
}
BENCHMARK(BM_ConversationCountsUncached)->Unit(benchmark::kMillisecond);

// ---- relay requests -------------------------------------------------------------------------

struct LoopbackRelay {
  httplib::Server server;
  int port = 0;
  std::thread thread;
  LoopbackRelay() {
    // httplib closes a kept-alive connection after a set number of requests. The high limit keeps
    // reconnects out of the figures of a client that reuses its connection.
    server.set_keep_alive_max_count(1'000'000);
    server.set_tcp_nodelay(true);  // the answer's header and body go out without Nagle's wait
    server.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    // Binding happens before the thread starts, so the port is known here and can go into
    // DRAV_RELAY_URL. listen_after_bind blocks until the server stops, hence its own thread.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::setenv("DRAV_RELAY_URL", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
  }
  // stop() makes the listening call return so that join can finish; destroying a thread that is
  // still joinable would terminate the program.
  ~LoopbackRelay() {
    server.stop();
    thread.join();
  }
};

LoopbackRelay& loopback() {
  static LoopbackRelay r;
  return r;
}

// Sorts the caller's samples in place and picks by index: 1,000 samples give entries 500 and 990,
// a single one gives entry 0 for both. The second index stays below the size for any non-empty
// list.
void report_p50(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
}

void BM_RelayRequestTextShared(benchmark::State& state) {
  home();
  // The first call starts the server and sets DRAV_RELAY_URL, so it must come before the first
  // relay request.
  loopback();
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = relay::relay_request_text("/health");
    // Each request is timed separately because percentiles need the single samples, while the
    // library's own figure is an average over the loop.
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (!r) state.SkipWithError("no answer");
  }
  report_p50(state, us);
}
BENCHMARK(BM_RelayRequestTextShared)->Unit(benchmark::kMicrosecond);

// Returning the full byte count tells curl that the data was taken; a smaller count would abort
// the transfer. Without a callback curl would write the body to standard output.
std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

void BM_FreshCurlHandlePerRequest(benchmark::State& state) {
  loopback();
  const std::string url = "http://127.0.0.1:" + std::to_string(loopback().port) + "/health";
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // A new handle has no open connection to reuse, so each sample includes creating the handle,
    // connecting and cleaning up. The result code is kept so that cleanup happens before it is
    // checked.
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    const CURLcode rc = curl_easy_perform(h);
    curl_easy_cleanup(h);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (rc != CURLE_OK) state.SkipWithError("no answer");
  }
  report_p50(state, us);
}
BENCHMARK(BM_FreshCurlHandlePerRequest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
