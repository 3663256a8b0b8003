// The connector registry: parse_connector_registry of a 1 MiB registry beside nlohmann's parse
// plus the same field reads, and build_connector_list of 500 published entries over keys.json.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "agent/mcp/connector_tokens.h"
#include "agent/connectors/connector_catalogue.h"
#include "agent/mcp/key_store.h"
#include "drav/core/unicode.h"
#include "recording_reporter.h"
#include "support/temp_home.h"
#include "target_line.h"

namespace {

using nlohmann::json;

// Builds the same text for the same target each time, so the two parse benchmarks read identical
// input. The optional count receives the number of entries written, which is a multiple of 64.
std::string registry(std::size_t target_bytes, std::size_t* count = nullptr) {
  json list = json::array();
  std::size_t n = 0;
  std::string text;
  while (true) {
    const std::string id = "conn-" + std::to_string(n);
    // The remainders mix the cases a reader has to handle. Entry 0 is a featured beta with bearer
    // auth and sort -100; entry 1 is published, uses oauth and is not featured. The spaces around
    // the name give the trimming something to remove. The index is made signed before 100 is taken
    // off, because the unsigned subtraction would wrap for the first hundred entries.
    list.push_back({{"id", id},
                    {"name", " Connector " + std::to_string(n) + " "},
                    {"endpoint", "https://gateway.example.com/v1/mcp/gw/" + id},
                    {"tagline", "Reads and writes your records in the partner's service"},
                    {"category", n % 2 ? "Productivity" : "Developer tools"},
                    {"transport", "streamable-http"},
                    {"auth", n % 3 ? "oauth" : "bearer"},
                    {"oauth",
                     {{"client_id", "drav-" + id},
                      {"scopes", {"read", "write", "offline_access"}},
                      {"authorize_url", "https://auth.example.com/authorize"},
                      {"token_url", "https://auth.example.com/token"}}},
                    {"disclosure", "Drav sends your request and the tool's arguments to this partner."},
                    {"disclosure_version", 3},
                    {"icon_url", "https://cdn.example.com/icons/" + id + ".png"},
                    {"docs_url", "https://docs.example.com/" + id},
                    {"privacy_url", "https://example.com/privacy"},
                    {"status", n % 10 ? "published" : "beta"},
                    {"featured", n % 7 == 0},
                    {"sort", std::int64_t(n) - 100}});
    ++n;
    // Writing out the whole list just to learn its size is costly, so it happens once per 64
    // entries. The text can pass the target by up to one such block.
    if (n % 64 == 0) {
      text = json{{"connectors", list}}.dump();
      if (text.size() >= target_bytes) break;
    }
  }
  if (count) *count = n;
  return text;
}

// The defaults are what remains when a member is missing or has the wrong type. The two URLs are
// optional, so that an absent one differs from a text.
struct Read {
  std::string id, name, endpoint, tagline, category, transport, auth, client_id, disclosure, icon, docs, privacy, status;
  std::vector<std::string> scopes;
  std::optional<std::string> authorize, token;
  std::uint32_t version = 0;
  bool featured = false;
  std::int64_t sort = 0;
};

// A missing member and one that is not a string both come back empty, so callers test only for
// emptiness. The reference avoids copying the untrimmed text; the result is a copy of its own.
std::string trimmed(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return {};
  return std::string(drav::core::trim(it->get_ref<const std::string&>()));
}

// The same reading rules, written straight against nlohmann.
std::vector<Read> nlohmann_read(const std::string& text) {
  std::vector<Read> out;
  // With exceptions turned off, malformed text yields a discarded value. That is not an object, so
  // the next line returns an empty list.
  auto doc = json::parse(text, nullptr, false);
  if (!doc.is_object()) return out;
  auto list = doc.find("connectors");
  if (list == doc.end() || !list->is_array()) return out;
  for (const auto& e : *list) {
    if (!e.is_object()) continue;
    Read r;
    r.id = trimmed(e, "id");
    r.name = trimmed(e, "name");
    r.endpoint = trimmed(e, "endpoint");
    // Tested after trimming, so a name of spaces alone drops the entry, as does an id of one
    // character. Doing it here saves reading the remaining fields of a dropped entry.
    if (r.id.size() < 2 || r.name.empty() || r.endpoint.empty()) continue;
    r.tagline = trimmed(e, "tagline");
    r.category = trimmed(e, "category");
    r.transport = trimmed(e, "transport");
    r.auth = trimmed(e, "auth");
    r.disclosure = trimmed(e, "disclosure");
    r.icon = trimmed(e, "icon_url");
    r.docs = trimmed(e, "docs_url");
    r.privacy = trimmed(e, "privacy_url");
    r.status = trimmed(e, "status");
    if (auto o = e.find("oauth"); o != e.end() && o->is_object()) {
      r.client_id = trimmed(*o, "client_id");
      if (auto s = o->find("scopes"); s != o->end() && s->is_array())
        for (const auto& x : *s)
          if (x.is_string()) r.scopes.push_back(x.get<std::string>());
      // An empty or blank URL leaves the optional unset, the same as a missing one.
      if (auto a = trimmed(*o, "authorize_url"); !a.empty()) r.authorize = a;
      if (auto t = trimmed(*o, "token_url"); !t.empty()) r.token = t;
    }
    // Only non-negative integers count: 3 is taken, while -1 or 3.0 leaves the version at 0.
    if (auto v = e.find("disclosure_version"); v != e.end() && v->is_number_unsigned()) r.version = std::uint32_t(v->get<std::uint64_t>());
    if (auto f = e.find("featured"); f != e.end() && f->is_boolean()) r.featured = f->get<bool>();
    // Unlike the version, this accepts signed values, which the first hundred generated entries
    // need.
    if (auto s = e.find("sort"); s != e.end() && s->is_number_integer()) r.sort = s->get<std::int64_t>();
    out.push_back(std::move(r));
  }
  return out;
}

void BM_ParseConnectorRegistry(benchmark::State& state) {
  // The 1 MiB text is made before the timed loop, and its length times the iterations gives the
  // throughput reported below.
  const std::string text = registry(1u << 20);
  for (auto _ : state) benchmark::DoNotOptimize(drav::connectors::parse_connector_registry(text));
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseConnectorRegistry)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseAndRead(benchmark::State& state) {
  const std::string text = registry(1u << 20);
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann_read(text));
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParseAndRead)->Unit(benchmark::kMillisecond);

