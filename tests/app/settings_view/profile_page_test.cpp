// The Profile page's rules and save, and the account pages' form controls.
#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "agent/relay_client/account/profile_calls.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/mcp/key_store.h"
#include "agent/mcp/provider_keys.h"
#include "drav/platform/credential_store.h"
#include "app/settings_view/form_widgets.h"
#include "app/settings_view/profile.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "support/fake_relay.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace app = drav::app;
namespace relay = drav::relay;
namespace ui = drav::ui;

// Checks the profile form's rules on plain values, then its save against a fake relay, then the
// form controls through a recording painter. The save tests share the environment and the relay
// client's HTTP state, so the address has to be set and that state reset before a call. A started
// save goes on in the background, and settle keeps driving the block until the job is no longer in
// flight. The loaded flag on the view decides whether the typed text is compared with the record
// at all.
app::AccountInfo record(std::string first, std::string last = "", std::string display = "", std::string tz = "") {
  app::AccountInfo a;
  a.first_name = std::move(first);
  a.last_name = std::move(last);
  a.display_name = std::move(display);
  a.timezone = std::move(tz);
  return a;
}

TEST(ProfilePage, DirtyComparesTheTrimmedBufferWithTheRecordAsStored) {
  app::ProfileBlock b;
  b.first_name = "Ann ";
  // Just the typed text is trimmed: "Ann " matches a stored "Ann", while a stored " Ann" keeps its
  // space and so differs.
  EXPECT_FALSE(app::profile_dirty(b, record("Ann"), true));
  EXPECT_TRUE(app::profile_dirty(b, record(" Ann"), true));
  b.first_name = "Ann";
  b.timezone = "Europe/Paris";
  // The names match now, so the time zone alone, "Europe/Paris" against an empty one, makes the
  // form dirty.
  EXPECT_TRUE(app::profile_dirty(b, record("Ann"), true));
  // Without a loaded record nothing is dirty, whatever is typed.
  EXPECT_FALSE(app::profile_dirty(b, std::nullopt, true));
  // A record that differs does not count while the flag says it is not loaded.
  EXPECT_FALSE(app::profile_dirty(b, record("Bob"), false));
}

TEST(ProfilePage, StatusLine) {
  using K = app::ProfileStatusLine;
  // The second argument tells whether there are unsaved edits. It matters while there is no
  // status; a status text is shown even when it is true.
  EXPECT_EQ(app::profile_status_line(std::nullopt, false).text, "No unsaved changes");
  EXPECT_EQ(app::profile_status_line(std::nullopt, false).kind, K::Clean);
  EXPECT_EQ(app::profile_status_line(std::nullopt, true).kind, K::None);
  EXPECT_EQ(app::profile_status_line(std::string("Saved"), true).text, "\u2713 Saved");
  const auto failed = app::profile_status_line(std::string("save failed (502)"), true);
  EXPECT_EQ(failed.kind, K::Failed);
  EXPECT_EQ(failed.text, "\u2717 save failed (502)");
}

TEST(ProfilePage, TimeZoneShapes) {
  // This checks the form of the name, not whether such a zone exists. Empty and exactly "UTC"
  // pass, case counts, and a space inside the name is refused although a tab is not.
  const std::pair<const char*, bool> cases[] = {
      {"", true},     {"UTC", true},     {"America/Toronto", true}, {"America/Port\tau", true},
      {"utc", false}, {"EST", false},    {"Europe", false},         {"America/New York", false},
  };
  for (auto [tz, ok] : cases) EXPECT_EQ(app::timezone_well_formed(tz), ok) << tz;
}

TEST(ProfilePage, NameLine) {
  app::ProfileBlock b;
  b.first_name = " Ann ";
  // An empty last name must not leave a space behind the first one.
  EXPECT_EQ(app::profile_name_line(b), "Ann");
  b.last_name = "Lee";
  EXPECT_EQ(app::profile_name_line(b), "Ann Lee");
  b.display_name = "  annie ";
  // A display name, once trimmed, replaces first and last name together.
  EXPECT_EQ(app::profile_name_line(b), "annie");
  EXPECT_EQ(app::profile_name_line(app::ProfileBlock{}), "");
}

