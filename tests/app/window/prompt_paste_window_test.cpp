// Pasted lines in the real window: the prompt shows every line that Enter will run or send, and
// the terminal's "/" list hangs in the same frame as the agent composer's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "drav/core/json/value.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace json = drav::json;

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, sep);) out.push_back(part);
  return out;
}

// The widths a script read off the rows of a box hold `lines` one to a row: each row's ink is
// as much wider than the first row's as its line is longer, at one monospace advance per
// character (measured from the first two rows, so it holds for any font of the box). The lines
// start and end alike, so their ink starts and ends alike in a character's cell.
void expect_rows_show(const std::string& out, const std::string& key, const std::vector<std::string>& lines) {
  const auto widths = split(drav::test::output_value(out, key), ',');
  ASSERT_EQ(widths.size(), lines.size()) << key << "\n" << out;
  ASSERT_GE(lines.size(), 2u);
  std::vector<double> w;
  for (const std::string& s : widths) w.push_back(std::stod("0" + s));
  const double advance = (w[1] - w[0]) / double(long(lines[1].size()) - long(lines[0].size()));
  EXPECT_GT(advance, 5.0) << key << "\n" << out;
  EXPECT_LT(advance, 12.0) << key << "\n" << out;
  for (std::size_t i = 2; i < lines.size(); ++i)
    EXPECT_NEAR(w[i] - w[0], advance * double(long(lines[i].size()) - long(lines[0].size())), 2.5)
        << key << " row " << i << "\n" << out;
}

class PromptPasteWindow : public drav::test::TempHomeTest {
 protected:
  static drav::test::FakeRelayOptions quiet_relay() {
    drav::test::FakeRelayOptions o;
    o.scenario_json = R"({"connections":[{"steps":[{"sleep_ms":20000}]}]})";
    return o;
  }
  // Runs a window script of this folder against drav signed in to the fake relay.
  std::string run_signed_in(drav::test::FakeRelay& relay, const std::string& script) {
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    EXPECT_TRUE(drav::settings::save_session("tok-paste", "ada@example.com"));
    const std::string cmd = "RELAY_LOG='" + relay.log_path().string() + "' timeout 200 " + std::string(DRAV_SOURCE_DIR) +
                            "/tests/support/x-run 1280x800x24 bash " + std::string(DRAV_SOURCE_DIR) +
                            "/tests/app/window/" + script + " " + std::string(DRAV_BINARY_DIR) + "/drav " +
                            home().string() + " 2>&1";
    return drav::test::command_output(cmd);
  }
};

// Two lines by Ctrl+Shift+V, three by Ctrl+V, two from PRIMARY (CRLF ends) by a middle click:
// the box shows each line on its own row, and Enter runs exactly those lines, each once and
// none joined to another (each appends its word to the case's log).
TEST_F(PromptPasteWindow, TerminalPromptShowsEveryPastedLineAndRunsExactlyThose) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "xclip", "openbox", "import", "convert"}), "");
  const std::string out = drav::test::run_window_script("tests/app/window/prompt_paste_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_EQ(out.find("offered_"), std::string::npos) << out;
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* ran;
  };
  const Case cases[] = {
      {"two", {"echo pasted-one >> two.log", "echo pasted-two-longer >> two.log"}, "pasted-one|pasted-two-longer"},
      {"three",
       {"echo third-a-line >> three.log", "echo b >> three.log", "echo third-c-the-longest-line >> three.log"},
       "third-a-line|b|third-c-the-longest-line"},
      {"primary", {"echo primary-one >> primary.log", "echo primary-second-line >> primary.log"},
       "primary-one|primary-second-line"},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    EXPECT_EQ(drav::test::output_number(out, name + "_rows"), int(c.lines.size())) << name << "\n" << out;
    expect_rows_show(out, name + "_widths", c.lines);
    EXPECT_EQ(drav::test::output_value(out, name + "_ran"), c.ran) << name << "\n" << out;
  }
  EXPECT_NE(out.find("done=yes"), std::string::npos) << out;
}

// Three pasted lines in the agent composer: each on its own row of the box, and Enter sends the
// three lines as they were pasted.
TEST_F(PromptPasteWindow, AgentComposerShowsEveryPastedLineAndSendsExactlyThose) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "xclip", "openbox", "import", "convert"}), "");
  drav::test::FakeRelay relay(quiet_relay());
  ASSERT_TRUE(relay.started());
  const std::string out = run_signed_in(relay, "composer_paste_window.sh");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  const std::vector<std::string> lines = {"echo the first pasted line done", "echo two done",
                                          "echo the third pasted line, the longest of all done"};
  EXPECT_EQ(drav::test::output_number(out, "rows"), 3) << out;
  expect_rows_show(out, "widths", lines);
  ASSERT_NE(out.find("sent=yes"), std::string::npos) << out;
  const auto starts = relay.received_frames("turn_start");
  ASSERT_EQ(starts.size(), 1u) << out;
  std::vector<std::string> texts;
  const std::function<void(const json::Value&)> walk = [&](const json::Value& v) {
    if (v.is_string()) texts.push_back(v.get<std::string>());
    if (v.is_object() || v.is_array())
      for (const auto& e : v) walk(e);
  };
  walk(starts[0]);
  const std::string pasted = lines[0] + "\n" + lines[1] + "\n" + lines[2];
  EXPECT_NE(std::find(texts.begin(), texts.end(), pasted), texts.end()) << json::write_value_text(starts[0]);
}

class SlashListWindow : public PromptPasteWindow {};

