// The prompt box and the compose editor in a headless toolkit frame: what each chord does.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "agent/agent_session.h"
#include "agent/ui/composer/composer.h"
#include "agent/session/composer_rules.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::agent {
namespace {

class AgentPromptBoxKeys : public test::TempHomeTest {
 protected:
  test::UiHarness h;
  AgentSession s;
  void SetUp() override { s.focus_input = true; }
  // Delivers every scripted step, then n more frames.
  void frames(int n = 3) {
    auto draw = [&] { draw_prompt_box(s, {{0, 600}, {900, 640}}, {{0, 0}, {900, 640}}, home(), true); };
    while (h.pending_steps() > 0) h.run(1, draw);
    h.run(n, draw);
  }
};

TEST_F(AgentPromptBoxKeys, QuestionMarkOpensTheShortcutsTwoStay) {
  frames();
  h.type_text("?");
  frames();
  EXPECT_TRUE(s.input_text.empty());
  EXPECT_TRUE(s.composer.shortcuts_requested);
  s.composer.shortcuts_requested = false;
  h.type_text("??");
  frames();
  EXPECT_EQ(s.input_text, "??");
  EXPECT_FALSE(s.composer.shortcuts_requested);
}

TEST_F(AgentPromptBoxKeys, NewLineChordsAndExactModifiers) {
  frames();
  h.type_text("ab");
  h.chord(ImGuiMod_Shift | ImGuiKey_Enter);
  h.type_text("c");
  h.chord(ImGuiMod_Ctrl | ImGuiKey_J);
  h.type_text("d");
  h.chord(ImGuiMod_Alt | ImGuiKey_Enter);
  frames(4);
  EXPECT_EQ(s.input_text, "ab\nc\nd\n");
  // Ctrl+I flips the next send; Ctrl+Shift+I is the footer's, not the box's.
  h.chord(ImGuiMod_Ctrl | ImGuiKey_I);
  frames();
  EXPECT_TRUE(s.shell_override);
  h.chord(ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_I);
  frames();
  EXPECT_TRUE(s.shell_override);
  // Ctrl+Shift+J inserts nothing.
  h.chord(ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_J);
  frames();
  EXPECT_EQ(s.input_text, "ab\nc\nd\n");
}

TEST_F(AgentPromptBoxKeys, DuringATurnCtrlEnterQueuesAndEnterOnShellTextQueues) {
  s.turn_running = true;
  frames();
  h.type_text("check the logs please");
  h.chord(ImGuiMod_Ctrl | ImGuiKey_Enter);
  frames();
  EXPECT_EQ(s.queued_message, "check the logs please");
  EXPECT_TRUE(s.input_text.empty());
  h.type_text("ls -la");
  h.chord(ImGuiKey_Enter);
  frames();
  EXPECT_EQ(s.queued_message, "ls -la");
  EXPECT_TRUE(s.turn_running);
}

TEST_F(AgentPromptBoxKeys, EnterWhileAToolRunsJoinsTheTurn) {
  s.turn_running = true;
  s.items.push_back(ChatItem::user("build it"));
  s.items.push_back(ChatItem(std::in_place_index<kTool>, chat::Tool{"Run", "make", ToolStatus::Running}));
  frames();
  h.type_text("also run the tests afterwards");
  h.chord(ImGuiKey_Enter);
  frames();
  EXPECT_FALSE(s.queued_message);
  EXPECT_EQ(s.steering->peek_follow_up(), "also run the tests afterwards");
}

TEST_F(AgentPromptBoxKeys, SlashMenuEnterPicksAndNeverSends) {
  frames();
  h.type_text("/pla");
  frames();
  h.chord(ImGuiKey_Enter);
  frames();
  EXPECT_TRUE(flag_set(s.plan_flag));
  EXPECT_TRUE(s.input_text.empty());
  EXPECT_TRUE(s.items.size() <= 1u);  // the plan-mode notice at most, no user message
  for (const auto& item : s.items) EXPECT_FALSE(item.is_user());
}

TEST_F(AgentPromptBoxKeys, SlashMenuEscapeEmptiesTheBox) {
  frames();
  h.type_text("/mo");
  frames();
  h.chord(ImGuiKey_Escape);
  frames();
  EXPECT_TRUE(s.input_text.empty());
  EXPECT_FALSE(s.model_menu);
}

TEST_F(AgentPromptBoxKeys, CtrlGOpensTheComposeEditorWhichKeepsTheText) {
  frames();
  h.type_text("a long");
  h.chord(ImGuiMod_Ctrl | ImGuiKey_G);
  frames();
  ASSERT_TRUE(s.composer_expanded);
  frames();
  EXPECT_FALSE(s.composer.compose_focus_requested);  // given on its first frame
  h.chord(ImGuiMod_Shift | ImGuiKey_Enter);
  h.type_text("prompt");
  frames();
  EXPECT_EQ(s.input_text, "a long\nprompt");
  h.chord(ImGuiKey_Escape);
  frames();
  EXPECT_FALSE(s.composer_expanded);
  EXPECT_EQ(s.input_text, "a long\nprompt");
}

TEST(SlashMenu, KeysWrapClampAndPickBeforeTheMove) {
  test::UiHarness h;
  std::size_t selected = 7;  // left from an earlier, longer list
  SlashMenuResult last;
  auto run = [&](bool enter) {
    h.run(1, [&] { last = show_slash_menu(1, "pl", {}, selected, enter, {{0, 500}, {300, 530}}, {{0, 0}, {900, 530}}); });
  };
  run(false);
  EXPECT_TRUE(last.shown);
  EXPECT_EQ(selected, 1u);  // clamped to the last of two rows
  h.chord(ImGuiKey_DownArrow);
  run(false);
  EXPECT_EQ(selected, 0u);  // wrapped to the first
  run(false);
  h.chord(ImGuiKey_UpArrow);
  run(false);
  EXPECT_EQ(selected, 1u);  // and back to the last
  run(false);
  h.chord(ImGuiKey_DownArrow);
  run(true);  // Enter and ↓ in the same frame
  EXPECT_EQ(last.picked, "/explorer");
  EXPECT_EQ(selected, 0u);
  // A 300 pt prompt gets a 420 pt menu.
  const ImGuiWindow* w = ImGui::FindWindowByName("slash_menu##1");
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Size.x, 420.0f);
  // Shift+Down is the prompt's own (it selects text): the menu leaves it; Escape dismisses.
  bool dismissed = false;
  auto drain = [&] {
    while (h.pending_steps() > 0) {
      run(false);
      dismissed = dismissed || last.dismissed;
    }
  };
  drain();
  h.chord(ImGuiMod_Shift | ImGuiKey_DownArrow);
  drain();
  EXPECT_EQ(selected, 0u);
  EXPECT_FALSE(dismissed);
  h.chord(ImGuiKey_Escape);
  drain();
  EXPECT_TRUE(dismissed);
  h.run(1, [&] { last = show_slash_menu(1, "zzz", {}, selected, true, {{0, 500}, {300, 530}}, {{0, 0}, {900, 530}}); });
  EXPECT_FALSE(last.shown);
  EXPECT_FALSE(last.picked);
}

