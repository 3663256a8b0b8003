// 1,000 loopback GETs through the http_request tool beside a bare libcurl loop on one reused
// handle, against the same cpp-httplib server. The bare loop sends the tool's own request
// (its agent string, compressed answers offered, no redirects, a time limit): its fair
// comparator. Argument 1 keeps connections open for 100 requests, which leaves the client's
// own cost in view; 0 opens a connection for each.
//
// BM_Interleaved is the figure to read: after warming every side it runs rounds in which the
// sides take turns, each round in another order, and reports per-side medians and the median
// of the rounds' tool/bare ratios. Most of a loopback round trip is the two threads waking each
// other, which swings with the machine's load; the calling thread's CPU time per request is
// reported too, as the steadier view of what each side itself spends. The single-side
// benchmarks below it are for detail.
#include <curl/curl.h>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "agent/relay_client/tools/http_tool.h"
#include "drav/core/http_client.h"

namespace {

constexpr int kRequests = 1000;
// The interleaved runs: short rounds, so that a burst of load elsewhere falls on the sides of
// one round alike; 1,000 requests' time is reported from the median round.
constexpr int kRoundRequests = 100;
constexpr int kRounds = 150;

// The bench's own servers, not the tests' LoopbackServer, which closes every connection after
// one request: argument 1 of a benchmark uses the one that keeps a connection for 100
// requests, 0 the one that closes each after its request. Kept for good, a connection would
// tie a side to one server thread, and where the system runs that thread would tilt a whole
// run; 100 is one interleaved round, so each round starts on a fresh one.
struct Server {
  httplib::Server http;
  int port = 0;
  explicit Server(bool keep) {
    http.set_keep_alive_max_count(keep ? kRoundRequests : 1);
    http.set_tcp_nodelay(true);  // else a kept connection waits out delayed ACKs
    http.Get("/", [](const httplib::Request&, httplib::Response& r) { r.set_content("ok", "text/plain"); });
    port = http.bind_to_any_port("127.0.0.1");
    std::thread([this] { http.listen_after_bind(); }).detach();
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

std::string url_now;  // the server of the benchmark that runs

void pick_server(benchmark::State& state) {
  static Server* kept = new Server(true);  // both serve until the process ends
  static Server* closing = new Server(false);
  url_now = "http://127.0.0.1:" + std::to_string((state.range(0) ? kept : closing)->port) + "/";
}

bool tool_requests(int n) {
  const std::string url = url_now;
  bool ok = true;
  for (int i = 0; i < n; ++i)
    ok = drav::relay::http_request_tool(url, "GET", nullptr, std::nullopt, 15000).starts_with("HTTP 200") && ok;
  return ok;
}

bool client_requests(int n) {
  drav::core::HttpRequest req;
  req.url = url_now;
  req.follow_redirects = false;
  req.total_timeout = std::chrono::milliseconds(15000);
  bool ok = true;
  for (int i = 0; i < n; ++i) ok = static_cast<bool>(drav::relay::http_tool_client().send(req)) && ok;
  return ok;
}

std::size_t sink(char*, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(static_cast<std::size_t>(size * n), 'x');
  return size * n;
}

// One handle for the whole process, as a bare loop would keep it.
struct BareCurl {
  CURL* h = curl_easy_init();
  std::string body;
  std::string url;
  std::string agent = drav::relay::http_tool_client().options().user_agent;
  BareCurl() {
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, sink);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 15000L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  }
  bool requests(int n) {
    if (url != url_now) {
      url = url_now;
      curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    }
    bool ok = true;
    for (int i = 0; i < n; ++i) {
      body.clear();
      ok = curl_easy_perform(h) == CURLE_OK && ok;
    }
    return ok;
  }
};

BareCurl& bare() {
  static BareCurl* b = new BareCurl;
  return *b;
}

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_Interleaved(benchmark::State& state) {
  pick_server(state);
  struct Side {
    std::function<bool(int)> run;
    std::vector<double> ms, cpu_ms;
  };
  std::vector<Side> sides = {{tool_requests, {}, {}}, {client_requests, {}, {}}, {[](int n) { return bare().requests(n); }, {}, {}}};
  for (auto& s : sides)
    if (!s.run(200)) state.SkipWithError("a warm-up request failed");
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round)
      for (std::size_t k = 0; k < sides.size(); ++k) {
        Side& s = sides[(k + static_cast<std::size_t>(round)) % sides.size()];
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_ms();
        if (!s.run(kRoundRequests)) state.SkipWithError("a request failed");
        s.cpu_ms.push_back(thread_cpu_ms() - cpu_start);
        s.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
  }
  std::vector<double> ratios;
  for (std::size_t i = 0; i < sides[0].ms.size(); ++i) ratios.push_back(sides[0].ms[i] / sides[2].ms[i]);
  constexpr double kPer1000 = 1000.0 / kRoundRequests;
  state.counters["tool_ms"] = median(sides[0].ms) * kPer1000;
  state.counters["client_ms"] = median(sides[1].ms) * kPer1000;
  state.counters["bare_curl_ms"] = median(sides[2].ms) * kPer1000;
  state.counters["overhead_pct"] = (median(ratios) - 1) * 100;
  state.counters["tool_cpu_us"] = median(sides[0].cpu_ms) * 1000 / kRoundRequests;
  state.counters["client_cpu_us"] = median(sides[1].cpu_ms) * 1000 / kRoundRequests;
  state.counters["bare_cpu_us"] = median(sides[2].cpu_ms) * 1000 / kRoundRequests;
}
BENCHMARK(BM_Interleaved)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HttpRequestTool(benchmark::State& state) {
  pick_server(state);
  for (auto _ : state)
    if (!tool_requests(kRequests)) state.SkipWithError("request failed");
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_HttpRequestTool)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shared client alone, to tell the tool's own cost from the client's.
void BM_SharedClientOnly(benchmark::State& state) {
  pick_server(state);
  for (auto _ : state)
    if (!client_requests(kRequests)) state.SkipWithError("request failed");
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_SharedClientOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareCurl(benchmark::State& state) {
  pick_server(state);
  for (auto _ : state)
    if (!bare().requests(kRequests)) state.SkipWithError("request failed");
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_BareCurl)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
