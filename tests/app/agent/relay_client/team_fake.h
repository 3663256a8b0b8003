#pragma once
// A signed-in temporary home with the fake relay in account mode, the support log open, and
// the team-shared state emptied before and after.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "drav/core/http_client.h"
#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "drav/core/unicode.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::test {

class TeamFakeTest : public TempHomeTest {
 public:
  static std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    ASSERT_TRUE(settings::save_session("tok-team", "ada@example.com"));
    core::reset_log_sink_for_tests();
    ASSERT_TRUE(core::open_debug_log(settings::user_data_root()));
    clear_state();
  }
  void TearDown() override {
    clear_state();
    if (relay_) relay_->stop();
    relay_.reset();
    relay::testing::reset_relay_http();
    core::reset_log_sink_for_tests();
    TempHomeTest::TearDown();
  }
  static void clear_state() {
    relay::set_team_refresh_hooks({});
    relay::set_team_request_limits({});
    relay::publish_team_shared_items(nullptr);
    relay::set_team_shared_etag(std::nullopt);
    (void)relay::take_team_share_statuses();
  }

  // Starts the fake with the team_shared module's state.
  void start(const json::Value& team_shared) {
    json::Value scenario = {{"account", {{"team_shared", team_shared}}}};
    FakeRelayOptions options;
    options.scenario_json = json::write_value_text(scenario);
    relay_ = std::make_unique<FakeRelay>(std::move(options));
    ASSERT_TRUE(relay_->started());
    temp_home_.set_env("DRAV_RELAY_URL", base());
    relay::testing::reset_relay_http();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(relay_->port()); }

  // A control request to the fake's /__fake/ paths.
  json::Value control(const std::string& method, const std::string& path, const json::Value& body = {}) {
    core::HttpRequest req;
    req.method = method;
    req.url = base() + path;
    if (!body.is_null()) req.body = json::write_value_text(body);
    auto answer = core::shared_http_client().send(req);
    EXPECT_TRUE(answer && answer->status == 200) << path;
    if (!answer) return {};
    auto v = json::parse_value(answer->body);
    return v ? *v : json::Value{};
  }
  void fault(const json::Value& f) { control("POST", "/__fake/fault", f); }

  struct Seen {
    std::string method;
    std::string path;
    json::Value headers;  // [[name, value], ...]
    std::optional<std::string> header(std::string_view name) const {
      for (const auto& h : headers)
        if (core::ascii_lower(h[0].get<std::string>()) == name) return h[1].get<std::string>();
      return std::nullopt;
    }
  };
  // The product's requests so far, the fake's control traffic left out.
  std::vector<Seen> requests() const {
    std::vector<Seen> out;
    for (const std::string& line : relay_->log_lines()) {
      auto v = json::parse_value(line);
      if (!v || (*v)["event"] != "request") continue;
      const std::string path = (*v)["path"].get<std::string>();
      if (path.starts_with("/__fake/")) continue;
      out.push_back({(*v)["method"].get<std::string>(), path, (*v)["headers"]});
    }
    return out;
  }
  // The support log's team_shared lines.
  std::vector<std::string> team_log() const {
    std::vector<std::string> out;
    std::ifstream in(settings::user_data_root() / "support.log");
    std::string line;
    while (std::getline(in, line))
      if (line.find("\"team_shared\"") != std::string::npos) out.push_back(line);
    return out;
  }
  std::unique_ptr<FakeRelay> relay_;
};

}  // namespace drav::test
