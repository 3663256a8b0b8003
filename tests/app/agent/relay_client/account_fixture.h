/*
 * Gives account tests one signed-in state, on disk and in the process. sign_in writes the token
 * and email files and sets the current account key, SetUp opens the support log in that same
 * folder, and start_relay points the client at a fake relay. Tests then read back two separate
 * logs: relay_events and requests parse what the relay saw, while events filters the program's own
 * support.log. SetUp starts no relay, so start_relay must come before relay_events or requests.
 */
#pragma once
// A signed-in account in a fresh home, the fake relay in its account mode, and the support
// log's events read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/sync/convo_sync.h"
#include "drav/core/log_sink.h"
#include "logsink/events.h"
#include "settings/data_dirs.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::test {

// A file that cannot be opened reads as an empty string, so a test that cares about the difference
// must check that the file exists.
inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Replaces existing content. The stream is a temporary, so the bytes are flushed and the file
// closed by the end of the statement.
inline void write_bytes(const std::filesystem::path& p, std::string_view bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"DRAV_SUPPORT_LOG", "DRAV_DEBUG_LOG", "DRAV_DEBUG_LOG_LEVEL", "DRAV_TOKEN",
                          "DRAV_DISABLE_CONVO_SYNC"})
      home_.unset_env(v);
    // Comes before open_debug_log because sign_in creates the data folder that the log is opened
    // in.
    sign_in("ada@example.com");
    core::reset_log_sink_for_tests();
    logsink::reset_once_only_events_for_tests();
    ASSERT_TRUE(core::open_debug_log(settings::user_data_root()));
    relay::testing::reset_relay_http();
    relay::set_account_limits({std::chrono::milliseconds(3000), std::chrono::milliseconds(3000),
                               std::chrono::milliseconds(3000)});
    relay::clear_refreshed_conversations_for_tests();
  }
  // home_ is destroyed only after TearDown, so the log sink is reset while the folder still
  // exists.
  void TearDown() override {
    core::reset_log_sink_for_tests();
    relay::set_account_limits({});
    relay::testing::reset_relay_http();
    settings::set_current_account_key(std::nullopt);
  }

  // Both files are overwritten, so a second call switches accounts. key_ keeps the key of the
  // latest sign-in, even after sign_out.
  void sign_in(const std::string& email, const std::string& token = "tok-1") {
    const auto root = settings::user_data_root();
    std::filesystem::create_directories(root);
    std::ofstream(root / "auth_token") << token << "\n";
    std::ofstream(root / "auth_email") << email << "\n";
    key_ = settings::account_dir_key(email);
    settings::set_current_account_key(key_);
  }
  // Removes the token only: auth_email stays on disk.
  void sign_out() {
    std::filesystem::remove(settings::user_data_root() / "auth_token");
    settings::set_current_account_key(std::nullopt);
  }

  // Starts the relay with this "account" section; the token is the signed-in one.
  void start_relay(nlohmann::json account, nlohmann::json http = nlohmann::json::array()) {
    // Matches sign_in's default token. A test that signs in with another token must name it in
    // `account`. A null `account` works too, since indexing turns it into an object.
    if (!account.contains("token")) account["token"] = "tok-1";
    nlohmann::json scenario = {{"account", account}, {"http", http}};
    FakeRelayOptions options;
    options.scenario_json = scenario.dump();
    relay_ = std::make_unique<FakeRelay>(std::move(options));
    // A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(relay_->started());
    home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    relay::testing::reset_relay_http();
  }

  // The relay's log entries of one kind.
  std::vector<nlohmann::json> relay_events(std::string_view event) const {
    std::vector<nlohmann::json> out;
    for (const auto& l : relay_->log_lines()) {
      // With exceptions off, a line that is not JSON parses to a discarded value, which
      // is_object() then rejects.
      auto j = nlohmann::json::parse(l, nullptr, false);
      if (j.is_object() && j.value("event", "") == event) out.push_back(j);
    }
    return out;
  }
  // "METHOD decoded-path" of each account request, in order.
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& e : relay_events("account")) out.push_back(e["method"].get<std::string>() + " " +
                                                                 e["path"].get<std::string>());
    return out;
  }
  std::vector<std::string> log_lines() const {
    std::ifstream in(settings::user_data_root() / "support.log");
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::vector<std::string> events(std::string_view name) const {
    std::vector<std::string> out;
    // Matched at the start of the line, so "event" must be the first key. The closing quote keeps
    // "sync" from also matching "sync_done".
    const std::string needle = "{\"event\":\"" + std::string(name) + "\"";
    for (auto& l : log_lines())
      if (l.starts_with(needle)) out.push_back(l);
    return out;
  }
  std::filesystem::path convos() const { return settings::account_conversations_dir(); }

  // Declared before relay_, so the relay is destroyed first and the home after it.
  TempHome home_;
  std::string key_;
  std::unique_ptr<FakeRelay> relay_;
};

}  // namespace drav::test
