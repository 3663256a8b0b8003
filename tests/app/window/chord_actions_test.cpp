/*
 * Feeds key presses to the frame's chord step and checks what they change in tabs, panes, window
 * flags, settings, clipboard and toasts. Each test builds an App with a known number of tabs and
 * sends chords through press, which runs one frame holding one key and notes how many events
 * remain for the widgets. State carries over from one press to the next, so the order of the steps
 * within a test matters. The last test drives a real shell and has to poll the pane to see the
 * effect.
 */
#include "app/window/chord_actions.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/window/frame_loop.h"
#include "app/window/keybindings.h"
#include "app/tabs/tab_ops.h"
#include "app/window/toasts.h"
#include "pane/pane_view.h"
#include "pane/runloop.h"
#include "settings/settings_store.h"
#include "support/app_window.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

using drav::test::RecordingWindow;

class ChordActions : public drav::test::TempHomeTest {
 protected:
  // The toast queue is not part of an App, so whatever an earlier test left there is drained
  // first.
  void SetUp() override { take_toasts(); }
  // Presses one chord and runs the frame's chord step.
  void press(App& app, Key key, KeyMods mods) {
    FrameInput in;
    in.push_key_press(key, mods);
    ChordEnv env{in, &window_};
    run_chord_actions(app, env);
    // 0 means the chord was consumed, 1 that the key was left for the widgets.
    left_ = in.events().size();
  }
  // Empties the queue and returns its newest entry, so a second call sees only toasts raised since
  // the first.
  std::optional<std::string> last_toast() {
    auto t = take_toasts();
    if (t.empty()) return std::nullopt;
    return t.back();
  }
  RecordingWindow window_;
  std::size_t left_ = 0;
};

// The flags are ctrl, shift and alt, in that order.
constexpr KeyMods kCtrl{true, false, false};
constexpr KeyMods kCtrlShift{true, true, false};

App app_with_tabs(int n) {
  App app = App::make();
  for (int i = 1; i < n; ++i) add_tab(app, std::nullopt);
  // Adding a tab may change the active one, so every test starts from the first.
  app.active_tab = 0;
  return app;
}

TEST_F(ChordActions, TabsAndPanes) {
  App app = app_with_tabs(1);
  press(app, Key::T, kCtrlShift);
  EXPECT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(app.active_tab, 1u);
  EXPECT_EQ(left_, 0u);  // consumed
  press(app, Key::PageUp, kCtrl);
  EXPECT_EQ(app.active_tab, 0u);
  press(app, Key::PageUp, kCtrl);  // wraps
  EXPECT_EQ(app.active_tab, 1u);
  press(app, Key::PageDown, kCtrl);
  EXPECT_EQ(app.active_tab, 0u);
  press(app, Key::D, kCtrlShift);
  EXPECT_EQ(pane_count(app.tabs[0].root), 2u);
  EXPECT_EQ(left_, 1u);  // split is observed: the key stays for the widgets
  press(app, Key::E, kCtrlShift);
  EXPECT_EQ(pane_count(app.tabs[0].root), 3u);
  // Three panes are open here; going to the next one and back must return to this same id.
  const std::uint64_t focused = app.tabs[0].focused;
  press(app, Key::CloseBracket, kCtrlShift);
  EXPECT_NE(app.tabs[0].focused, focused);
  press(app, Key::OpenBracket, kCtrlShift);
  EXPECT_EQ(app.tabs[0].focused, focused);
  press(app, Key::W, kCtrlShift);
  EXPECT_EQ(pane_count(app.tabs[0].root), 2u);
  // One pane: a toast says so.
  App one = app_with_tabs(1);
  press(one, Key::CloseBracket, kCtrlShift);
  EXPECT_EQ(last_toast(), "This tab has one pane");
}

TEST_F(ChordActions, NumberedTabs) {
  App app = app_with_tabs(3);
  // 9 means the last tab, not the ninth: with three tabs it selects index 2.
  press(app, Key::Num9, kCtrl);
  EXPECT_EQ(app.active_tab, 2u);
  press(app, Key::Num1, kCtrl);
  EXPECT_EQ(app.active_tab, 0u);
  // A number past the end leaves the active tab alone and only raises a toast.
  press(app, Key::Num5, kCtrl);
  EXPECT_EQ(app.active_tab, 0u);
  EXPECT_EQ(last_toast(), "There is no tab 5");
  // Hidden worker tabs do not count.
  app.tabs[1].hidden = true;
  // With index 1 hidden the visible tabs are 0 and 2, so the second visible one is index 2.
  press(app, Key::Num2, kCtrl);
  EXPECT_EQ(app.active_tab, 2u);
  // Several numbers in one frame: the highest wins, the last tab over all of them.
  FrameInput in;
  in.push_key_press(Key::Num1, kCtrl);
  in.push_key_press(Key::Num2, kCtrl);
  ChordEnv env{in, nullptr};
  app.active_tab = 0;
  // Shown again so that number 2 means index 1; left hidden, it would select index 2 as above.
  app.tabs[1].hidden = false;
  run_chord_actions(app, env);
  EXPECT_EQ(app.active_tab, 1u);
}

