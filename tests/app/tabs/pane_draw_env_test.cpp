/*
 * Builds one draw environment per test and asks it for chord labels and for whether a key is
 * taken. The keymap is changed afterwards with set_keybinding, and the same environment object
 * must give the new answer, so it has to look the chord up on each call.
 */
#include "app/tabs/pane_draw_env.h"

#include <gtest/gtest.h>

#include "app/window/keybindings.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

class PaneDrawEnvKeys : public drav::test::TempHomeTest {};

TEST_F(PaneDrawEnvKeys, SplitLabelsFollowTheKeymap) {
  const pane::PaneDrawEnv env = window_pane_draw_env({});
  ASSERT_TRUE(env.chord_label);
  EXPECT_EQ(env.chord_label("split_pane_right"), "Ctrl+Shift+D");
  EXPECT_EQ(env.chord_label("split_pane_down"), "Ctrl+Shift+E");
  // A rebind shows up in the label; an unbound action has none.
  set_keybinding("split_pane_right", KeyChord{true, false, true, false, Key::R});
  EXPECT_EQ(env.chord_label("split_pane_right"), "Ctrl+Alt+R");
  EXPECT_EQ(env.chord_label("check_for_updates"), "");
}

TEST_F(PaneDrawEnvKeys, ScrollKeysAreFreeUnlessAChordTakesThem) {
  const pane::PaneDrawEnv env = window_pane_draw_env({});
  ASSERT_TRUE(env.chord_bound);
  const pane::KeyMods shift{false, true, false};
  for (pane::Key k : {pane::Key::PageUp, pane::Key::PageDown, pane::Key::Home, pane::Key::End})
    EXPECT_FALSE(env.chord_bound(k, shift)) << int(k);
  // Ctrl+PageUp is the default for the previous tab.
  EXPECT_TRUE(env.chord_bound(pane::Key::PageUp, pane::KeyMods{true, false, false}));
  // The flags run Ctrl, Shift, Alt, so this is Shift+Home, which the loop above found free.
  set_keybinding("copy_git_branch", KeyChord{false, true, false, false, Key::Home});
  EXPECT_TRUE(env.chord_bound(pane::Key::Home, shift));
}

}  // namespace
}  // namespace drav::app
