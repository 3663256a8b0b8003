// The Connectors page: the Available section's states and order, the search rule, readiness,
// consent, the state button's width, the docs address check, refresh pacing, and the page
// against the fake relay's /v1/connectors.
#include <gtest/gtest.h>

#include <imgui.h>

#include <chrono>
#include <thread>

#include "app/settings_view/connectors_page.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/widgets.h"
#include "settings/session.h"
#include "settings/settings_store.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

namespace cn = connectors;
using namespace std::chrono_literals;

cn::ConnectorListItem item(std::string id, std::string name, std::string tagline = {}, std::string category = {},
                           std::string endpoint = "https://mcp.example.com") {
  cn::ConnectorListItem it;
  it.entry.id = std::move(id);
  it.entry.name = std::move(name);
  it.entry.tagline = std::move(tagline);
  it.entry.category = std::move(category);
  it.entry.endpoint = std::move(endpoint);
  return it;
}

cn::ConnectorCatalogue catalogue(std::vector<cn::ConnectorListItem> items) {
  return std::make_shared<const std::vector<cn::ConnectorListItem>>(std::move(items));
}

TEST(ConnectorsPage, AvailableStatesFollowTheirPrecedence) {
  const auto cat = catalogue({item("acme", "Acme")});
  const auto empty = catalogue({});
  struct Case {
    const char* what;
    bool signed_in;
    std::optional<std::string> error;
    cn::ConnectorCatalogue cat;
    std::string query;
    AvailableState want;
  };
  const Case cases[] = {
      {"signed out despite a cached catalogue", false, std::nullopt, cat, "", AvailableState::signed_out},
      {"signed out beats a failure", false, "Drav could not reach the relay.", cat, "", AvailableState::signed_out},
      {"401 reads as signed out", true, "Sign in to use connectors.", cat, "", AvailableState::signed_out},
      {"other failure", true, "Drav could not reach the relay.", cat, "", AvailableState::refresh_failed},
      {"failure beats loading", true, "The relay refused (500).", nullptr, "", AvailableState::refresh_failed},
      {"loading", true, std::nullopt, nullptr, "", AvailableState::loading},
      {"empty", true, std::nullopt, empty, "zzz", AvailableState::empty},
      {"no match", true, std::nullopt, cat, "zzz", AvailableState::no_match},
      {"list", true, std::nullopt, cat, "acm", AvailableState::list},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConnectorsPageState page;
    page.registry_error = c.error;
    EXPECT_EQ(available_list(c.signed_in, page, c.cat, c.query, {}).state, c.want);
  }
}

TEST(ConnectorsPage, SearchIsTrimmedLowercasedAndMatchesCategoryButNotEndpoint) {
  EXPECT_EQ(connector_query("  ANA \t"), "ana");
  EXPECT_EQ(connector_query("  \u00c9T\u00c9 "), "\u00e9t\u00e9");
  const auto cat = catalogue({item("banana", "Banana Tools", "Fruit", "Food"),
                              item("ledger", "Ledger", "Books", "Finance", "https://finance-only.example"),
                              item("pixel", "Pixel", "Images", "Design", "https://ana.example")});
  ConnectorsPageState page;
  const auto shown = [&](std::string_view search) {
    return available_list(true, page, cat, connector_query(search), {}).order;
  };
  EXPECT_EQ(shown("  ANA  "), std::vector<std::size_t>{0});
  EXPECT_EQ(shown("finance"), std::vector<std::size_t>{1});  // category only
  EXPECT_EQ(shown("design"), std::vector<std::size_t>{2});
  EXPECT_EQ(shown("finance-only"), std::vector<std::size_t>{});  // endpoint only
  EXPECT_EQ(shown(""), (std::vector<std::size_t>{0, 1, 2}));
  // Active ids stay shown whatever the query.
  page.disclosure_for = "ledger";
  EXPECT_EQ(shown("zzz"), std::vector<std::size_t>{1});
  page.disclosure_for.reset();
  page.key_form = KeyForm{"pixel", "Pixel", "", std::nullopt, false};
  EXPECT_EQ(shown("zzz"), std::vector<std::size_t>{2});
  page.key_form.reset();
  page.connect_job = ConnectJob{core::make_channel<cn::ConnectJobMessage>(std::nullopt).second, "banana", "Banana"};
  EXPECT_EQ(shown("zzz"), std::vector<std::size_t>{0});
  EXPECT_EQ(connectors_no_match_text("  ABC "),
            "Nothing matches \u201c" "ABC" "\u201d. Clear the search to see every connector.");
}