TEST_F(ChordActions, RawKeysAndSuspension) {
  struct Case {
    const char* name;
    std::function<void(App&)> setup;
    Key key;
    KeyMods mods;
    std::size_t tabs_after;
    std::uint64_t active_after;
  };
  // Marks the focused pane as running an interactive program, which then gets most keys itself.
  auto raw = [](App& a) { focused_pane(a)->interactive.emplace("vim"); };
  // Every case starts with two tabs and the first active, so an expected 2, 0 means the chord did
  // nothing. The last row is the control: with nothing in the way the same chord opens a third tab
  // and activates it.
  const Case cases[] = {
      {"raw keys keep ctrl+shift+T from opening a tab", raw, Key::T, kCtrlShift, 2, 0},
      {"raw keys still change the tab", raw, Key::PageDown, kCtrl, 2, 1},
      {"palette holds the keyboard", [](App& a) { a.window.palette_has_keyboard = true; }, Key::PageDown, kCtrl, 2, 0},
      {"rename editor", [](App& a) { a.rename_editor.active = true; }, Key::T, kCtrlShift, 2, 0},
      {"pane menu", [](App& a) { a.window.pane_menu = 0; }, Key::T, kCtrlShift, 2, 0},
      {"chord capture in the settings",
       [](App& a) {
         a.window.settings_page = 9;
         a.window.settings_capturing_action_chord = true;
       },
       Key::T, kCtrlShift, 2, 0},
      {"nothing holds the keyboard", [](App&) {}, Key::T, kCtrlShift, 3, 2},
  };
  for (const Case& c : cases) {
    App app = app_with_tabs(2);
    c.setup(app);
    press(app, c.key, c.mods);
    EXPECT_EQ(app.tabs.size(), c.tabs_after) << c.name;
    EXPECT_EQ(app.active_tab, c.active_after) << c.name;
  }
  // With the palette open Escape is left to the palette.
  App app = app_with_tabs(1);
  app.window.palette_has_keyboard = true;
  // pane_menu is an optional, so 0 is an open menu; the check below asks whether it holds a value,
  // not what the value is.
  app.window.pane_menu = 0;
  press(app, Key::Escape, {});
  EXPECT_TRUE(app.window.pane_menu);
  EXPECT_EQ(left_, 1u);
}

TEST_F(ChordActions, PaletteReferenceAndWindowToggles) {
  App app = app_with_tabs(1);
  app.window.pane_menu = 0;
  press(app, Key::P, kCtrlShift);
  EXPECT_TRUE(app.window.palette_open);
  EXPECT_FALSE(app.window.pane_menu);
  EXPECT_EQ(app.window.palette_folder, focused_pane(app)->cwd.string());
  // While the palette holds the keyboard other chords are ignored, so it is released before the
  // next press.
  app.window.palette_has_keyboard = false;
  press(app, Key::Slash, kCtrl);
  EXPECT_TRUE(app.window.shortcut_reference_open);
  press(app, Key::Backslash, kCtrlShift);
  EXPECT_TRUE(app.window.tools_panel.open);
  EXPECT_TRUE(settings::settings_snapshot()->tools_open);
  // The panel is already open, so this chord switches its view, and the choice is stored in the
  // settings as the open state was.
  press(app, Key::F, kCtrlShift);
  EXPECT_EQ(app.window.tools_panel.tab, tools::ToolsTab::Search);
  EXPECT_EQ(settings::settings_snapshot()->tools_view, "search");
  press(app, Key::M, kCtrlShift);
  EXPECT_TRUE(app.window.runs_dashboard_open);
  press(app, Key::Y, kCtrlShift);
  EXPECT_TRUE(app.window.switcher.open);
  press(app, Key::Escape, {});
  EXPECT_FALSE(app.window.switcher.open);
  press(app, Key::Equals, kCtrl);
  EXPECT_GT(settings::settings_snapshot()->zoom, 1.0f);
  press(app, Key::Num0, kCtrl);
  EXPECT_EQ(settings::settings_snapshot()->zoom, 1.0f);
}

