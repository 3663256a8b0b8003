// The Connectors page: the Available section's states and order, the search rule, readiness,
// consent, the state button's width, the docs address check, refresh pacing, and the page
// against the fake relay's /v1/connectors.
#include <gtest/gtest.h>

#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <thread>

#include "agent/mcp/connector_tokens.h"
#include "agent/mcp/key_store.h"
#include "agent/mcp/server_list.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "app/settings_view/connectors_page.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/widgets.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "settings/settings_store.h"
#include "support/fake_relay.h"
#include "support/fake_opener.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

namespace cn = connectors;
using namespace std::chrono_literals;

// Fields not set here keep the entry's defaults, disclosure and auth among them, so these items
// suit the list and search tests but say nothing about readiness.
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

// The page tells an empty list from a null pointer: catalogue({}) reads as empty, while a null
// catalogue means that nothing has loaded yet.
cn::ConnectorCatalogue catalogue(std::vector<cn::ConnectorListItem> items) {
  return std::make_shared<const std::vector<cn::ConnectorListItem>>(std::move(items));
}

// The order is signed out, failure, loading, empty, no match, list. The rows set up two conditions
// at once where they can, so that a swapped check gives a wrong state.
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
  // For example, "empty" also carries the query "zzz": with no items the state is empty, not
  // no_match. The 401 row has signed_in true, so there the error's text alone has to lead to
  // signed_out.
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

// connector_query prepares the text and available_list compares it, so shown() below runs both, as
// a search typed by the user needs.
TEST(ConnectorsPage, SearchIsTrimmedLowercasedAndMatchesCategoryButNotEndpoint) {
  EXPECT_EQ(connector_query("  ANA \t"), "ana");
  // The accented capital checks that lowercasing goes beyond ASCII; a bytewise tolower would leave
  // it as it was.
  EXPECT_EQ(connector_query("  \u00c9T\u00c9 "), "\u00e9t\u00e9");
  // The endpoints are bait. Pixel's contains "ana", so a search that read endpoints would return 0
  // and 2 for "ANA" where 0 alone is right.
  const auto cat = catalogue({item("banana", "Banana Tools", "Fruit", "Food"),
                              item("ledger", "Ledger", "Books", "Finance", "https://finance-only.example"),
                              item("pixel", "Pixel", "Images", "Design", "https://ana.example")});
  ConnectorsPageState page;
  // The order holds positions in the catalogue, not ids: banana is 0, ledger 1 and pixel 2.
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
  // Each marker is cleared before the next is set, so that a card stays in the list for one reason
  // at a time.
  page.disclosure_for.reset();
  page.key_form = KeyForm{"pixel", "Pixel", "", std::nullopt, false};
  EXPECT_EQ(shown("zzz"), std::vector<std::size_t>{2});
  page.key_form.reset();
  // The sender is dropped at once and the channel is closed, yet the card stays: having a
  // connect_job is what counts until take_connector_jobs clears it.
  page.connect_job = ConnectJob{core::make_channel<cn::ConnectJobMessage>(std::nullopt).second, "banana", "Banana"};
  EXPECT_EQ(shown("zzz"), std::vector<std::size_t>{0});
  // The message trims the search but keeps its capitals, unlike connector_query, which would give
  // "abc".
  EXPECT_EQ(connectors_no_match_text("  ABC "),
            "Nothing matches \u201c" "ABC" "\u201d. Clear the search to see every connector.");
}

TEST(ConnectorsPage, RecommendedComeFirstWithTheirLine) {
  const auto cat = catalogue({item("a-one", "A"), item("b-two", "B"), item("c-three", "C"), item("d-four", "D")});
  // Named in reverse on purpose. The result 1, 3, 0, 2 shows that the recommended connectors keep
  // the catalogue's order among themselves, as do the others after them.
  const cn::RecommendedConnectors rec = {"d-four", "b-two"};
  ConnectorsPageState page;
  const AvailableList all = available_list(true, page, cat, "", rec);
  EXPECT_EQ(all.order, (std::vector<std::size_t>{1, 3, 0, 2}));
  EXPECT_TRUE(all.recommended_line);
  // The names are single letters, so this match can come from the ids alone. b-two is recommended
  // and still shown, which keeps the line; "c-" below leaves c-three by itself and the line goes.
  const AvailableList hidden = available_list(true, page, cat, "-t", rec);  // b-two and c-three
  EXPECT_EQ(hidden.order, (std::vector<std::size_t>{1, 2}));
  EXPECT_TRUE(hidden.recommended_line);
  const AvailableList none = available_list(true, page, cat, "c-", rec);
  EXPECT_EQ(none.order, std::vector<std::size_t>{2});
  EXPECT_FALSE(none.recommended_line);
}

// Ready means a disclosure that is not blank, a version of at least 1 and a known kind of auth,
// where oauth also needs a client id that is not blank.
TEST(ConnectorCards, ReadinessAndConsent) {
  struct Case {
    const char* disclosure;
    std::uint32_t version;
    const char* auth;
    const char* client_id;
    bool ready;
  };
  // The rows that expect false each break a single rule, so a failure points at the rule that was
  // lost.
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
  // The second argument is the version the user agreed to. Consent to 2 covers version 2 but not
  // 3, so a newer disclosure has to be shown again.
  EXPECT_TRUE(connector_consent_covers(e, 2));
  e.disclosure_version = 3;
  EXPECT_FALSE(connector_consent_covers(e, 2));
  e.disclosure_version = 0;  // counts as 1
  // Because 0 counts as 1, a stored consent of 0 cannot cover an entry without a version.
  EXPECT_FALSE(connector_consent_covers(e, 0));
  EXPECT_TRUE(connector_consent_covers(e, 1));
}