// Resets the relay client's HTTP state before and after each test, so that a test does not go on
// with the state another one left behind.
class ProfileSave : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.set_env("DRAV_TOKEN", "tok");
    relay::testing::reset_relay_http();
  }
  void TearDown() override { relay::testing::reset_relay_http(); }
  // Starts a relay that answers the health check and gives the chosen reply to the profile PATCH.
  // The HTTP state is reset after the address is set, so the next call uses the new port. The
  // caller must hold the returned pointer for as long as it makes calls, since the relay goes away
  // with it.
  std::unique_ptr<drav::test::FakeRelay> relay_answering(int status, const std::string& body) {
    json http = json::array({{{"path", "/health"}, {"status", 200}, {"body", "ok"}},
                             {{"method", "PATCH"}, {"path", "/v1/me"}, {"status", status}, {"body", body}}});
    drav::test::FakeRelayOptions o;
    o.scenario_json = json{{"http", http}}.dump();
    auto r = std::make_unique<drav::test::FakeRelay>(o);
    EXPECT_TRUE(r->started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(r->port()));
    relay::testing::reset_relay_http();
    return r;
  }
  // Returns the body of the first PATCH in the relay's log, or a JSON null if there is none, which
  // then fails the comparison in the test.
  static json patch_body(const drav::test::FakeRelay& r) {
    for (const auto& line : r.log_lines()) {
      // Parsing without exceptions turns a line that is not JSON into a discarded value, which
      // is_object() then skips. The body is itself JSON held in a string, hence the second parse.
      auto j = json::parse(line, nullptr, false);
      if (j.is_object() && j.value("event", "") == "body" && j.value("method", "") == "PATCH")
        return json::parse(j["body"].get<std::string>());
    }
    return nullptr;
  }
  // The job's result is taken up by drive_profile_block on this thread, so waiting alone would not
  // finish it. The 60 s limit turns a stuck save into a failed test instead of a hang.
  static void settle(app::SettingsView& view) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (view.profile.save_job.in_flight() && std::chrono::steady_clock::now() < end) {
      app::drive_profile_block(view);
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(view.profile.save_job.in_flight());
  }
};

TEST_F(ProfileSave, SendsTrimmedFieldsAndAClearedNameAsEmpty) {
  auto r = relay_answering(200, "{}");
  auto x = relay::save_profile({"  Ann ", "Lee", "", " Europe/Paris "});
  ASSERT_TRUE(x) << x.error().message;
  // The comparison is exact: the cleared display name has to be sent as "", since leaving the key
  // out would not tell the relay to clear it.
  const json want = {{"first_name", "Ann"}, {"last_name", "Lee"}, {"display_name", ""}, {"timezone", "Europe/Paris"}};
  EXPECT_EQ(patch_body(*r), want);
  bool authorized = false;
  for (const auto& line : r->log_lines()) authorized |= line.find("Bearer tok") != std::string::npos;
  EXPECT_TRUE(authorized);
}

TEST_F(ProfileSave, RefusalTexts) {
  // The relay's message is used just when it is a string. The number 7 and the HTML page both fall
  // back to the status code.
  const std::tuple<int, const char*, const char*> cases[] = {
      {400, R"({"message":"Display name is too long."})", "Display name is too long."},
      {400, R"({"message":7})", "save failed (400)"},
      {502, "<html><body>Bad gateway</body></html>", "save failed (502)"},
  };
  for (auto [status, body, want] : cases) {
    auto r = relay_answering(status, body);
    auto x = relay::save_profile({"a", "b", "c", "UTC"});
    ASSERT_FALSE(x);
    EXPECT_EQ(x.error().message, want);
  }
}

