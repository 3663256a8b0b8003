/*
 * Opens tabs from parsed config text and checks the resulting pane tree, ids, focus, title,
 * colour, sessions and start commands. Configs go through the real parser and are then opened
 * either with their values given or through the entry point that may ask for them first. Pane ids
 * are handed out from the app's counter, which stands at 1 in a new App, so the tests can look
 * panes up by fixed numbers. The last test runs the built commands in bash to prove how values are
 * quoted.
 */
#include "app/tabs/tabs_from_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/tabs/tab_config_folder.h"
#include "app/tabs/tab_ops.h"
#include "drav/platform/child_commands.h"
#include "drav/ui/color.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

class TabsFromConfig : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    settings::update_settings([](settings::DravSettings& s) { s.agent_first = false; });
    ui::set_theme_mode(0);
  }
  // The theme mode is global, so it is put back for the tests that follow.
  void TearDown() override { ui::set_theme_mode(0); }
  // A parse error is recorded as a failure and an empty config returned, so the test carries on
  // without reading a value that isn't there.
  static TabConfig parse(const std::string& text) {
    auto c = parse_tab_config(text);
    EXPECT_TRUE(c) << (c ? "" : c.error().message);
    return c ? *c : TabConfig{};
  }
};

TEST_F(TabsFromConfig, ThreeChildrenFoldToHalfAndQuarters) {
  App app = App::make();
  open_tab_with_values(app, parse("name = \"Three\"\n[[panes]]\nid = \"r\"\nsplit = \"horizontal\"\nchildren = "
                                  "[\"a\", \"b\", \"c\"]\n[[panes]]\nid = \"a\"\n[[panes]]\nid = \"b\"\nis_focused = "
                                  "true\n[[panes]]\nid = \"c\"\n"),
                       {});
  ASSERT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(app.active_tab, 1u);
  auto& tab = app.active();
  EXPECT_EQ(tab.title, "Three");
  // Splits hold two children, so the list a, b, c becomes a beside a nested split of b and c. Ids
  // follow the list order, 1 to 3, which leaves the counter at 4.
  auto* outer = tab.root.split();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->axis, SplitAxis::Horizontal);
  EXPECT_EQ(outer->first->leaf()->id, 1u);
  auto* inner = outer->second->split();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->first->leaf()->id, 2u);
  EXPECT_EQ(inner->second->leaf()->id, 3u);
  EXPECT_EQ(tab.focused, 2u);
  EXPECT_EQ(app.next_pane_id, 4u);
}

TEST_F(TabsFromConfig, FocusFallsBackToTheTopLeftPane) {
  App app = App::make();
  open_tab_with_values(app, parse("name = \"V\"\n[[panes]]\nid = \"r\"\nsplit = \"vertical\"\nchildren = [\"a\", "
                                  "\"b\"]\n[[panes]]\nid = \"a\"\n[[panes]]\nid = \"b\"\n"),
                       {});
  // No pane asks for focus here, so the first leaf, id 1, gets it.
  EXPECT_EQ(app.active().focused, 1u);
  EXPECT_EQ(app.active().root.split()->axis, SplitAxis::Vertical);
}