TEST_F(ChordActions, UnboundActionsThroughUserChords) {
  // The bindings go in by action name before any press, because the chord step looks them up in
  // the settings.
  settings::update_settings([](settings::DravSettings& s) {
    s.keybindings["copy_current_path"] = "ctrl+alt+C";
    s.keybindings["copy_git_branch"] = "ctrl+alt+G";
    s.keybindings["close_window"] = "ctrl+alt+Q";
    s.keybindings["check_for_updates"] = "ctrl+alt+U";
  });
  App app = app_with_tabs(1);
  focused_pane(app)->cwd = "/srv/proj";
  press(app, Key::C, {true, false, true});
  EXPECT_EQ(window_.clipboard, "/srv/proj");
  EXPECT_EQ(last_toast(), "Copied /srv/proj");
  focused_pane(app)->cwd.clear();
  press(app, Key::C, {true, false, true});
  EXPECT_EQ(last_toast(), "This pane has no folder to copy");
  press(app, Key::G, {true, false, true});
  EXPECT_EQ(last_toast(), "This pane's folder is not a git repository");
  // The branch comes from the pane's context: the folder is still empty at this point, yet the
  // copy works.
  focused_pane(app)->context.git_branch = "feature/x";
  press(app, Key::G, {true, false, true});
  EXPECT_EQ(window_.clipboard, "feature/x");
  press(app, Key::U, {true, false, true});
  EXPECT_EQ(app.window.update_status.state, UpdateState::Checking);
  EXPECT_TRUE(app.window.manual_update_check);
  EXPECT_EQ(last_toast(), "Checking for updates\u2026");
  press(app, Key::Q, {true, false, true});
  EXPECT_EQ(window_.closes, 1);
}

TEST_F(ChordActions, CopyKeysOfATerminalPane) {
  App app = app_with_tabs(1);
  Pane& p = *focused_pane(app);
  shell::CommandBlock b;
  b.id = 7;
  b.command = "ls";
  // The output carries bold escape sequences, and the copied text must come out without them.
  b.output = "\x1b[1ma\x1b[0m\nb\n";
  p.blocks.push_back(b);
  // Blocks are selected by id, not by position: this one is at index 0.
  p.selected_block = 7;
  press(app, Key::C, kCtrl);
  // Ctrl+C copies command and output, adding shift copies the command alone, and adding alt as
  // well copies the output alone.
  EXPECT_EQ(window_.clipboard, "ls\na\nb\n");
  // This toast belongs to the pane and does not pass through the queue that last_toast reads.
  EXPECT_EQ(p.toast->text, "Block copied");
  press(app, Key::C, kCtrlShift);
  EXPECT_EQ(window_.clipboard, "ls");
  press(app, Key::C, {true, true, true});
  EXPECT_EQ(window_.clipboard, "a\nb\n");
  EXPECT_EQ(p.toast->text, "Output copied");
  // A selection wins over the block.
  p.selection.anchor = block_view::TextPosition{7, 0, 0};
  p.selection.head = block_view::TextPosition{7, 1, 1};
  press(app, Key::C, kCtrl);
  EXPECT_EQ(window_.clipboard, "a\nb");
  EXPECT_EQ(p.toast->text, "Copied 2 lines");
  EXPECT_EQ(selection_copied_notice("one line"), "Selection copied");
  // The trailing newline does not start a third line.
  EXPECT_EQ(selection_copied_notice("a\nb\n"), "Copied 2 lines");
  // Escape clears the selection.
  press(app, Key::Escape, {});
  EXPECT_FALSE(p.selection.anchor);
}

TEST_F(ChordActions, CtrlCInterruptsARunningCommandInARealShell) {
  App app = app_with_tabs(1);
  Pane& p = *focused_pane(app);
  p.cwd = home();
  pane::run_pane_command(p, "sleep 100");
  ASSERT_TRUE(p.session);
  // The least a pane needs to be polled without a window: a fixed character width and repaint
  // requests that do nothing.
  struct NoUi final : pane::PaneUi {
    float terminal_char_width() const override { return 8; }
    void request_repaint() override {}
    void request_repaint_after(std::chrono::milliseconds) override {}
  } ui;
  pane::PaneFrame frame{ui};
  // Give the shell a moment to start the command before interrupting it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool interrupted = false;
  while (std::chrono::steady_clock::now() < deadline) {
    // The end of the command is noticed only by polling, which then clears the session.
    pane::poll_pane(frame, p);
    if (!p.session) break;
    if (!interrupted) {
      press(app, Key::C, kCtrl);
      interrupted = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    static int tries = 0;
    // 50 rounds of 20 ms let the key be sent again about once a second.
    if (++tries % 50 == 0) interrupted = false;  // the first 0x03 may land before sleep runs
  }
  EXPECT_FALSE(p.session);
  ASSERT_FALSE(p.blocks.empty());
  // Only a recorded exit code of 0 fails here; a block without any code passes as well.
  EXPECT_NE(p.blocks.back().exit_code, std::optional<std::int32_t>(0));
}

}  // namespace
}  // namespace drav::app