TEST_F(ProfileSave, UnreachableRelay) {
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(drav::test::closed_loopback_port()));
  // The address changed after SetUp had reset the state, so it has to be reset once more before
  // the call.
  relay::testing::reset_relay_http();
  auto x = relay::save_profile({});
  ASSERT_FALSE(x);
  EXPECT_EQ(x.error().message, "relay unreachable");
}

TEST_F(ProfileSave, SavedValuesStayUntilTheReReadRecordArrives) {
  auto r = relay_answering(200, "{}");
  app::SettingsView view;
  view.account = record("Ann", "Lee", "", "");
  view.account_loaded = true;
  // The first drive with a loaded record fills the buffers from it.
  app::drive_profile_block(view);
  ASSERT_TRUE(view.profile.loaded);
  EXPECT_EQ(view.profile.first_name, "Ann");
  // The trailing space is a marker: while the buffer reads "Anna " it still holds the typed text,
  // and "Anna" without it shows that it was refilled from the record.
  view.profile.first_name = "Anna ";
  ASSERT_TRUE(app::profile_dirty(view.profile, view.account, view.account_loaded));
  app::start_profile_save(view.profile);
  settle(view);
  EXPECT_EQ(view.profile.status, "Saved");
  EXPECT_FALSE(view.account_loaded);  // the record is read again
  // The stale record is still held; the buffers keep the saved text and are not refilled.
  for (int i = 0; i < 3; ++i) app::drive_profile_block(view);
  EXPECT_EQ(view.profile.first_name, "Anna ");
  // The held record still says "Ann"; it is the cleared loaded flag that keeps the form from
  // looking dirty in the meantime.
  EXPECT_FALSE(app::profile_dirty(view.profile, view.account, view.account_loaded));
  // The re-read record arrives: the buffers follow it and nothing is dirty.
  view.account = record("Anna", "Lee", "", "");
  view.account_loaded = true;
  app::drive_profile_block(view);
  EXPECT_EQ(view.profile.first_name, "Anna");
  EXPECT_FALSE(app::profile_dirty(view.profile, view.account, view.account_loaded));
}

TEST_F(ProfileSave, FailureKeepsTheEdits) {
  auto r = relay_answering(502, "<html>x</html>");
  app::SettingsView view;
  view.account = record("Ann");
  view.account_loaded = true;
  app::drive_profile_block(view);
  view.profile.first_name = "Bob";
  app::start_profile_save(view.profile);
  settle(view);
  EXPECT_EQ(view.profile.status, "save failed (502)");
  EXPECT_EQ(view.profile.first_name, "Bob");
  // A failed save asks for no new read, so "Bob" is still compared with the stored "Ann" and can
  // be saved again.
  EXPECT_TRUE(view.account_loaded);
  EXPECT_TRUE(app::profile_dirty(view.profile, view.account, view.account_loaded));
}

// The theme mode is shared by the whole process, so the destructor puts it back to dark; otherwise
// a light test would change the colours the next test expects.
struct Kit {
  drav::test::UiHarness h;
  ui::RecordingPainter rec;
  explicit Kit(bool light = false) : h(drav::test::HarnessOptions{1280, 800, 1.0f / 60.0f, light}) {
    ui::set_theme_mode(light ? 1 : 0);
  }
  ~Kit() { ui::set_theme_mode(0); }
  template <class F>
  void run(int frames, F&& draw) {
    h.run(frames, [&] {
      rec.clear();
      app::SettingsPainterOverride o(&rec);
      draw();
    });
  }
};

