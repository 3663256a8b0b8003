// The relay's ghost completion against the loopback fake relay, and the shell history as real
// zsh and bash write it.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "agent/relay_client/channel/relay_http.h"
#include "chips/suggest.h"
#include "settings/settings_store.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace chips = drav::chips;
using Clock = std::chrono::steady_clock;

class GhostSuggest : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.set_env("DRAV_TOKEN", "tok");
    drav::relay::testing::reset_relay_http();
  }
  void TearDown() override { drav::relay::testing::reset_relay_http(); }
  void serve(json answers) {
    drav::test::FakeRelayOptions o;
    o.scenario_json =
        json{{"http", json::array({json{{"method", "POST"}, {"path", "/v1/suggest"}, {"answers", std::move(answers)}}})}}
            .dump();
    relay_ = std::make_unique<drav::test::FakeRelay>(o);
    ASSERT_TRUE(relay_->started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    drav::relay::testing::reset_relay_http();
  }
  // The bodies of the requests the relay got so far.
  std::vector<json> requests() const {
    std::vector<json> out;
    for (const auto& line : relay_->log_lines()) {
      auto j = json::parse(line, nullptr, false);
      if (j.is_object() && j.value("event", "") == "body" && j.value("path", "") == "/v1/suggest")
        out.push_back(json::parse(j["body"].get<std::string>(), nullptr, false));
    }
    return out;
  }
  // Calls once per simulated frame (each a second after `t0`) until the request in flight is
  // answered, in real time at most 60 s.
  std::optional<std::string> until_answered(chips::GhostState& g, const std::string& text, Clock::time_point t0) {
    const auto deadline = Clock::now() + 60s;
    std::optional<std::string> got;
    while (g.pending.has_value() && Clock::now() < deadline) {
      got = chips::ghost_suggestion_at(g, text, "/w", {}, t0 + 1s, true);
      if (g.pending.has_value()) std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(g.pending.has_value()) << "no answer within 60 s";
    return got;
  }
  std::unique_ptr<drav::test::FakeRelay> relay_;
};

TEST_F(GhostSuggest, AsksOnceAfterThePauseAndShowsTheAnswerWhileItStillFits) {
  serve(json::array({json{{"status", 200}, {"body", R"({"suggestion":"git checkout main"})"}}}));
  auto g = std::make_unique<chips::GhostState>();
  const auto t0 = Clock::now();
  EXPECT_EQ(chips::ghost_suggestion_at(*g, "git ch", "/w", {}, t0, true), std::nullopt);
  EXPECT_EQ(chips::ghost_suggestion_at(*g, "git ch", "/w", {}, t0 + 500ms, true), std::nullopt);
  EXPECT_EQ(chips::ghost_suggestion_at(*g, "git ch", "/w", {}, t0 + 600ms, true), std::nullopt);
  EXPECT_FALSE(g->pending.has_value()) << "asked before the text stood still for 0.6 s";
  EXPECT_EQ(chips::ghost_suggestion_at(*g, "git ch", "/w", {}, t0 + 601ms, true), std::nullopt);
  ASSERT_TRUE(g->pending.has_value());
  // More frames while it is in flight ask nothing more.
  for (int i = 0; i < 5; ++i) (void)chips::ghost_suggestion_at(*g, "git ch", "/w", {}, t0 + 800ms, true);
  EXPECT_EQ(until_answered(*g, "git ch", t0), "git checkout main");
  EXPECT_EQ(chips::ghost_suggestion_at(*g, "git che", "/w", {}, t0 + 2s, true), "git checkout main");
  EXPECT_EQ(chips::ghost_suggestion_at(*g, "git cx", "/w", {}, t0 + 2s, true), std::nullopt);
  EXPECT_EQ(chips::ghost_suggestion_at(*g, "git checkout main", "/w", {}, t0 + 2s, true), std::nullopt);
  const auto bodies = requests();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["partial"], "git ch");
  EXPECT_EQ(bodies[0]["cwd"], "/w");
}

TEST_F(GhostSuggest, TheThirtyThirdMissDropsTheOldest) {
  serve(json::array({json{{"status", 204}, {"body", ""}}}));
  auto g = std::make_unique<chips::GhostState>();
  auto t = Clock::now();
  auto miss = [&](const std::string& text) {
    (void)chips::ghost_suggestion_at(*g, text, "/w", {}, t, true);
    (void)chips::ghost_suggestion_at(*g, text, "/w", {}, t + 1s, true);
    ASSERT_TRUE(g->pending.has_value()) << text;
    (void)until_answered(*g, text, t);
    t += 2s;
  };
  for (int i = 0; i < 33; ++i) miss("echo " + std::to_string(i));
  const auto& misses = g->misses;
  ASSERT_EQ(misses.size(), 32u);
  EXPECT_EQ(misses.front(), "echo 1");
  EXPECT_EQ(misses.back(), "echo 32");
  // A remembered miss is not asked again; the dropped one is.
  (void)chips::ghost_suggestion_at(*g, "echo 5", "/w", {}, t, true);
  (void)chips::ghost_suggestion_at(*g, "echo 5", "/w", {}, t + 1s, true);
  EXPECT_FALSE(g->pending.has_value());
  miss("echo 0");
  EXPECT_EQ(requests().size(), 34u);
}