TEST_F(TabsFromConfig, ColoursByIndexAndTheme) {
  struct Case {
    const char* color;
    int theme;
    std::optional<std::uint32_t> want;
  };
  // The same index gives a different colour in each theme, and indexes 6 and 7 give the tab no
  // colour instead of an error.
  const Case cases[] = {
      {"0", 0, ui::rgb(0xC8, 0xC8, 0xC8).packed()}, {"0", 1, ui::rgb(0x4A, 0x4C, 0x52).packed()},
      {"3", 0, ui::rgb(0x46, 0x80, 0xD0).packed()}, {"5", 1, ui::rgb(0x7B, 0x3B, 0xA8).packed()},
      {"6", 0, std::nullopt},                        {"7", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    ui::set_theme_mode(std::uint8_t(c.theme));
    App app = App::make();
    open_tab_with_values(app, parse(std::string("name = \"C\"\ncolor = ") + c.color + "\n[[panes]]\nid = \"a\"\n"), {});
    EXPECT_EQ(app.active().color, c.want) << c.color << " theme " << c.theme;
  }
}

TEST_F(TabsFromConfig, TitlesFromTitleNameOrNone) {
  App app = App::make();
  // A title is not shell text, so the value goes in unquoted: "x;y" stays "x;y".
  open_tab_with_values(app, parse("name = \"N\"\ntitle = \"On {{b}}\"\n[[panes]]\nid = \"a\"\n"), {{"b", "x;y"}});
  EXPECT_EQ(app.active().title, "On x;y");
  open_tab_with_values(app, parse("name = \"N\"\ntitle = \"   \"\n[[panes]]\nid = \"a\"\n"), {});
  // A blank title means no title at all; it does not fall back to the name, as a config without a
  // title does.
  EXPECT_FALSE(app.active().title);
}

TEST_F(TabsFromConfig, LayoutErrorsBecomeTheNoticeAndSpendNoIds) {
  App app = App::make();
  open_tab_with_values(app, parse("name = \"Empty\"\n"), {});
  EXPECT_EQ(app.tabs.size(), 1u);
  // The counter has not moved, so a config that fails at layout uses up no pane ids.
  EXPECT_EQ(app.next_pane_id, 1u);
  EXPECT_EQ(app.window_notice.text(), "Couldn't open the tab config \"Empty\" — it declares no panes");
}

TEST_F(TabsFromConfig, AgentAndCloudPanesGetSessionsTerminalsGetCommands) {
  App app = App::make();
  open_tab_with_values(app, parse("name = \"K\"\n[[panes]]\nid = \"r\"\nsplit = \"horizontal\"\nchildren = [\"a\", "
                                  "\"c\", \"t\"]\n[[panes]]\nid = \"a\"\ntype = \"agent\"\ncommands = [\"Fix {{b}}\"]\n"
                                  "[[panes]]\nid = \"c\"\ntype = \"cloud\"\n[[panes]]\nid = \"t\"\ncommands = [\"make\", "
                                  "\"make test\"]\n"),
                       {{"b", "it's"}});
  auto& root = app.active().root;
  auto* a = find_pane(root, 1);
  auto* c = find_pane(root, 2);
  auto* t = find_pane(root, 3);
  ASSERT_TRUE(a->agent);
  // The prompt goes to the agent and not to a shell, so the apostrophe arrives without quoting.
  EXPECT_EQ(a->agent->first_prompt, "Fix it's");
  EXPECT_FALSE(a->start_command);
  ASSERT_TRUE(c->agent);
  EXPECT_FALSE(c->agent->first_prompt);
  EXPECT_FALSE(t->agent);
  // Several commands are joined with &&, so a failing one stops those after it.
  EXPECT_EQ(t->start_command, "make && make test");
}

TEST_F(TabsFromConfig, ParamsOpenTheLauncherInsteadOfATab) {
  App app = App::make();
  open_tab_config(app, parse("name = \"P\"\n[[panes]]\nid = \"a\"\n[params.x]\n"));
  EXPECT_EQ(app.tabs.size(), 1u);
  ASSERT_TRUE(app.tab_config_launcher);
  // The config declares one parameter, so the launcher has one row and the tab waits. The second
  // config has none and opens at once.
  EXPECT_EQ(app.tab_config_launcher->rows.size(), 1u);
  open_tab_config(app, parse("name = \"Q\"\n[[panes]]\nid = \"a\"\n"));
  EXPECT_EQ(app.tabs.size(), 2u);
}

TEST_F(TabsFromConfig, DefaultConfigComparedAsPaths) {
  App app = App::make();
  auto c = parse("name = \"D\"\n[[panes]]\nid = \"a\"\n");
  c.path = "/cfg/tab_configs/d.toml";
  app.tab_configs = {c};
  EXPECT_EQ(find_default_tab_config(app), nullptr);
  // Same file, spelled with an extra "." and a doubled slash, which a plain string comparison
  // would not match.
  app.default_tab_config_file = "/cfg/./tab_configs//d.toml";
  ASSERT_NE(find_default_tab_config(app), nullptr);
  EXPECT_EQ(find_default_tab_config(app)->name, "D");
}

// Values filled into terminal commands stay one argument each when the shell runs them.
TEST_F(TabsFromConfig, QuotedValuesReachBashAsOneArgument) {
  const std::string values[] = {"has space", "it's", "a;b", "$(echo pwned)", "`echo pwned`", "", "x;rm -rf ~",
                                "tab\there", "new\nline", "*"};
  for (const auto& value : values) {
    // The placeholder stands bare, in double quotes and in single quotes; the quoting has to fit
    // each place without adding characters to the value.
    for (const std::string tmpl : {"printf '[%s]' {{v}}", "printf '[%s]' \"{{v}}\"", "printf '[%s]' '{{v}}'"}) {
      auto config = parse("name = \"Q\"\n[[panes]]\nid = \"a\"\ncommands = [" + toml_string_literal(tmpl) + "]\n");
      App app = App::make();
      open_tab_with_values(app, config, {{"v", value}});
      auto cmd = focused_pane(app)->start_command;
      ASSERT_TRUE(cmd) << value;
      auto out = platform::scrubbed_command("/bin/bash").arg("-c").arg(*cmd).output();
      ASSERT_TRUE(out);
      // The brackets show where an argument ends. If "has space" were split in two, printf would
      // reuse its format and print "[has][space]".
      EXPECT_EQ(out->stdout_text, "[" + value + "]") << *cmd;
    }
  }
}

}  // namespace
}  // namespace drav::app