TEST(ConnectorCards, StateButtonIsItsWiderTextPlus28AtLeastTheMinimum) {
  // 70 + 28 = 98 is below 112, so the minimum holds. Next 90 + 28 = 118 passes it, and then 100 +
  // 28 = 128 passes 96, with the wider text in either place.
  EXPECT_FLOAT_EQ(state_button_width(70, 60, 112), 112);
  EXPECT_FLOAT_EQ(state_button_width(70, 90, 112), 118);
  EXPECT_FLOAT_EQ(state_button_width(100, 60, 96), 128);
}

// The address is handed to the system opener, which also acts on file paths and other schemes, so
// just https with a host may get that far.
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
  // One reading of the clock serves the whole test, so the step from 3599 to 3600 seconds is exact
  // however slowly it runs.
  const auto now = std::chrono::steady_clock::now();
  ConnectorsPageState page;
  EXPECT_TRUE(registry_refresh_due(page, now - 10s, now));  // the first visit always refreshes
  page.refreshed_once = true;
  EXPECT_FALSE(registry_refresh_due(page, now - 3599s, now));
  EXPECT_TRUE(registry_refresh_due(page, now - 3600s, now));
  // No refresh time at all counts as due, which is what forgetting the freshness leads to.
  EXPECT_TRUE(registry_refresh_due(page, std::nullopt, now));
  // A pause outweighs even a missing refresh time. Without that, a failing relay would be asked
  // again on the next frame.
  page.refresh_paused = true;
  EXPECT_FALSE(registry_refresh_due(page, std::nullopt, now));
  page.refresh_paused = false;
  // A receiver in page.refresh stands for a running refresh, and its presence is enough to hold
  // back a second one.
  page.refresh = core::make_channel<cn::RegistryRefreshResult>(std::nullopt).second;
  EXPECT_FALSE(registry_refresh_due(page, std::nullopt, now));
}

