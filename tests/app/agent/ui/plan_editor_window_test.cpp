// The plan editor in the real window under Xvfb, against the fake relay: a written plan shows
// in the side panel as blocks, a click on its to-do box checks it, and the panel hides by its
// shortcut and its close button.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

// Signed in against a fake relay that plays SCENARIO, a script under tests/app/agent/ui drives
// the window; *out is what it printed.
class PlanWindowTest : public drav::test::TempHomeTest {
 protected:
  void run_plan_script(const char* scenario, const std::string& script, int timeout_s, std::string* out) {
    drav::test::FakeRelayOptions o;
    o.scenario_json = scenario;
    drav::test::FakeRelay relay(o);
    ASSERT_TRUE(relay.started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    ASSERT_TRUE(drav::settings::save_session("tok-plan", "ada@example.com"));
    const std::string cmd = "RELAY_LOG='" + relay.log_path().string() + "' timeout " + std::to_string(timeout_s) + " " +
                            std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                            std::string(DRAV_SOURCE_DIR) + "/tests/app/agent/ui/" + script + " " +
                            std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
    *out = drav::test::command_output(cmd);
  }
};

class PlanEditorWindow : public PlanWindowTest {};

constexpr const char* kScenario = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":60000},
  {"send":{"type":"tool_request","id":"p1","name":"write_plan",
           "args":"{\"title\":\"Release\",\"markdown\":\"```sh\\nmake dist\\n```\\n\\n- [ ] tag the release\"}",
           "deadline_ms":120000}},
  {"expect":"tool_result","match":{"id":"p1"},"timeout_ms":120000},
  {"send":{"type":"stream","part":"text","text":"Plan is in the panel."}},
  {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";

TEST_F(PlanEditorWindow, ClickOnTheToDoBoxChecksIt) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "zenity", "xclip"}), "");
  std::string out;
  ASSERT_NO_FATAL_FAILURE(run_plan_script(kScenario, "plan_editor_window.sh", 200, &out));
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // The code block's frame (dark theme) in the plan panel.
  EXPECT_GT(drav::test::output_number(out, "code_pixels"), 2000) << out;
  // No accent box before the click; a filled 13 × 13 box after it.
  EXPECT_LT(drav::test::output_number(out, "accent_before"), 20) << out;
  EXPECT_GT(drav::test::output_number(out, "accent_after"), 60) << out;
  // The more-menu's "Copy as Markdown" copies the (now checked) plan body.
  EXPECT_NE(out.find("clip=[```sh|make dist|```||- [x] tag the release]"), std::string::npos) << out;
  // "Save as markdown file" saves the same bytes through the real zenity dialog.
  EXPECT_NE(out.find("save_dialog=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("saved=[```sh|make dist|```||- [x] tag the release]"), std::string::npos) << out;
  // ctrl+alt+P hides the panel and shows it again; the header's close button hides it.
  EXPECT_EQ(drav::test::output_number(out, "code_hidden"), 0) << out;
  EXPECT_GT(drav::test::output_number(out, "code_shown"), 2000) << out;
  EXPECT_EQ(drav::test::output_number(out, "code_closed"), 0) << out;
}

TEST_F(PlanEditorWindow, SlashHeadingAndToolbarBold) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "xclip"}), "");
  std::string out;
  ASSERT_NO_FATAL_FAILURE(run_plan_script(kScenario, "plan_menu_window.sh", 200, &out));
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "code_pixels"), 2000) << out;
  // The "+" menu's fourteen accent icons.
  EXPECT_GT(drav::test::output_number(out, "plus_menu_pixels"), 100) << out;
  // The "/h" menu's accent icons (six heading rows), gone once Return chose Heading 2 (a
  // caret may be left).
  EXPECT_GT(drav::test::output_number(out, "menu_pixels"), 50) << out;
  EXPECT_LT(drav::test::output_number(out, "menu_after"), 40) << out;
  // The selection toolbar's fill.
  EXPECT_GT(drav::test::output_number(out, "toolbar_pixels"), 2000) << out;
  // The heading holds the word, wrapped in bold by the toolbar.
  EXPECT_NE(out.find("clip=[```sh|make dist|```||- [ ] tag the release||## **Goals**]"), std::string::npos) << out;
}