TEST(ConnectorsPage, RecommendedComeFirstWithTheirLine) {
  const auto cat = catalogue({item("a-one", "A"), item("b-two", "B"), item("c-three", "C"), item("d-four", "D")});
  const cn::RecommendedConnectors rec = {"d-four", "b-two"};
  ConnectorsPageState page;
  const AvailableList all = available_list(true, page, cat, "", rec);
  EXPECT_EQ(all.order, (std::vector<std::size_t>{1, 3, 0, 2}));
  EXPECT_TRUE(all.recommended_line);
  const AvailableList hidden = available_list(true, page, cat, "-t", rec);  // b-two and c-three
  EXPECT_EQ(hidden.order, (std::vector<std::size_t>{1, 2}));
  EXPECT_TRUE(hidden.recommended_line);
  const AvailableList none = available_list(true, page, cat, "c-", rec);
  EXPECT_EQ(none.order, std::vector<std::size_t>{2});
  EXPECT_FALSE(none.recommended_line);
}

TEST(ConnectorCards, ReadinessAndConsent) {
  struct Case {
    const char* disclosure;
    std::uint32_t version;
    const char* auth;
    const char* client_id;
    bool ready;
  };
  for (const Case& c : {Case{"Shares your data.", 1, "none", "", true}, Case{"Shares.", 2, "bearer", "", true},
                        Case{"Shares.", 1, "oauth", "cid", true}, Case{"Shares.", 1, "oauth", "  ", false},
                        Case{"   ", 1, "none", "", false}, Case{"Shares.", 0, "none", "", false},
                        Case{"Shares.", 1, "basic", "", false}}) {
    SCOPED_TRACE(std::string(c.auth) + "/" + c.disclosure);
    cn::ConnectorEntry e;
    e.disclosure = c.disclosure;
    e.disclosure_version = c.version;
    e.auth = c.auth;
    e.oauth.client_id = c.client_id;
    EXPECT_EQ(connector_ready(e), c.ready);
  }
  cn::ConnectorEntry e;
  e.disclosure_version = 2;
  EXPECT_TRUE(connector_consent_covers(e, 2));
  e.disclosure_version = 3;
  EXPECT_FALSE(connector_consent_covers(e, 2));
  e.disclosure_version = 0;  // counts as 1
  EXPECT_FALSE(connector_consent_covers(e, 0));
  EXPECT_TRUE(connector_consent_covers(e, 1));
}

TEST(ConnectorCards, StateButtonIsItsWiderTextPlus28AtLeastTheMinimum) {
  EXPECT_FLOAT_EQ(state_button_width(70, 60, 112), 112);
  EXPECT_FLOAT_EQ(state_button_width(70, 90, 112), 118);
  EXPECT_FLOAT_EQ(state_button_width(100, 60, 96), 128);
}

TEST(ConnectorCards, OnlyWebAddressesWithAHostOpenAsDocs) {
  struct Case {
    const char* url;
    bool ok;
  };
  for (const Case& c : {Case{"https://example.com/docs", true}, Case{"HTTPS://Example.com", true},
                        Case{"https://user@example.com:8443/x", true}, Case{"https://[::1]/x", true},
                        Case{"file:///etc/passwd", false}, Case{"calc:", false}, Case{"/usr/bin/xterm", false},
                        Case{"http://example.com", false}, Case{"https://", false}, Case{"https:///path", false},
                        Case{"https://:443/", false}, Case{"https:example.com", false}, Case{"", false}}) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(docs_url_openable(c.url), c.ok);
  }
}

TEST(ConnectorsPage, RefreshesFirstTimeThenHourlyAndPausesAfterAFailure) {
  const auto now = std::chrono::steady_clock::now();
  ConnectorsPageState page;
  EXPECT_TRUE(registry_refresh_due(page, now - 10s, now));  // the first visit always refreshes
  page.refreshed_once = true;
  EXPECT_FALSE(registry_refresh_due(page, now - 3599s, now));
  EXPECT_TRUE(registry_refresh_due(page, now - 3600s, now));
  EXPECT_TRUE(registry_refresh_due(page, std::nullopt, now));
  page.refresh_paused = true;
  EXPECT_FALSE(registry_refresh_due(page, std::nullopt, now));
  page.refresh_paused = false;
  page.refresh = core::make_channel<cn::RegistryRefreshResult>(std::nullopt).second;
  EXPECT_FALSE(registry_refresh_due(page, std::nullopt, now));
}