TEST(AgentComposeEditor, EnterSendsEscapeClosesShiftEnterReplacesTheSelection) {
  test::UiHarness h;
  std::string text = "hello world";
  bool focus = true;
  std::uint8_t answer = 0;
  auto run = [&](int n) {
    auto draw = [&] {
      const std::uint8_t a = draw_compose_editor({{0, 300}, {800, 600}}, {"c_test", "hint", "send"}, text, focus);
      if (a) answer = a;
    };
    while (h.pending_steps() > 0) h.run(1, draw);
    h.run(n, draw);
  };
  run(3);
  EXPECT_FALSE(focus);
  // Select "world" and replace it with a line break.
  h.chord(ImGuiMod_Shift | ImGuiKey_Home);
  run(2);
  h.chord(ImGuiKey_End);
  for (int i = 0; i < 5; ++i) h.chord(ImGuiMod_Shift | ImGuiKey_LeftArrow);
  h.chord(ImGuiMod_Shift | ImGuiKey_Enter);
  run(4);
  EXPECT_EQ(text, "hello \n");
  EXPECT_EQ(answer, 0);
  h.chord(ImGuiKey_Enter);
  run(2);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(text, "hello \n");  // unchanged by the send
  answer = 0;
  h.chord(ImGuiKey_Escape);
  run(2);
  EXPECT_EQ(answer, 2);
}

}  // namespace
}  // namespace drav::agent