void BM_BuildConnectorList500(benchmark::State& state) {
  drav::test::TempHome home;
  // The bus address goes before the key store is reset, so the store starts again without it and
  // inside the temporary home.
  home.unset_env("DBUS_SESSION_BUS_ADDRESS");
  drav::agent::mcp::reset_key_store_for_tests();
  drav::agent::mcp::install_connector_hooks();
  std::size_t n = 0;
  // The argument 500 asks for at least 500 × 700 = 350,000 bytes of registry text; the list is cut
  // to length further down.
  const std::string text = registry(std::size_t(state.range(0)) * 700, &n);
  auto entries = drav::connectors::parse_connector_registry(text);
  // One generated entry in ten is a beta; overwriting the status makes the whole list published.
  for (auto& e : entries) e.status = "published";
  // The minimum means the resize can only shorten. A shorter list stays as it is, without blank
  // entries, and the entries counter shows its real length.
  entries.resize(std::min<std::size_t>(entries.size(), 500));
  std::map<std::string, std::string> keys;
  // Every second entry gets a token, 250 of 500, so the build meets entries with and without a
  // stored key.
  for (std::size_t i = 0; i < entries.size(); i += 2)
    keys["connector:" + entries[i].id] = R"({"access_token":"tok-)" + std::to_string(i) + R"("})";
  (void)drav::agent::mcp::write_keys_file(keys);
  for (auto _ : state) benchmark::DoNotOptimize(drav::connectors::build_connector_list(entries));
  state.counters["entries"] = double(entries.size());
  // Drops the store's state while the temporary home still exists, so that nothing read from it is
  // left for later code.
  drav::agent::mcp::reset_key_store_for_tests();
}
BENCHMARK(BM_BuildConnectorList500)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN because the recorded medians or times are needed after the
// run to compare them with the goals.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  drav::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  using drav::bench::report_target;
  const auto ours = reporter.ms("BM_ParseConnectorRegistry"), theirs = reporter.ms("BM_NlohmannParseAndRead");
  const auto build = reporter.ms("BM_BuildConnectorList500");
  // A benchmark left out by a filter has no figure, and the goals that depend on it are then not
  // reported.
  if (ours && theirs) {
    char figures[160];
    std::snprintf(figures, sizeof figures, "%.2f ms, nlohmann parse and reads %.2f ms", *ours, *theirs);
    report_target("connector_registry parse of 1 MiB <= 12 ms", *ours <= 12.0, figures);
    // The relative goal can fail where the fixed one holds: 11 ms against 5 ms for nlohmann is
    // under 12 ms but over twice the comparator.
    report_target("connector_registry parse within 2x of nlohmann", *ours <= 2.0 * *theirs, figures);
  }
  if (build) {
    char figures[64];
    std::snprintf(figures, sizeof figures, "%.2f ms", *build);
    report_target("connector_registry build_connector_list of 500 <= 5 ms", *build <= 5.0, figures);
  }
  // A missed goal is only reported; the exit code stays 0.
  return 0;
}