// The three blocks are the three ways a refresh can end: nothing evicted, something evicted, and a
// job that closes its channel without a result.
TEST(ConnectorsPage, RefreshResultsFillTheErrorAndTheNotices) {
  ConnectorsPageState page;
  page.evicted = {"Old"};
  {
    // The sender goes away at the end of the block. A result sent before that is still delivered,
    // so a closed channel counts as a failure only when nothing is left to read.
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
  // The new names replace the old notice and are not added to it: "Old" is gone.
  EXPECT_EQ(page.evicted, (std::vector<std::string>{"Acme", "Beta"}));
  {
    auto [tx, rx] = core::make_channel<cn::RegistryRefreshResult>(std::nullopt);
    page.refresh = std::move(rx);
  }  // the job went away without a word
  EXPECT_TRUE(take_registry_refresh(page));
  EXPECT_EQ(page.registry_error, "The connector list could not be refreshed \u2014 try again.");
  // The pause goes with the error, so registry_refresh_due answers false afterwards and the page
  // does not start the same refresh over and over.
  EXPECT_TRUE(page.refresh_paused);
}

// Draws the real page against a fake relay and counts what arrives there, which shows pacing
// faults that the page's own state could hide.
class ConnectorsPageRelay : public test::TempHomeTest {
 protected:
  // http is the inside of the scenario's list: one or more entries, separated by commas. The
  // settings store, the connector caches and the freshness outlive a single test, so they are
  // cleared here; a catalogue marked fresh earlier would change when the page asks.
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
  // Both texts must be on the line: the path alone could also match other events the relay logs
  // for the same request.
  int registry_gets() const {
    int n = 0;
    for (const auto& line : relay_->log_lines())
      n += line.find("/v1/connectors") != std::string::npos && line.find("\"request\"") != std::string::npos;
    return n;
  }
  // Draws the page for `frames` frames, `gap` apart in real time.
  void draw(SettingsView& v, int frames, std::chrono::milliseconds gap) {
    // The sleep is real time because the relay's answer comes from outside the frame loop; frames
    // run back to back could end before it arrives.
    for (int i = 0; i < frames; ++i) {
      h_.run(1, [&] {
        ui::RecordingPainter rec;
        // Declared after rec, so it is gone before the painter it points to, and it covers this
        // one frame.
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
  // 600 frames of 16 ms are at least 9.6 seconds, ample time for a page that asks again after a
  // 401 to show up as a second request.
  draw(v, 600, 16ms);
  ASSERT_TRUE(v.connectors);
  // An empty refresh shows that the answer was taken in; otherwise a count of 1 could just mean
  // that the first request was still running.
  EXPECT_FALSE(v.connectors->refresh);
  EXPECT_EQ(v.connectors->registry_error, "Sign in to use connectors.");
  EXPECT_EQ(registry_gets(), 1);
  // Another page for a frame, then this one again: one more refresh.
  v.page = SettingsPage::Appearance;
  draw(v, 1, 0ms);
  v.page = SettingsPage::Connectors;
  // At least 1.6 seconds for the second request. The 401 pauses the page again, so the count stops
  // at 2.
  draw(v, 100, 16ms);
  EXPECT_EQ(registry_gets(), 2);
}

}  // namespace
}  // namespace drav::app

namespace drav::app {
namespace {

namespace cn = connectors;
namespace A = connector_action;

// By connector_ready's rules the default entry is ready. The version is a parameter so that a test
// can raise it to 3 and outdate a consent given to 2.
cn::ConnectorEntry acme_entry(std::string auth = "bearer", std::uint32_t version = 2) {
  cn::ConnectorEntry e;
  e.id = "acme";
  e.name = "Acme";
  e.endpoint = "https://acme.example/mcp";
  e.auth = std::move(auth);
  e.disclosure = "Acme reads your tickets.";
  e.disclosure_version = version;
  e.status = "published";
  return e;
}

// Most tests here play the background job themselves through fake_connect, so they decide when
// each message arrives and no relay has to answer.
class ConnectorActions : public test::TempHomeTest {
 protected:
  void SetUp() override {
    // The variable goes before the key store is reset, so a store set up afterwards does not find
    // the desktop's session bus through it.
    temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");
    // No fake relay is started for this address. The test that needs one sets its own afterwards.
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
    agent::mcp::reset_key_store_for_tests();
    agent::mcp::install_connector_hooks();
    settings::testing::reset_settings_store();
    // start_connect gets an id and takes the name for the form from this catalogue. It is shared
    // by the process, so TearDown withdraws it.
    cn::publish_connector_catalogue(
        std::make_shared<const std::vector<cn::ConnectorListItem>>(std::vector{cn::ConnectorListItem{acme_entry()}}));
  }
  void TearDown() override {
    cn::publish_connector_catalogue(nullptr);
    cn::forget_registry_freshness();
    settings::testing::reset_settings_store();
    agent::mcp::reset_key_store_for_tests();
  }
  // A connect job whose messages the test sends.
  core::Sender<cn::ConnectJobMessage> fake_connect(ConnectorsPageState& page) {
    // The caller holds the sender and with it the job's life: letting go of it without a final
    // message looks like a job that died.
    auto [tx, rx] = core::make_channel<cn::ConnectJobMessage>(std::nullopt);
    page.connect_job = ConnectJob{std::move(rx), "acme", "Acme"};
    // tx is a structured binding, which return does not move by itself, so the move is spelled
    // out.
    return std::move(tx);
  }
};

TEST_F(ConnectorActions, BlankKeyIsRefusedAndTheFormStaysOpen) {
  ConnectorsPageState page;
  // Acme uses a bearer key, so this opens the key form and starts no job. The true is carried in
  // the form as record_consent until the key is saved.
  start_connect(page, "acme", true);
  ASSERT_TRUE(page.key_form);
  EXPECT_EQ(page.key_form->name, "Acme");
  EXPECT_TRUE(page.key_form->record_consent);
  // Blanks and a tab, not an empty string, to show that the key is trimmed before it is checked.
  page.key_form->key = "   \t ";
  carry_out_connector_action(page, A::SaveKeyAndConnect{});
  ASSERT_TRUE(page.key_form);
  EXPECT_EQ(page.key_form->error, "Paste the API key first.");
  EXPECT_FALSE(page.connect_job);
  // A second connect while the form is open changes nothing.
  carry_out_connector_action(page, A::Connect{"acme"});
  EXPECT_FALSE(page.connect_job);
  // The card's own "Not now" closes the form as the form's does.
  carry_out_connector_action(page, busy_card_cancel(true));
  EXPECT_FALSE(page.key_form);
  EXPECT_EQ(page.status, "Acme was not connected. Nothing changed.");
}

TEST_F(ConnectorActions, ConsentThenFailureKeepsTheConsentAndSkipsThePanelNextTime) {
  // Comparing index() looks at the kind of action and not at the id inside it. Nothing is recorded
  // yet, so the disclosure comes first.
  EXPECT_EQ(connect_or_disclose(acme_entry()).index(), ConnectorAction(A::ShowDisclosure{}).index());
  ConnectorsPageState page;
  {
    auto tx = fake_connect(page);
    (void)tx.send(cn::ConsentRecorded{2});
    (void)tx.send(cn::ConnectFailed{"The relay refused (500)."});
  }
  // One call works through both messages in order, so the consent is stored before the failure
  // ends the job. False means that no job is left to wait for.
  EXPECT_FALSE(take_connector_jobs(page));
  EXPECT_FALSE(page.connect_job);
  EXPECT_EQ(page.status, "The relay refused (500).");
  EXPECT_EQ(settings::settings_snapshot()->connector_consent.at("acme"), 2u);
  // The consent to version 2 now lets the same entry connect straight away, while the entry raised
  // to 3 shows its disclosure again.
  EXPECT_EQ(connect_or_disclose(acme_entry()).index(), ConnectorAction(A::Connect{}).index());
  EXPECT_EQ(connect_or_disclose(acme_entry("bearer", 3)).index(), ConnectorAction(A::ShowDisclosure{}).index());
}

// The consent lands on the newest record, so the settings window's older copy committing a
// switch afterwards keeps it.
TEST_F(ConnectorActions, ConsentSurvivesALaterCommitOfTheWindowsCopy) {
  // The view takes its copy of the settings here, before the consent exists. Made later, the copy
  // would already hold it and the test would prove nothing.
  SettingsView v = new_settings_view();
  ConnectorsPageState page;
  {
    auto tx = fake_connect(page);
    (void)tx.send(cn::ConsentRecorded{2});
    (void)tx.send(cn::Connected{});
  }
  EXPECT_FALSE(take_connector_jobs(page));
  // Flipping the switch gives the commit a change of its own; the check at the end shows that this
  // change and the consent both reached the file.
  v.settings.dim_inactive_panes = !v.settings.dim_inactive_panes;
  commit_settings_view(v);
  // Settings writes are queued, so reading the file without this could find its earlier state.
  settings::flush_settings_writes();
  const settings::DravSettings on_disk = settings::load_settings_file();
  EXPECT_EQ(on_disk.connector_consent.count("acme"), 1u);
  EXPECT_EQ(on_disk.connector_consent.at("acme"), 2u);
  EXPECT_EQ(on_disk.dim_inactive_panes, v.settings.dim_inactive_panes);
}

TEST_F(ConnectorActions, ClosedJobsAndCancellationsSayNothingChanged) {
  ConnectorsPageState page;
  { auto tx = fake_connect(page); }
  // The sender is gone with nothing sent, which ends the job in the same words as a cancelled
  // connect.
  EXPECT_FALSE(take_connector_jobs(page));
  EXPECT_EQ(page.status, "Acme was not connected. Nothing changed.");
  {
    auto tx = fake_connect(page);
    EXPECT_TRUE(take_connector_jobs(page));  // waiting
    // With true, as in the key form's test, the card's cancel closes the form. With false it
    // raises the running job's cancel flag and leaves the job in place.
    carry_out_connector_action(page, busy_card_cancel(false));
    EXPECT_TRUE(page.connect_job->cancel->load());
    // No second connect while one runs.
    page.status = "kept";
    carry_out_connector_action(page, A::AcceptAndConnect{"acme"});
    EXPECT_EQ(page.status, "kept");
    (void)tx.send(cn::Connected{});
  }
  // The flag is a request, not a result. This job reported success after it was raised, so the
  // page says connected, which is what really happened.
  EXPECT_FALSE(take_connector_jobs(page));
  EXPECT_EQ(page.status, "Acme connected.");
  // The catalogue has no "gone", so the messages fall back to the id as the name. Opening a
  // disclosure also clears the previous status.
  carry_out_connector_action(page, A::ShowDisclosure{"gone"});
  EXPECT_EQ(page.disclosure_for, "gone");
  EXPECT_FALSE(page.status);
  carry_out_connector_action(page, A::CancelDisclosure{"gone"});
  EXPECT_FALSE(page.disclosure_for);
  EXPECT_EQ(page.status, "gone was not connected. Nothing changed.");
}

TEST_F(ConnectorActions, ASecondDisconnectWhileOneRunsIsIgnored) {
  ConnectorsPageState page;
  // A disconnect job sends one string, and that string becomes the status as it is.
  auto [tx, rx] = core::make_channel<std::string>(std::nullopt);
  page.disconnect_job = std::move(rx);
  page.disconnect_name = "Acme";
  page.status = "kept";
  carry_out_connector_action(page, A::Disconnect{"acme"});
  // The unchanged status shows that the second request was dropped before it touched the page; the
  // running job still delivers its own line below.
  EXPECT_EQ(page.status, "kept");
  (void)tx.send("Acme disconnected.");
  EXPECT_FALSE(take_connector_jobs(page));
  EXPECT_EQ(page.status, "Acme disconnected.");
  {
    auto [tx2, rx2] = core::make_channel<std::string>(std::nullopt);
    page.disconnect_job = std::move(rx2);
  }
  EXPECT_FALSE(take_connector_jobs(page));
  // The job ended without a word, so the outcome is unknown. The text says so, unlike a dropped
  // connect, which reports that nothing changed.
  EXPECT_EQ(page.status, "Acme may still be connected \u2014 try again.");
}

// The page driven by clicks: Connect, the consent panel, the key form, the relay's consent
// route and the key store.
TEST_F(ConnectorActions, ClicksConnectABearerConnectorThroughConsentAndKey) {
  test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[
    {"method":"GET","path":"/v1/connectors","status":200,"body":"{\"connectors\":[{\"id\":\"acme\",\"name\":\"Acme\",\"endpoint\":\"https://acme.example/mcp\",\"auth\":\"bearer\",\"disclosure\":\"Acme reads your tickets.\",\"disclosure_version\":2,\"status\":\"published\"}]}"},
    {"method":"POST","path":"/v1/connectors/acme/consent","status":200,"body":"{\"disclosure_version\":2}"}]})";
  test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  temp_home_.set_env("DRAV_TOKEN", "tok");
  // Comes after both variables are set, so the relay's HTTP side starts afresh and nothing from
  // the fixture's first address carries over.
  relay::testing::reset_relay_http();
  ASSERT_TRUE(settings::save_session("tok", "ada@example.com"));

  test::UiHarness h(test::HarnessOptions{1280, 900, 1.0f / 60.0f, false});
  ui::RecordingPainter rec;
  SettingsView v = new_settings_view();
  v.page = SettingsPage::Connectors;
  const auto draw = [&] {
    // Without the clear, find() would also see earlier frames and could return the place of a
    // button that has since moved or gone.
    rec.clear();
    SettingsPainterOverride ov(&rec);
    bool changed = false;
    std::optional<SettingsAction> action;
    settings_page_body({{0, 0}, {1000, 900}}, v, changed, action);
  };
  // The whole text must match, so "Connect" does not find "Connect Acme". The result is the anchor
  // of the text, which is where the clicks go.
  const auto find = [&](std::string_view text) -> std::optional<ui::Vec2> {
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text == text) return t.anchor;
    return std::nullopt;
  };
  const auto until = [&](auto done) {
    // At most 300 rounds of 10 ms, about three seconds plus drawing. The condition is tested
    // before the first frame, so it has to cope with a page that does not exist yet.
    for (int i = 0; i < 300 && !done(); ++i) h.run(1, draw), std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  ASSERT_TRUE(until([&] { return v.connectors && !v.connectors->refresh && find("Connect"); }));
  const ui::Vec2 connect = *find("Connect");
  h.click(connect.x, connect.y);
  // The click needs further frames before its result is drawn; looking for the panel's button
  // right away would search the old picture.
  h.run(4, draw);
  ASSERT_EQ(v.connectors->disclosure_for, "acme");
  ASSERT_TRUE(find("Connect Acme"));
  const ui::Vec2 accept = *find("Connect Acme");
  h.click(accept.x, accept.y);
  h.run(4, draw);
  ASSERT_TRUE(v.connectors->key_form);
  ASSERT_TRUE(find("Save and connect"));
  // The key is put into the form directly, with blanks around it. What is tested is the trimming
  // on the way to the store, not the typing.
  v.connectors->key_form->key = "  sk-acme-123  ";
  const ui::Vec2 save = *find("Save and connect");
  h.click(save.x, save.y);
  h.run(4, draw);
  // Connecting runs as a job, and the frames drawn while waiting are what collects its messages.
  ASSERT_TRUE(until([&] { return !v.connectors->connect_job; }));
  EXPECT_EQ(v.connectors->status, "Acme connected.");
  // The consent reached the relay and settings.json; the key is in the store, trimmed.
  int consents = 0;
  for (const auto& line : relay.log_lines())
    consents += line.find("/v1/connectors/acme/consent") != std::string::npos &&
                line.find("\"request\"") != std::string::npos;
  // One consent for one click: going through the key form must not report it a second time.
  EXPECT_EQ(consents, 1);
  settings::flush_settings_writes();
  // The file is read as plain text, so the check does not lean on the settings code that wrote it.
  std::ifstream in(settings::config_dir() / "settings.json");
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("\"connector_consent\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"acme\""), std::string::npos) << saved;
  auto token = cn::load_connector_token("acme");
  ASSERT_TRUE(token);
  EXPECT_EQ(token->access_token, "sk-acme-123");
}

}  // namespace
}  // namespace drav::app

