// The select-text window in the real window under Xvfb, against the fake relay: a reply's
// "Select text…" opens it, and a drag, a Shift-click, Shift+arrows, a drag from a row's first
// letter and one from the window's margin left of it select part of the reply, which Ctrl+C puts
// on the clipboard and the settled selection offers as PRIMARY.
#include <gtest/gtest.h>

#include <string>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

class SelectTextRealWindow : public drav::test::TempHomeTest {};

// The reply the relay streams: short words with plain gaps, so the script finds each word's
// ink on the screen.
constexpr const char* kReply = "alpha bravo charlie delta echo foxtrot\\ngolf hotel";

std::string scenario() {
  return std::string(R"({"connections": [{"upgrade": {"status": 101, "protocol": "23"}, "steps": [)"
                     R"({"expect": "turn_start", "timeout_ms": 30000},)"
                     R"({"send": {"type": "stream", "part": "text", "text": ")") +
         kReply +
         R"("}},)"
         R"({"send": {"type": "turn_end", "reason": {"reason": "completed"}}}]}]})";
}

TEST_F(SelectTextRealWindow, DragShiftClickAndShiftArrowsSelectWhatCtrlCCopies) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "xclip"}), "")
      << "missing: run scripts/install-deps";
  drav::test::FakeRelayOptions o;
  o.scenario_json = scenario();
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
  ASSERT_TRUE(drav::settings::save_session("tok-select", "ada@example.com"));
  const std::string out = drav::test::run_window_script(
      "tests/app/agent/ui/transcript/select_text_window.sh", "drav", home(), 300,
      "RELAY_LOG='" + relay.log_path().string() + "' PROMPT='say the words'");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(out.find("prompt_sent=no"), std::string::npos) << out;
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  struct Gesture {
    const char* name;
    const char* selected;  // line feeds read as "|"
  };
  for (const Gesture& g : {Gesture{"drag", "bravo charlie delta"}, Gesture{"shift_click", "charlie delta echo"},
                           Gesture{"shift_arrows", "alpha bravo charlie delta echo foxtrot|golf"},
                           Gesture{"first_letter_drag", "alpha bravo charlie"},
                           Gesture{"margin_drag", "alpha bravo"}}) {
    EXPECT_EQ(drav::test::output_value(out, std::string(g.name) + "_clipboard"), g.selected) << out;
    EXPECT_EQ(drav::test::output_value(out, std::string(g.name) + "_primary"), g.selected) << out;
  }
  // The drag from the margin left the window's title band where it was.
  EXPECT_EQ(drav::test::output_value(out, "margin_drag_band"), drav::test::output_value(out, "opened_band")) << out;
  EXPECT_NE(drav::test::output_value(out, "opened_band"), "") << out;
}

}  // namespace