// The terminal's "/" list over the empty pane's panel: set in 12 pt from the pane's left edge
// like the agent composer's list, in the same fill with a 1 pt outline and rounded corners,
// with the panel still showing between the pane's edge and the list.
TEST_F(SlashListWindow, TerminalListHasTheAgentListsFrameAndMargin) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert"}), "");
  drav::test::FakeRelay relay(quiet_relay());
  ASSERT_TRUE(relay.started());
  const std::string out = run_signed_in(relay, "slash_list_window.sh");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  const auto agent = split(drav::test::output_value(out, "agent_list"), ' ');
  const auto terminal = split(drav::test::output_value(out, "terminal_list"), ' ');
  ASSERT_EQ(agent.size(), 4u) << out;
  ASSERT_EQ(terminal.size(), 4u) << out;
  const int left = drav::test::output_number(out, "pane_left");
  ASSERT_GT(left, 0) << out;
  // Inside a 1 pixel outline that starts 12 pixels in from the pane's edge, as the agent's does.
  EXPECT_EQ(std::stoi(terminal[0]), left + 13) << out;
  EXPECT_EQ(std::stoi(terminal[0]), std::stoi(agent[0])) << out;
  EXPECT_EQ(drav::test::output_value(out, "outline_left"), "30 30 30") << out;
  EXPECT_EQ(drav::test::output_value(out, "outline_top"), "30 30 30") << out;
  // The corner is rounded off: neither fill nor outline there.
  const std::string corner = drav::test::output_value(out, "corner");
  EXPECT_NE(corner, "18 18 18") << out;
  EXPECT_NE(corner, "30 30 30") << out;
  // Between the pane's edge and the list the empty pane's panel (5,5,5) shows.
  EXPECT_EQ(drav::test::output_value(out, "beside"), "5 5 5") << out;
}

// The numbers of a script's space-separated value ("none" gives none).
std::vector<int> numbers(const std::string& text) {
  std::vector<int> out;
  for (const std::string& s : split(text, ' '))
    if (!s.empty() && s.find_first_not_of("0123456789-") == std::string::npos) out.push_back(std::stoi(s));
  return out;
}

// The agent composer's "/" list in a 1000x680 window with the built-ins, the starter prompts and
// 14 more Library prompts, far more rows than the room above the prompt holds: the list's frame
// lies wholly inside the pane, between the title bar and the prompt; and as Down moves the
// selection past the last row in view, the rows scroll under it, the selected row staying whole
// in view at the list's foot.
TEST_F(SlashListWindow, ComposerListKeepsInsideASmallWindowAndScrollsToTheSelection) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert"}), "");
  drav::test::FakeRelay relay(quiet_relay());
  ASSERT_TRUE(relay.started());
  const std::string out = run_signed_in(relay, "slash_list_tall_window.sh");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(drav::test::output_value(out, "size"), "1000x680") << out;
  const std::vector<int> frame = numbers(drav::test::output_value(out, "frame"));
  const std::vector<int> list = numbers(drav::test::output_value(out, "list"));
  ASSERT_EQ(frame.size(), 4u) << out;
  ASSERT_EQ(list.size(), 4u) << out;
  const int title_rule = drav::test::output_number(out, "title_rule");
  const int prompt_top = drav::test::output_number(out, "prompt_top");
  ASSERT_GT(title_rule, frame[1]) << out;
  // The frame's outline just above its fill, below the title bar; its foot at least the 8 pt
  // gap above the prompt; its sides inside the window.
  EXPECT_EQ(drav::test::output_value(out, "outline_top"), "30 30 30") << out;
  EXPECT_GT(list[1] - 1, title_rule) << out;
  EXPECT_GE(prompt_top - list[3], 8) << out;
  EXPECT_GT(list[0], frame[0]) << out;
  EXPECT_LT(list[2], frame[0] + frame[2]) << out;
  // Each step's wash is whole (as tall as the first row's) inside the list; it moves down a row
  // or less at each Down until it reaches the foot, then holds there while the rows scroll.
  const std::vector<int> first = numbers(drav::test::output_value(out, "step_0"));
  ASSERT_EQ(first.size(), 2u) << out;
  const int wash_h = first[1] - first[0];
  EXPECT_GE(wash_h, 20) << out;
  int moving = 0, held = 0;
  std::vector<int> last = first;
  for (int n = 0;; ++n) {
    const std::string step = drav::test::output_value(out, "step_" + std::to_string(n));
    if (step == "<missing>") break;
    const std::vector<int> at = numbers(step);
    ASSERT_EQ(at.size(), 2u) << "step " << n << "\n" << out;
    EXPECT_NEAR(at[1] - at[0], wash_h, 1) << "step " << n << "\n" << out;
    EXPECT_GT(at[0], list[1]) << "step " << n << "\n" << out;
    EXPECT_LT(at[1], list[3]) << "step " << n << "\n" << out;
    if (n == 0) continue;
    if (at == last) {
      ++held;
    } else {
      EXPECT_EQ(held, 0) << "the wash moved again after holding, step " << n << "\n" << out;
      EXPECT_GT(at[0], last[0]) << "step " << n << "\n" << out;
      EXPECT_LE(at[0] - last[0], 30) << "step " << n << "\n" << out;
      ++moving;
    }
    last = at;
  }
  EXPECT_EQ(held, 4) << out;
  // Fewer rows in view than entries (10 built-ins and 14 prompts at least), and every held Down
  // still changed the list: its rows scrolled.
  EXPECT_LT(moving + 1, 24) << out;
  EXPECT_EQ(out.find("changed=no"), std::string::npos) << out;
  EXPECT_NE(out.find("done=yes"), std::string::npos) << out;
}

}  // namespace
