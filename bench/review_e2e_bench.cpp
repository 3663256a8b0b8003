// `drav review` end to end on a 1,000-file repository, against the loopback fake relay that
// opens the run and answers the turn at once. Goal: the whole review under 3 s.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "drav/core/json/value.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "target_line.h"

namespace {
namespace fs = std::filesystem;
using drav::json::Value;

std::string scenario() {
  const std::string answer = "```json\n{\"summary\": \"Fine.\", \"findings\": []}\n```\n";
  Value turn = Value::array({Value::object({{"expect", "turn_start"}, {"timeout_ms", 60000}}),
                             Value::object({{"send", {{"type", "stream"}, {"part", "text"}, {"text", answer}}}}),
                             Value::object({{"send", {{"type", "turn_end"}, {"reason", {{"reason", "completed"}}}}}})});
  Value http = Value::array(
      {Value::object({{"method", "POST"}, {"path", "/v1/api/runs"}, {"status", 201}, {"body", {{"run_id", "r"}, {"token", "tok-bench-1"}}}}),
       Value::object({{"method", "POST"}, {"path_prefix", "/v1/api/runs/"}, {"status", 204}, {"body", ""}})});
  Value conn = Value::object({{"upgrade", {{"status", 101}, {"protocol", "23"}}}, {"steps", std::move(turn)}});
  // One connection per round.
  Value conns = Value::array();
  for (int i = 0; i < 8; ++i) conns.push_back(conn);
  return drav::json::write_value_text(Value::object({{"http", std::move(http)}, {"connections", std::move(conns)}}));
}

}  // namespace

int main() {
  drav::test::TempHome home;
  const fs::path repo = home.root() / "repo";
  std::string setup = "git init -q '" + repo.string() + "' && cd '" + repo.string() +
                      "' && git config user.email b@e && git config user.name B && mkdir -p src";
  if (std::system(setup.c_str()) != 0) return 1;
  for (int i = 0; i < 1000; ++i) {
    std::ofstream f(repo / "src" / ("m" + std::to_string(i) + ".rs"));
    for (int l = 0; l < 40; ++l) f << "pub fn f" << l << "() -> u32 { " << i * l << " }\n";
  }
  if (std::system(("cd '" + repo.string() + "' && git add -A && git commit -q -m base && git tag base").c_str()) != 0) return 1;
  for (int i = 0; i < 1000; i += 10) std::ofstream(repo / "src" / ("m" + std::to_string(i) + ".rs"), std::ios::app) << "// changed\n";
  if (std::system(("cd '" + repo.string() + "' && git commit -qam head && git tag head").c_str()) != 0) return 1;

  drav::test::FakeRelayOptions o;
  o.scenario_json = scenario();
  drav::test::FakeRelay relay(o);
  if (!relay.started()) {
    drav::bench::report_without_peer("review_e2e under 3 s", "the fake relay");
    return 1;
  }
  const std::string cmd = "cd '" + home.root().string() + "' && DRAV_RELAY_URL=http://127.0.0.1:" +
                          std::to_string(relay.port()) + " DRAV_API_KEY=drav_sk_bench GROQ_API_KEY=gsk_bench '" +
                          std::string(DRAV_BINARY_DIR) + "/drav' review --repo repo --base base --head head --out-dir o " +
                          "2>/dev/null";
  double best = 1e9;
  int rc = 0;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    rc = WEXITSTATUS(std::system(cmd.c_str()));
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (rc != 0) break;
  }
  std::printf("review_e2e: drav review of 1,000 files (100 changed) against the fake relay: %.2f s (exit %d)\n", best, rc);
  drav::bench::report_target("review_e2e under 3 s", rc == 0 && best < 3.0, std::to_string(best) + " s");
  return 0;
}