namespace drav::app {
namespace {

namespace cn = connectors;
namespace A = connector_action;
namespace fs = std::filesystem;

TEST(CustomServer, ChecksItsTextsIntoAServer) {
  // Name and command share one message, and blanks count as missing for both.
  EXPECT_EQ(validate_custom_server("  ", "node", "", "").error().message, "A custom server needs a name and a command.");
  EXPECT_EQ(validate_custom_server("mine", " \t", "", "").error().message, "A custom server needs a name and a command.");
  // One argument per line, with blank lines dropped. Blanks inside a line stay, so "--flag  x" is
  // a single argument and not two.
  auto def = validate_custom_server("  mine  ", "  node  ", "a.js\n\n   \n--flag  x\n", "");
  ASSERT_TRUE(def);
  EXPECT_EQ(def->server.name, "mine");
  EXPECT_EQ(def->server.command, "node");
  EXPECT_EQ(def->server.args, (std::vector<std::string>{"a.js", "--flag  x"}));
  // Text with Windows line ends gives the same arguments; a leftover carriage return would
  // otherwise end up inside each one.
  EXPECT_EQ(split_argument_lines("a.js\r\n\r\n--flag\r\n"), split_argument_lines("a.js\n\n--flag\n"));
  // A line is split at its first equals sign, so API_KEY gets "abc=def". "=x" has no name and
  // "noeq" no sign, so both are dropped, while "TOKEN=" stays with an empty value.
  def = validate_custom_server("mine", "node", "", "API_KEY=abc=def\n=x\nnoeq\r\nTOKEN=\r\n\n");
  ASSERT_TRUE(def);
  // The server keeps the names and the values travel separately in secrets, which is what allows
  // the file to be written without them.
  EXPECT_EQ(def->server.env_names, (std::vector<std::string>{"API_KEY", "TOKEN"}));
  EXPECT_EQ(def->secrets, (std::vector<cn::SecretPair>{{"API_KEY", "abc=def"}, {"TOKEN", ""}}));
  def = validate_custom_server("mine", "node", "", "");
  ASSERT_TRUE(def);
  EXPECT_TRUE(def->server.args.empty());
  EXPECT_TRUE(def->secrets.empty());
}

class CustomServerPage : public test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");
    agent::mcp::reset_key_store_for_tests();
    agent::mcp::install_connector_hooks();
    // The server list is remembered by the process, not by the page. Forgetting it makes the next
    // load read this test's mcp.json.
    agent::mcp::forget_mcp_server_list();
  }
  void TearDown() override {
    agent::mcp::forget_mcp_server_list();
    agent::mcp::reset_key_store_for_tests();
  }
  // Polls the page's jobs and server list until `done` or five seconds pass.
  template <class F>
  bool settle(ConnectorsPageState& page, F&& done) {
    // Stands in for the frame loop: the page's jobs and its server list move on only when these
    // two calls collect their results, and own_server_list also starts the first load.
    for (int i = 0; i < 500; ++i) {
      (void)take_connector_jobs(page);
      (void)own_server_list(page);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(CustomServerPage, AddsServerEverythingWithItsKeyInTheStoreAndRemovesIt) {
  const fs::path everything =
      fs::path(DRAV_SOURCE_DIR) / "tests/peers/node_modules/@modelcontextprotocol/server-everything/dist/index.js";
  ASSERT_TRUE(fs::exists(everything)) << "scripts/install-deps installs the npm test peers";
  ConnectorsPageState page;
  // Both halves are needed: a new page has no load running either, so the first alone would not
  // show that a list arrived.
  ASSERT_TRUE(settle(page, [&] { return !page.servers_load && page.own_servers; }));
  carry_out_connector_action(page, A::OpenCustomServerForm{});
  ASSERT_TRUE(page.server_form);
  page.server_form->name = " everything ";
  page.server_form->command = "node";
  // The two lines become two arguments, the script's path and "stdio".
  page.server_form->args = everything.string() + "\nstdio\n";
  page.server_form->env = "API_KEY=abc=def\n";
  carry_out_connector_action(page, A::AddCustomServer{});
  ASSERT_TRUE(page.server_job);
  ASSERT_TRUE(settle(page, [&] { return !page.server_job; }));
  EXPECT_EQ(page.status, "everything added. Drav can call its tools now.");
  EXPECT_FALSE(page.server_form);
  // mcp.json holds the name only, the value sits in the key store.
  const std::string file = test::slurp(agent::mcp::global_mcp_file());
  EXPECT_NE(file.find("\"everything\""), std::string::npos) << file;
  EXPECT_EQ(file.find("abc=def"), std::string::npos) << file;
  EXPECT_NE(file.find("env_from_keystore"), std::string::npos) << file;
  EXPECT_NE(file.find("\"API_KEY\""), std::string::npos) << file;
  // The lookup goes by server and name, so two servers can each have an API_KEY of their own.
  EXPECT_EQ(agent::mcp::server_secret_lookup(agent::mcp::custom_secret_scope("everything"), "API_KEY"), "abc=def");
  // The list follows; a second server of that name is refused before any job.
  ASSERT_TRUE(settle(page, [&] { return !page.servers_load && page.own_servers && !page.own_servers->servers.empty(); }));
  carry_out_connector_action(page, A::OpenCustomServerForm{});
  page.server_form->name = "everything";
  page.server_form->command = "node";
  carry_out_connector_action(page, A::AddCustomServer{});
  EXPECT_FALSE(page.server_job);
  EXPECT_EQ(page.server_form->error, "There is already a server with that name.");
  // A refused form keeps what was typed, so that the name can be corrected without entering the
  // rest again.
  EXPECT_EQ(page.server_form->command, "node");
  carry_out_connector_action(page, A::CloseCustomServerForm{});
  carry_out_connector_action(page, A::RemoveCustomServer{"everything"});
  carry_out_connector_action(page, A::RemoveCustomServer{"everything"});  // one job at a time
  ASSERT_TRUE(settle(page, [&] { return !page.server_job; }));
  // The second request was ignored and not queued, so the first one's message is still the status.
  EXPECT_EQ(page.status, "everything removed.");
}

// Thousands of own servers cost what the view shows: the cards out of view are not drawn,
// and the page is as long as all of them laid one under another.
TEST_F(CustomServerPage, ThousandsOfServersDrawOnlyTheCardsInView) {
  struct Drawn {
    int vertices = 0;
    float height = 0;
  };
  // Builds a fresh page for a given number of servers and returns what it drew and how long it is,
  // so that different counts can be compared.
  const auto page_with = [&](int servers) {
    // Short entries: 2,000 of them stay within the 64 KB a server list may hold.
    std::string text = R"({"servers":{)";
    // The comma goes before each entry but the first. The number is padded to four digits, so
    // names are equally long up to srv1999 and the cards draw alike.
    for (int i = 0; i < servers; ++i) text += fmt::format(R"({}"srv{:04d}":{{"command":"node"}})", i ? "," : "", i);
    text += "}}";
    std::filesystem::create_directories(agent::mcp::global_mcp_file().parent_path());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the list is loaded.
    std::ofstream(agent::mcp::global_mcp_file()) << text;
    agent::mcp::forget_mcp_server_list();
    ConnectorsPageState page;
    EXPECT_TRUE(settle(page, [&] { return !page.servers_load && page.own_servers; }));
    EXPECT_EQ(page.own_servers->servers.size(), std::size_t(servers));
    test::UiHarness h(test::HarnessOptions{1280, 800, 1.0f / 60.0f, false});
    Drawn d;
    h.run(3, [&] {
      connectors_page(page);
      // The cursor stands below the last thing laid out, cards out of view included, so it gives
      // the page's full length.
      d.height = ImGui::GetCursorPosY();
    });
    d.vertices = h.draw_data()->TotalVtxCount;
    return d;
  };
  const Drawn few = page_with(20), one_more = page_with(21), many = page_with(2000);
  // The difference between 21 and 20 servers is one card with its spacing, free of the page's
  // heading and margins.
  const float card = one_more.height - few.height;
  // Guards the next check: if cards took up no room, all pages would be equally long and it would
  // pass without proving anything.
  ASSERT_GT(card, 30);
  // 2000 - 20 = 1980 more cards. The tolerance of one allows for float rounding over that many
  // additions.
  EXPECT_NEAR(many.height - few.height, card * 1980, 1.0f);
  // The same twenty-odd cards fill the view either way.
  EXPECT_EQ(many.vertices, few.vertices);
}

}  // namespace
}  // namespace drav::app

namespace drav::app {
namespace {

namespace cn = connectors;

// Joins the fake opener to a home of its own, so that a click on "Docs" can be followed out of the
// page.
class ConnectorDocs : public test::FakeOpenerTest {
 protected:
  test::TempHome home_;
};

// Thousands of Available connectors cost what the view shows, at the top of the page or
// scrolled to its end, and the page is as long as all the cards one under another.
TEST_F(ConnectorDocs, ThousandsOfConnectorsDrawOnlyTheCardsInView) {
  home_.set_env("DRAV_TOKEN", "tok");
  home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
  struct Drawn {
    int vertices = 0, vertices_at_end = 0;
    float height = 0;
  };
  // Puts a catalogue of the given size in place and measures the page twice, at its top and
  // scrolled to its end.
  const auto page_with = [&](int count) {
    std::vector<cn::ConnectorListItem> items;
    for (int i = 0; i < count; ++i) {
      cn::ConnectorListItem it;
      // Counting from 10000 keeps the ids and names equally long, up to Conn12999, so equal
      // numbers of cards give equal numbers of vertices.
      it.entry.id = "c" + std::to_string(10000 + i);
      it.entry.name = "Conn" + std::to_string(10000 + i);
      it.entry.tagline = "Does things";
      items.push_back(std::move(it));
    }
    cn::publish_connector_catalogue(std::make_shared<const std::vector<cn::ConnectorListItem>>(std::move(items)));
    // This and refreshed_once below are both needed to keep the page from asking the relay: the
    // first visit refreshes however fresh the list is. No relay answers here, and an error would
    // change what is drawn.
    cn::mark_registry_refreshed();
    ConnectorsPageState page;
    page.refreshed_once = true;
    test::UiHarness h(test::HarnessOptions{1280, 800, 1.0f / 60.0f, false});
    Drawn d;
    h.run(3, [&] {
      connectors_page(page);
      d.height = ImGui::GetCursorPosY();
    });
    d.vertices = h.draw_data()->TotalVtxCount;
    h.run(4, [&] {
      connectors_page(page);
      // ImGui applies a new scroll position on the next frame, so this phase runs several frames
      // and measures the last.
      ImGui::SetScrollY(ImGui::GetScrollMaxY());
    });
    d.vertices_at_end = h.draw_data()->TotalVtxCount;
    return d;
  };
  const Drawn few = page_with(100), one_more = page_with(101), many = page_with(3000);
  const float card = one_more.height - few.height;
  ASSERT_GT(card, 30);
  // 3000 - 100 = 2900 more cards, each as high as the one measured.
  EXPECT_NEAR(many.height - few.height, card * 2900, 1.0f);
  EXPECT_EQ(many.vertices, few.vertices);
  EXPECT_EQ(many.vertices_at_end, few.vertices_at_end);
  // The catalogue and its freshness are shared by the process, so they are withdrawn for the tests
  // that follow.
  cn::publish_connector_catalogue(nullptr);
  cn::forget_registry_freshness();
}

// Only the web address draws "Docs", and its click reaches the system opener.
TEST_F(ConnectorDocs, OnlyAWebAddressDrawsDocsAndOpens) {
  fake("xdg-open", 0);
  home_.set_env("DRAV_TOKEN", "tok");
  home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
  std::vector<cn::ConnectorListItem> items;
  // Three addresses that docs_url_openable refuses and one that it accepts, so a single "Docs"
  // among four cards must belong to the last.
  for (const char* url : {"file:///etc/passwd", "calc:", "/usr/bin/xterm", "https://example.com/docs"}) {
    cn::ConnectorListItem it;
    it.entry.id = "c" + std::to_string(items.size());
    it.entry.name = "Conn" + std::to_string(items.size());
    it.entry.tagline = "Does things";
    it.entry.docs_url = url;
    items.push_back(std::move(it));
  }
  cn::publish_connector_catalogue(std::make_shared<const std::vector<cn::ConnectorListItem>>(std::move(items)));
  cn::mark_registry_refreshed();
  ConnectorsPageState page;
  page.refreshed_once = true;
  test::UiHarness h(test::HarnessOptions{1280, 900, 1.0f / 60.0f, false});
  ui::RecordingPainter rec;
  const auto draw = [&] {
    // Only the last frame may remain in the record; otherwise the same "Docs" would be counted
    // once per frame.
    rec.clear();
    SettingsPainterOverride ov(&rec);
    connectors_page(page);
  };
  h.run(3, draw);
  std::vector<ui::Vec2> docs;
  for (const auto& t : rec.all<ui::TextShape>()) {
    if (t.text == "Docs") docs.push_back(t.anchor);
  }
  ASSERT_EQ(docs.size(), 1u);
  h.click(docs[0].x, docs[0].y);
  h.run(4, draw);
  std::optional<std::string> got;
  // The opener is a process of its own, so its file appears some time after the click. The loop
  // ends as soon as args() has a value, or after about two seconds.
  for (int i = 0; i < 200 && !(got = args("xdg-open")); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(got, "https://example.com/docs\n");
  cn::publish_connector_catalogue(nullptr);
  cn::forget_registry_freshness();
}

}  // namespace
}  // namespace drav::app

namespace drav::app {
namespace {

namespace cn = connectors;

// TearDown clears what these tests publish for the whole process. The hooks matter most: the share
// hook refers to local variables of the test and must not stay installed once they are gone.
class ConnectorRecommend : public test::TempHomeTest {
 protected:
  void TearDown() override {
    cn::set_team_item_hooks({});
    relay::publish_team_shared_items(nullptr);
    cn::publish_connector_catalogue(nullptr);
    cn::forget_registry_freshness();
  }
};

// A writer of the team's items sees "Recommend to team", and its click shares the list.
TEST_F(ConnectorRecommend, WritersRecommendThroughTheTeamShare) {
  temp_home_.set_env("DRAV_TOKEN", "tok");
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
  cn::ConnectorListItem it;
  it.entry.id = "acme";
  it.entry.name = "Acme";
  cn::publish_connector_catalogue(std::make_shared<const std::vector<cn::ConnectorListItem>>(std::vector{it}));
  // Keeps the page from refreshing, together with refreshed_once below, so the one published
  // connector stays as it is.
  cn::mark_registry_refreshed();
  // The hook may be called from another thread than the one drawing, so the list is written and
  // read under this lock.
  std::mutex m;
  std::vector<std::string> shared;
  cn::TeamItemHooks hooks;
  // Keeps the kind and the name, which are enough to tell what was shared.
  hooks.share = [&](std::string, std::string kind, std::string name, json::FreeValue) {
    std::lock_guard l(m);
    shared.push_back(kind + "/" + name);
  };
  cn::set_team_item_hooks(std::move(hooks));
  ConnectorsPageState page;
  page.refreshed_once = true;
  test::UiHarness h(test::HarnessOptions{1280, 900, 1.0f / 60.0f, false});
  ui::RecordingPainter rec;
  const auto draw = [&] {
    rec.clear();
    SettingsPainterOverride ov(&rec);
    connectors_page(page);
  };
  const auto find = [&](std::string_view text) -> std::optional<ui::Vec2> {
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text == text) return t.anchor;
    return std::nullopt;
  };
  h.run(3, draw);
  EXPECT_FALSE(find("Recommend to team"));  // no team snapshot: no link
  // Published while the page is already up: the link has to appear from the next frames alone,
  // without a new page.
  auto snap = std::make_shared<relay::TeamSharedSnapshot>();
  snap->mirror.access = relay::TeamAccess::Write;
  relay::publish_team_shared_items(snap);
  h.run(3, draw);
  const auto link = find("Recommend to team");
  ASSERT_TRUE(link);
  h.click(link->x, link->y);
  h.run(4, draw);
  bool done = false;
  for (int i = 0; i < 200 && !done; ++i) {
    {
      // The lock is held for the look at the list and released before the sleep, so the hook is
      // not kept waiting.
      std::lock_guard l(m);
      done = !shared.empty();
    }
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard l(m);
  // Compared as a whole list, so sharing twice for one click would fail as well.
  EXPECT_EQ(shared, std::vector<std::string>{"connector_list/Recommended connectors"});
}

// A card beside the tools panel is narrow: "Remove" stays inside the card's border, and a
// card too narrow for it leaves it out rather than painting past the edge.
TEST_F(CustomServerPage, RemoveStaysInsideANarrowCard) {
  // The new home has no such folder yet, and the file must be there before the page loads its
  // list.
  std::filesystem::create_directories(agent::mcp::global_mcp_file().parent_path());
  std::ofstream(agent::mcp::global_mcp_file())
      << R"({"servers":{"a-server-with-a-rather-long-name":{"command":"node","args":["/opt/servers/everything/index.js"]}}})";
  ConnectorsPageState page;
  ASSERT_TRUE(settle(page, [&] { return !page.servers_load && page.own_servers; }));
  // From a card with room for the button down to one without, in a new harness each time so that
  // no window size carries over.
  for (const float width : {420.0f, 260.0f, 200.0f, 120.0f}) {
    test::UiHarness h(test::HarnessOptions{1280, 800, 1.0f / 60.0f, false});
    float right = 0;
    const ImDrawList* list = nullptr;
    h.run(3, [&] {
      // The pane is 3000 high so that the card is in view and really drawn; a card left out would
      // pass at any width.
      ImGui::BeginChild("narrow", ImVec2(width, 3000));
      // The edge is taken in screen coordinates, the same as the positions in the vertex buffer.
      right = ImGui::GetWindowPos().x + ImGui::GetWindowWidth();
      connectors_page(page);
      // Has to be fetched inside the child, since it returns the current window's list. The
      // vertices are read after the run, while the harness still lives.
      list = ImGui::GetWindowDrawList();
      ImGui::EndChild();
    });
    ASSERT_NE(list, nullptr);
    float widest = 0;
    // Vertices are measured and not pixels, because clipping would hide paint past the edge while
    // its geometry still shows in the buffer.
    for (const ImDrawVert& v : list->VtxBuffer) widest = std::max(widest, v.pos.x);
    // Lines drawn to the pane's edge reach a point past it with their anti-aliased fringe.
    EXPECT_LE(widest, right + 1.5f) << "at " << width;
  }
}

}  // namespace
}  // namespace drav::app
