// Which key chords the frame acts on while the active pane's pickers or a command-line agent
// hold the keyboard.
#include <gtest/gtest.h>

#include <memory>

#include "app/tabs/tab_ops.h"
#include "app/window/chord_actions.h"
#include "app/window/frame_loop.h"
#include "support/app_window.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

// Each case builds a fresh two-tab App, puts the first tab's pane into one state, sends a single
// press through run_chord_actions and looks at what became of the App. A RecordingWindow stands in
// for the window, so nothing is drawn or waited for. In the table test the tab count tells whether
// ctrl+shift+T opened a tab and the active index whether ctrl+PageDown moved on; the second test
// reads the switcher's open flag after Escape.
constexpr KeyMods kSuspendCtrl{true, false, false};
constexpr KeyMods kSuspendCtrlShift{true, true, false};

class ChordSuspension : public drav::test::TempHomeTest {
 protected:
  static App two_tabs() {
    App app = App::make();
    add_tab(app, std::nullopt);
    // Back on tab 0, ctrl+PageDown has a next tab to go to, so a held chord (0) and one that acted
    // (1) give different results.
    app.active_tab = 0;
    return app;
  }
  static void press(App& app, Key key, KeyMods mods) {
    FrameInput in;
    in.push_key_press(key, mods);
    test::RecordingWindow window;
    ChordEnv env{in, &window};
    run_chord_actions(app, env);
  }
  static Pane& active(App& app) { return *active_pane(app); }
  static void make_agent(Pane& p) { p.agent = agent::AgentSession::make(p.cwd, std::nullopt, p.id); }
};

TEST_F(ChordSuspension, PickersAndCommandLineAgentsHoldTheChords) {
  struct Case {
    const char* name;
    std::function<void(Pane&)> setup;
    Key key;
    KeyMods mods;
    // From two tabs with 0 active, 2 and 0 mean the chord was held, 2 and 1 that the tab changed,
    // 3 and 2 that a new tab opened and became active.
    std::size_t tabs_after;
    std::uint64_t active_after;
  };
  const Case cases[] = {
      {"chip-bar picker: no new tab", [](Pane& p) { p.chip_popup_open = true; }, Key::T, kSuspendCtrlShift, 2, 0},
      {"chip-bar picker: no tab change", [](Pane& p) { p.chip_popup_open = true; }, Key::PageDown, kSuspendCtrl, 2, 0},
      {"folder picker: no new tab",
       [](Pane& p) {
         // This comes first because p.agent is dereferenced on the next line.
         make_agent(p);
         p.agent->folder_picker_open = true;
       },
       Key::T, kSuspendCtrlShift, 2, 0},
      {"folder picker: no tab change",
       [](Pane& p) {
         make_agent(p);
         p.agent->folder_picker_open = true;
       },
       Key::PageDown, kSuspendCtrl, 2, 0},
      {"command-line agent: ctrl+shift+T goes to it",
       [](Pane& p) {
         make_agent(p);
         p.agent->cli_session = std::make_shared<shell::PtySession>();
       },
       Key::T, kSuspendCtrlShift, 2, 0},
      {"command-line agent: ctrl+PageDown still changes the tab",
       [](Pane& p) {
         make_agent(p);
         p.agent->cli_session = std::make_shared<shell::PtySession>();
       },
       Key::PageDown, kSuspendCtrl, 2, 1},
      {"plain agent pane: ctrl+shift+T opens a tab", [](Pane& p) { make_agent(p); }, Key::T, kSuspendCtrlShift, 3, 2},
  };
  for (const Case& c : cases) {
    App app = two_tabs();
    c.setup(active(app));
    press(app, c.key, c.mods);
    EXPECT_EQ(app.tabs.size(), c.tabs_after) << c.name;
    EXPECT_EQ(app.active_tab, c.active_after) << c.name;
  }
}

// The switcher's own keys wait while a picker holds the keyboard.
TEST_F(ChordSuspension, TheSwitcherKeepsItsEscapeFromAnOpenPicker) {
  for (const bool picker : {false, true}) {
    App app = two_tabs();
    app.window.switcher.open = true;
    active(app).chip_popup_open = picker;
    press(app, Key::Escape, {});
    // The run without a picker proves that Escape does close the switcher, so the other run cannot
    // pass merely because the key is ignored.
    EXPECT_EQ(app.window.switcher.open, picker) << picker;
  }
}

}  // namespace
}  // namespace drav::app