constexpr const char* kPlanModeScenario = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":60000},
  {"send":{"type":"stream","part":"text","text":"# Ship the release\n\n1. Build every target on each runner and keep the logs.\n2. Tag the release once the builds are green everywhere.\n3. Upload the artefacts and write the release notes.\n4. Announce the release."}},
  {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";

TEST_F(PlanEditorWindow, PlanModeBandAndOrchestrationSwitch) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "");
  std::string out;
  ASSERT_NO_FATAL_FAILURE(run_plan_script(kPlanModeScenario, "plan_mode_window.sh", 200, &out));
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // The card's teal outline, and the band's tint: premultiplied (13, 15, 26, 26) over the
  // panel's #050505 is (17.5, 19.5, 30.5).
  EXPECT_GT(drav::test::output_number(out, "card_teal"), 250) << out;
  int r = 0, g = 0, b = 0;
  const std::size_t at = out.find("\nband_pixel=[");
  ASSERT_NE(at, std::string::npos) << out;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "\nband_pixel=[%d %d %d]", &r, &g, &b), 3) << out;
  EXPECT_NEAR(r, 17.5, 1.0) << out;
  EXPECT_NEAR(g, 19.5, 1.0) << out;
  EXPECT_NEAR(b, 30.5, 1.0) << out;
  // The switch's track fills with teal.
  EXPECT_GT(drav::test::output_number(out, "switch_teal"), drav::test::output_number(out, "card_teal") + 200) << out;
  // Leaving plan mode abandons the waiting plan: no band, no card.
  EXPECT_LT(drav::test::output_number(out, "after_exit_teal"), 100) << out;
  EXPECT_NE(out.find("after_band_pixel=[5 5 5]"), std::string::npos) << out;
}

}  // namespace

namespace {

class PlanToolbarWindow : public PlanWindowTest {};

// Escape out of the "/" menu leaves the keyboard in the block; the selection toolbar goes with
// a click in the composer and with a move of the panel; "Show in Drav Drive" saves the plan and
// opens it in the Drive editor.
TEST_F(PlanToolbarWindow, SlashEscapeKeepsTheBlockTheToolbarGoesAndShowInDriveOpensThePlan) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "xclip", "tesseract"}), "");
  std::string out;
  ASSERT_NO_FATAL_FAILURE(run_plan_script(kScenario, "plan_toolbar_window.sh", 280, &out));
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "code_pixels"), 2000) << out;
  // The "/" menu's popup, then none after Escape.
  EXPECT_GT(drav::test::output_number(out, "slash_menu"), 50) << out;
  EXPECT_LT(drav::test::output_number(out, "slash_after_escape"), 40) << out;
  // The toolbar's fill over the selection; gone after the composer's click; back for a new
  // selection and gone once the panel moved.
  EXPECT_GT(drav::test::output_number(out, "toolbar"), 2000) << out;
  EXPECT_LT(drav::test::output_number(out, "toolbar_after_composer"), 40) << out;
  EXPECT_GT(drav::test::output_number(out, "toolbar_again"), 2000) << out;
  EXPECT_LT(drav::test::output_number(out, "toolbar_after_move"), 40) << out;
  // "x" typed after Escape is in the paragraph.
  EXPECT_NE(out.find("clip=[```sh|make dist|```||- [ ] tag the release||/hx]"), std::string::npos) << out;
  // The Drive editor shows the plan saved under the Drive's Plans folder.
  const std::string drive = drav::test::output_value(out, "drive_text");
  EXPECT_NE(drive.find("Editing"), std::string::npos) << out;
  EXPECT_NE(drive.find("Release"), std::string::npos) << out;
  bool saved = false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home()))
    if (e.path().filename() == "Release.notebook.md" && e.path().parent_path().filename() == "Plans") saved = true;
  EXPECT_TRUE(saved);
}

}  // namespace
