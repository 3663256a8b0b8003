#pragma once
// A fresh home with the key store wired in and every connector cache empty, plus the fake
// relay's /v1/connectors routes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/mcp/connector_tokens.h"
#include "agent/connectors/connector_catalogue.h"
#include "agent/connectors/connector_hooks.h"
#include "agent/connectors/registry_fetch.h"
#include "agent/mcp/key_store.h"
#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "settings/data_dirs.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"

namespace drav::connectors::testing_support {

class ConnectorHome : public test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");  // keys.json only, the same on every machine
    agent::mcp::reset_key_store_for_tests();
    agent::mcp::install_connector_hooks();
    publish_connector_catalogue(nullptr);
    remember_registry_etag(std::nullopt);
    forget_registry_freshness();
  }
  void TearDown() override {
    publish_connector_catalogue(nullptr);
    remember_registry_etag(std::nullopt);
    forget_registry_freshness();
    agent::mcp::install_connector_hooks();  // a test may have put its own slots
    relay_.reset();
    relay::testing::reset_relay_http();
    agent::mcp::reset_key_store_for_tests();
  }

  // Starts the fake relay with these HTTP entries (a JSON array) and points Drav at it.
  test::FakeRelay& start_relay(const std::string& http_entries, const std::string& token = "tok") {
    test::FakeRelayOptions o;
    o.scenario_json = R"({"http":)" + http_entries + "}";
    relay_ = std::make_unique<test::FakeRelay>(o);
    EXPECT_TRUE(relay_->started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    if (!token.empty()) temp_home_.set_env("DRAV_TOKEN", token);
    relay::testing::reset_relay_http();
    return *relay_;
  }

  // The logged requests for a path: each one's headers as a JSON array of pairs.
  std::vector<json::Value> requests_to(const std::string& path) const {
    std::vector<json::Value> out;
    if (!relay_) return out;
    for (const auto& line : relay_->log_lines()) {
      auto v = json::parse_value(line);
      if (!v || !v->is_object() || v->value("event", "") != "request" || v->value("path", "") != path) continue;
      out.push_back(std::move(*v));
    }
    return out;
  }
  std::vector<std::string> bodies_to(const std::string& path) const {
    std::vector<std::string> out;
    if (!relay_) return out;
    for (const auto& line : relay_->log_lines()) {
      auto v = json::parse_value(line);
      if (!v || !v->is_object() || v->value("event", "") != "body" || v->value("path", "") != path) continue;
      out.push_back(v->value("body", ""));
    }
    return out;
  }
  static std::optional<std::string> header_of(const json::Value& request, const std::string& name) {
    for (const auto& pair : request["headers"]) {
      std::string k = pair[0].get<std::string>();
      for (auto& c : k) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (k == name) return pair[1].get<std::string>();
    }
    return std::nullopt;
  }

  std::filesystem::path registry_file() const { return settings::config_dir() / "connectors-registry.json"; }

  std::unique_ptr<test::FakeRelay> relay_;
};

// A registry text with these entries (each an object text).
inline std::string registry_of(const std::vector<std::string>& entries) {
  std::string s = R"({"connectors":[)";
  for (std::size_t i = 0; i < entries.size(); ++i) s += (i ? "," : "") + entries[i];
  return s + "]}";
}
inline std::string entry_of(const std::string& id, const std::string& name, const std::string& status = "published") {
  return R"({"id":")" + id + R"(","name":")" + name + R"(","endpoint":"https://gw/)" + id + R"(","status":")" +
         status + R"("})";
}

}  // namespace drav::connectors::testing_support