TEST(FormWidgets, ComingSoonPillIsDashedAndSaysSo) {
  Kit k;
  ImVec2 at;
  k.run(1, [&] {
    // The cursor position has to be read inside the frame; the expected coordinates below are
    // offsets from it.
    at = ImGui::GetCursorScreenPos();
    app::coming_soon_pill("Change Email");
  });
  const auto texts = k.rec.all<ui::TextShape>();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Change Email \u00b7 coming soon");
  EXPECT_EQ(texts[0].color, (ui::Rgba{132, 132, 132, 217}));
  const auto lines = k.rec.all<ui::LineShape>();
  ASSERT_FALSE(lines.empty());
  // The top edge's first two dashes: 4 long, 8 apart, in the card-border colour.
  EXPECT_FLOAT_EQ(lines[0].a.x, at.x);
  EXPECT_FLOAT_EQ(lines[0].b.x, at.x + 4);
  // The second dash of the top edge is lines[2], as another line is recorded between the two.
  EXPECT_FLOAT_EQ(lines[2].a.x, at.x + 8);
  EXPECT_EQ(lines[0].stroke.color, ui::rgb(0x1E, 0x1E, 0x1E));
}

TEST(FormWidgets, CheckboxFlipsOnAClickAndBlendsToTheTickedBlue) {
  Kit k(true);
  bool on = false;
  ImVec2 at;
  k.run(2, [&] {
    at = ImGui::GetCursorScreenPos();
    app::settings_checkbox("Show passwords", on);
  });
  auto boxes = k.rec.all<ui::RectShape>();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].fill, ui::rgb(0xF7, 0xF8, 0xFA));
  EXPECT_TRUE(k.rec.all<ui::LineShape>().empty());
  // The point lies 8 to the right of the row's corner, the middle of the 16 wide box.
  k.h.click(at.x + 8, at.y + 10);
  k.run(4, [&] { app::settings_checkbox("Show passwords", on); });
  EXPECT_TRUE(on);
  // The colour blends over time, so the exact blue can be compared just after the blend has ended:
  // 12 frames at 1/60 s are 0.2 s.
  k.run(12, [&] { app::settings_checkbox("Show passwords", on); });  // past 0.12 s
  boxes = k.rec.all<ui::RectShape>();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].fill, ui::rgb(0x02, 0x26, 0xFB));
  EXPECT_FLOAT_EQ(boxes[0].rect.width(), 16);
  const auto marks = k.rec.all<ui::LineShape>();
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_FLOAT_EQ(marks[0].stroke.width, 1.8f);
  EXPECT_EQ(marks[0].stroke.color, ui::rgb(255, 255, 255));
}

TEST(FormWidgets, CardFramesItsContentWithTheThemeBorder) {
  Kit k;
  ImVec2 at;
  k.run(1, [&] {
    at = ImGui::GetCursorScreenPos();
    app::account_card(400, [](float w) {
      // The content gets the card's width less 18 of padding on each side: 400 - 36 = 364. The
      // same padding above and below makes the height 86 for 50 of content.
      EXPECT_FLOAT_EQ(w, 364);
      ImGui::Dummy(ImVec2(w, 50));
    });
  });
  const auto rects = k.rec.all<ui::RectShape>();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].rect.min.x, at.x);
  EXPECT_EQ(rects[0].rect.min.y, at.y);
  EXPECT_FLOAT_EQ(rects[0].rect.width(), 400);
  EXPECT_FLOAT_EQ(rects[0].rect.height(), 18 + 50 + 18);
  EXPECT_FLOAT_EQ(rects[0].rounding, 8);
  EXPECT_EQ(rects[0].fill, ui::rgb(0x11, 0x11, 0x11));
  EXPECT_EQ(rects[0].stroke, (ui::Stroke{1, ui::rgb(0x1E, 0x1E, 0x1E)}));
}

}  // namespace

namespace {

class ProviderKeyStatusVisit : public drav::test::TempHomeTest {
 protected:
  // A store in memory, so no test asks the machine's keychain.
  void SetUp() override {
    // The credential backend is set for the whole process, so the key store is reset both here and
    // after the backend is taken out again in TearDown.
    drav::agent::mcp::reset_key_store_for_tests();
    drav::platform::set_credential_backend(drav::platform::make_memory_credential_backend());
  }
  void TearDown() override {
    drav::platform::set_credential_backend(nullptr);
    drav::agent::mcp::reset_key_store_for_tests();
  }
};


}  // namespace