TEST(ConnectorsPage, RefreshResultsFillTheErrorAndTheNotices) {
  ConnectorsPageState page;
  page.evicted = {"Old"};
  {
    auto [tx, rx] = core::make_channel<cn::RegistryRefreshResult>(std::nullopt);
    page.refresh = std::move(rx);
    EXPECT_FALSE(take_registry_refresh(page));  // still waiting
    (void)tx.send(cn::RegistryRefreshOutcome{});
  }
  EXPECT_TRUE(take_registry_refresh(page));
  EXPECT_EQ(page.evicted, std::vector<std::string>{"Old"});  // nothing evicted keeps the notices
  {
    auto [tx, rx] = core::make_channel<cn::RegistryRefreshResult>(std::nullopt);
    page.refresh = std::move(rx);
    (void)tx.send(cn::RegistryRefreshOutcome{{"Acme", "Beta"}, 3, true});
  }
  EXPECT_TRUE(take_registry_refresh(page));
  EXPECT_EQ(page.evicted, (std::vector<std::string>{"Acme", "Beta"}));
  {
    auto [tx, rx] = core::make_channel<cn::RegistryRefreshResult>(std::nullopt);
    page.refresh = std::move(rx);
  }  // the job went away without a word
  EXPECT_TRUE(take_registry_refresh(page));
  EXPECT_EQ(page.registry_error, "The connector list could not be refreshed \u2014 try again.");
  EXPECT_TRUE(page.refresh_paused);
}

class ConnectorsPageRelay : public test::TempHomeTest {
 protected:
  void start(const std::string& http) {
    test::FakeRelayOptions o;
    o.scenario_json = R"({"http":[)" + http + "]}";
    relay_ = std::make_unique<test::FakeRelay>(o);
    ASSERT_TRUE(relay_->started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    settings::testing::reset_settings_store();
    cn::clear_connector_caches();
    cn::forget_registry_freshness();
  }
  void TearDown() override { settings::testing::reset_settings_store(); }
  int registry_gets() const {
    int n = 0;
    for (const auto& line : relay_->log_lines())
      n += line.find("/v1/connectors") != std::string::npos && line.find("\"request\"") != std::string::npos;
    return n;
  }
  // Draws the page for `frames` frames, `gap` apart in real time.
  void draw(SettingsView& v, int frames, std::chrono::milliseconds gap) {
    for (int i = 0; i < frames; ++i) {
      h_.run(1, [&] {
        ui::RecordingPainter rec;
        SettingsPainterOverride o(&rec);
        bool changed = false;
        std::optional<SettingsAction> action;
        settings_page_body({{0, 0}, {1000, 700}}, v, changed, action);
      });
      std::this_thread::sleep_for(gap);
    }
  }
  test::UiHarness h_{test::HarnessOptions{1280, 800, 1.0f / 60.0f, false}};
  std::unique_ptr<test::FakeRelay> relay_;
};

TEST_F(ConnectorsPageRelay, SignedOutPageAsksTheRelayOnceUntilShownAnew) {
  start(R"({"method":"GET","path":"/v1/connectors","status":401,"body":"{}"})");
  SettingsView v = new_settings_view();
  v.page = SettingsPage::Connectors;
  draw(v, 600, 16ms);
  ASSERT_TRUE(v.connectors);
  EXPECT_FALSE(v.connectors->refresh);
  EXPECT_EQ(v.connectors->registry_error, "Sign in to use connectors.");
  EXPECT_EQ(registry_gets(), 1);
  // Another page for a frame, then this one again: one more refresh.
  v.page = SettingsPage::Appearance;
  draw(v, 1, 0ms);
  v.page = SettingsPage::Connectors;
  draw(v, 100, 16ms);
  EXPECT_EQ(registry_gets(), 2);
}

}  // namespace
}  // namespace drav::app
