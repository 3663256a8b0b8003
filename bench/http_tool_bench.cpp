// 1,000 loopback GETs through the http_request tool beside a bare libcurl loop on one reused
// handle, against the same cpp-httplib server. The bare loop's argument 1 sends the tool's own
// request (compressed answers offered), its fair comparator; 0 is plain curl.
#include <curl/curl.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "agent/relay_client/http_tool.h"
#include "drav/core/http_client.h"
#include "support/loopback_server.h"

namespace {

constexpr int kRequests = 1000;

drav::test::LoopbackServer& server() {
  static drav::test::LoopbackServer* s = [] {
    auto* srv = new drav::test::LoopbackServer;
    srv->routes().Get("/", [](const httplib::Request&, httplib::Response& r) { r.set_content("ok", "text/plain"); });
    srv->start();
    return srv;
  }();
  return *s;
}

void BM_HttpRequestTool(benchmark::State& state) {
  const std::string url = server().url("/");
  for (auto _ : state)
    for (int i = 0; i < kRequests; ++i) {
      const std::string text = drav::relay::http_request_tool(url, "GET", nullptr, std::nullopt, 15000);
      if (!text.starts_with("HTTP 200")) state.SkipWithError("request failed");
    }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_HttpRequestTool)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shared client alone, to tell the tool's own cost from the client's.
void BM_SharedClientOnly(benchmark::State& state) {
  drav::core::HttpRequest req;
  req.url = server().url("/");
  req.follow_redirects = false;
  if (state.range(0)) req.total_timeout = std::chrono::milliseconds(15000);
  for (auto _ : state)
    for (int i = 0; i < kRequests; ++i)
      if (!drav::relay::http_tool_client().send(req)) state.SkipWithError("request failed");
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_SharedClientOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t sink(char*, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(static_cast<std::size_t>(size * n), 'x');
  return size * n;
}

void BM_BareCurl(benchmark::State& state) {
  const std::string url = server().url("/");
  CURL* h = curl_easy_init();
  std::string body;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, sink);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  // The same request the tool sends: it offers compressed answers.
  if (state.range(0)) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  for (auto _ : state)
    for (int i = 0; i < kRequests; ++i) {
      body.clear();
      if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("request failed");
    }
  curl_easy_cleanup(h);
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_BareCurl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