TEST_F(GhostSuggest, SecretsNeverLeaveAndRecentCommandsAreMasked) {
  serve(json::array({json{{"status", 204}, {"body", ""}}}));
  auto g = std::make_unique<chips::GhostState>();
  const auto t = Clock::now();
  const std::string secret = "curl -H 'Authorization: Bearer sk-live-9f8a7b6c5d4e3f2a1b0c9d8e7f6a5b4c'";
  (void)chips::ghost_suggestion_at(*g, secret, "/w", {}, t, true);
  (void)chips::ghost_suggestion_at(*g, secret, "/w", {}, t + 1s, true);
  EXPECT_FALSE(g->pending.has_value()) << "a text holding a secret was sent";
  EXPECT_EQ(g->misses, std::vector<std::string>{secret});

  std::vector<drav::shell::CommandBlock> blocks(10);
  for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i].command = "make step" + std::to_string(i);
  blocks.back().command = "export API_TOKEN=ghp_4f8b2c9d1e7a6b5c3d2e1f0a9b8c7d6e5f4a";
  (void)chips::ghost_suggestion_at(*g, "git lo", "/w", blocks, t, true);
  (void)chips::ghost_suggestion_at(*g, "git lo", "/w", blocks, t + 1s, true);
  (void)until_answered(*g, "git lo", t);
  const auto bodies = requests();
  ASSERT_EQ(bodies.size(), 1u);
  const auto& recent = bodies[0]["recent"];
  ASSERT_EQ(recent.size(), 8u);  // the eight newest, newest first
  EXPECT_EQ(recent[1], "make step8");
  EXPECT_EQ(recent[7], "make step2");
  EXPECT_EQ(recent[0].get<std::string>().find("ghp_4f8b2c9d"), std::string::npos) << recent[0];
  EXPECT_NE(recent[0].get<std::string>().find("export API_TOKEN="), std::string::npos) << recent[0];
}

TEST_F(GhostSuggest, ShortTextsAndTheSettingOffNeverAsk) {
  serve(json::array({json{{"status", 200}, {"body", R"({"suggestion":"git status"})"}}}));
  auto g = std::make_unique<chips::GhostState>();
  const auto t = Clock::now();
  for (const char* text : {"gi", "  g  "}) {
    (void)chips::ghost_suggestion_at(*g, text, "/w", {}, t, true);
    (void)chips::ghost_suggestion_at(*g, text, "/w", {}, t + 1s, true);
    EXPECT_FALSE(g->pending.has_value()) << text;
  }
  // The process-wide form reads ai_ghost from the settings.
  drav::settings::update_settings([](drav::settings::DravSettings& s) { s.ai_ghost = false; });
  EXPECT_EQ(chips::ghost_suggestion("git st", "/w", {}), std::nullopt);
  std::this_thread::sleep_for(700ms);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(chips::ghost_suggestion("git st", "/w", {}), std::nullopt);
  drav::settings::flush_settings_writes();
  EXPECT_EQ(requests().size(), 0u);
}

// Real shells write the history files the loader reads.
TEST(ShellHistory, ZshExtendedAndBashFilesNewestFirstEachOnce) {
  drav::test::TempHome home;
  const std::string h = home.home().string();
  const std::string zsh = "HISTFILE='" + h + "/.zsh_history' SAVEHIST=100 HISTSIZE=100 /usr/bin/zsh -f -i -c '"
                          "setopt EXTENDED_HISTORY; print -s \"make test\"; print -s \"git status\"; "
                          "print -s \"echo \xC5\x91\"; fc -W' </dev/null 2>/dev/null";
  ASSERT_EQ(std::system(zsh.c_str()), 0);
  const std::string bash = "HISTFILE='" + h + "/.bash_history' /usr/bin/bash --norc -c '"
                           "set -o history; history -s \"git status\"; history -s \"ls -la\"; history -w'";
  ASSERT_EQ(std::system(bash.c_str()), 0);
  std::ifstream zin(home.home() / ".zsh_history");
  std::string first;
  std::getline(zin, first);
  ASSERT_TRUE(first.starts_with(": ")) << first;  // the extended form
  std::string rest((std::istreambuf_iterator<char>(zin)), std::istreambuf_iterator<char>());
  ASSERT_NE(rest.find("\x83\xB1"), std::string::npos) << "zsh did not metafy 0x91";
  const auto& loaded = chips::load_shell_history();
  EXPECT_EQ(loaded.entries(), (std::vector<std::string>{"ls -la", "git status", "echo \xC5\x91", "make test"}));
}

TEST(ShellHistory, KeepsTheNewestEightThousand) {
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i) lines.push_back("cmd " + std::to_string(i));
  lines.push_back("cmd 5");  // a repeat moves to its newest place
  const auto kept = chips::newest_unique_history(lines);
  ASSERT_EQ(kept.size(), 8000u);
  EXPECT_EQ(kept[0], "cmd 5");
  EXPECT_EQ(kept[1], "cmd 19999");
  EXPECT_EQ(kept.back(), "cmd 12001");
  EXPECT_EQ(chips::parse_shell_history(": 1700000000:0;make test\n"), std::vector<std::string>{"make test"});
}

}  // namespace
