// The command palette in the real window: a fuzzy query reached by the user's keys runs its command.
#include <gtest/gtest.h>

#include <filesystem>

#include "drav/core/json/value.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class PaletteWindow : public drav::test::TempHomeTest {};

TEST_F(PaletteWindow, FuzzyQueryAndEnterRunTheBestCommand) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/window/palette_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // Vertical tabs are on by default; "tvt" ranks "Toggle Vertical Tabs" first and Enter runs it,
  // which stores the switched setting.
  EXPECT_NE(out.find("before=none\n"), std::string::npos) << out;
  // The selected row is filled with the accent, 556 by 30 less its title's glyphs.
  EXPECT_GT(drav::test::output_number(out, "selected_fill"), 556 * 30 / 2) << out;
  const auto after = out.find("after=");
  ASSERT_NE(after, std::string::npos) << out;
  EXPECT_NE(out.find("\"use_vertical_tabs\": false", after), std::string::npos) << out;
}

TEST_F(PaletteWindow, ADriveWorkflowAndADrivePromptPutTheirTextInThePromptAndReturnRunsIt) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/window/palette_drive_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // The workflow's "touch zebra_ran" ran in the pane's shell, in its folder.
  EXPECT_NE(out.find("ran=yes"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(home() / "work" / "zebra_ran")) << out;
  // The prompt's body "touch yak_ran", with no inputs, was pasted at once and ran the same way.
  EXPECT_NE(out.find("prompt_ran=yes"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(home() / "work" / "yak_ran")) << out;
}

// A pasted command comes with its first placeholder selected, so the typed word replaces it;
// a prompt with a "{{name}}" input opens the inputs form, and the inserted text carries the value.
TEST_F(PaletteWindow, APastedPlaceholderIsSelectedAndAPromptsInputsAreAskedFor) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "")
      << "missing: run scripts/install-deps";
  const std::string out =
      drav::test::run_window_script("tests/app/window/placeholder_paste_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // "echo {word} > picked.txt" with "{word}" selected, then "kiwi" typed and Return.
  EXPECT_EQ(drav::test::output_value(out, "picked"), "kiwi") << out;
  EXPECT_EQ(drav::test::slurp(home() / "work" / "picked.txt"), "kiwi\n");
  // "touch {{name}}_made" filled with "wolf" in the form, inserted, and run.
  EXPECT_EQ(drav::test::output_value(out, "made"), "yes") << out;
  EXPECT_TRUE(std::filesystem::exists(home() / "work" / "wolf_made")) << out;
}

// A library prompt picked in the palette while the focused pane shows a conversation: the
// prompt's own text, not "/name", is the turn the relay receives.
TEST_F(PaletteWindow, ALibraryPromptRunsInTheAgentPane) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "")
      << "missing: run scripts/install-deps";
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
    {"expect":"turn_start","timeout_ms":90000},
    {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  ASSERT_TRUE(drav::settings::save_session("tok-palette", "ada@example.com"));
  const std::string out = drav::test::run_window_script(
      "tests/app/window/palette_prompt_window.sh", "drav", home(), 300,
      "DRAV_RELAY_URL=http://127.0.0.1:" + std::to_string(relay.port()) + " RELAY_LOG='" + relay.log_path().string() + "'");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(drav::test::output_value(out, "seen"), "yes") << out;
  std::vector<std::string> contents;
  for (const std::string& line : relay.log_lines()) {
    auto entry = drav::json::parse_value(line);
    if (!entry || !entry->is_object() || entry->value("event", "") != "recv" || entry->value("kind", "") != "text")
      continue;
    auto frame = drav::json::parse_value(entry->value("data", ""));
    if (!frame || !frame->is_object() || frame->value("type", "") != "turn_start") continue;
    for (const auto& m : (*frame)["messages"])
      if (m.value("role", "") == "user") contents.push_back(m.value("content", ""));
  }
  EXPECT_EQ(contents, std::vector<std::string>{"Say the zulu word quokka."}) << out;
}

}  // namespace
