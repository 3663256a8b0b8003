#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/tabs/agent_panes.h"
#include "drav/ui/text_editor.h"
#include "pane/pane_draw.h"
#include "pane/pane_fixture.h"
#include "pane/prompt/prompt_box.h"
#include "pane/prompt/prompt_menus.h"
#include "pane/prompt_actions.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace {

using drav::pane::Pane;
using drav::pane::PromptEnv;
using drav::pane::PromptResult;

struct PromptRig {
  drav::test::TempHome home;
  drav::test::UiHarness h;
  drav::pane::fixture::FakeUi ui;
  Pane pane;
  PromptEnv env;
  PromptResult res;
  bool focused = true;
  drav::ui::Rect area{{0, 500}, {900, 600}};

  PromptRig() {
    pane.id = 11;
    pane.rect = {0, 0, 900, 600};
    pane.cwd = home.home();
    pane.output_width = 600;
    env.font_size = 15;
    env.suggest = [](const Pane&) { return std::optional<std::string>(); };
    pane.focus_prompt_request = true;
    frames(3);
  }
  void frames(int n) {
    h.run(n, [&] {
      ImGui::SetCursorScreenPos(ImVec2(0, 540));
      res = drav::pane::draw_prompt(pane, focused, area, ui, env);
    });
  }
  void settle() { frames(h.pending_steps() + 2); }
  void chord(int c) {
    h.chord(c);
    settle();
  }
  void type(const std::string& s) {
    h.type_text(s);
    settle();
  }
  drav::ui::TextEditState state() const { return res.box.state; }
};

TEST(PromptBox, EnterRunsTheLineInARealShell) {
  PromptRig r;
  ASSERT_TRUE(r.res.box.has_focus);
  r.type("echo hi-from-prompt");
  r.chord(ImGuiKey_Enter);
  ASSERT_EQ(r.pane.blocks.size(), 1u);
  EXPECT_EQ(r.pane.blocks[0].command, "echo hi-from-prompt");
  EXPECT_TRUE(r.pane.prompt_text.empty());
  ASSERT_TRUE(drav::pane::fixture::poll_until_idle(r.pane, r.ui));
  EXPECT_NE(r.pane.blocks[0].output.find("hi-from-prompt"), std::string::npos);
  // The focus request brings the box back.
  r.frames(2);
  EXPECT_TRUE(r.res.box.has_focus);
}

TEST(PromptBox, CtrlEnterHandsTheLineToTheAgent) {
  struct Case {
    const char* typed;
    std::optional<std::string> prompt;
  };
  const Case cases[] = {{"   ", std::nullopt}, {"", std::nullopt}, {"  fix the build  ", "  fix the build  "}};
  for (const Case& c : cases) {
    PromptRig r;
    if (*c.typed) r.type(c.typed);
    r.chord(ImGuiMod_Ctrl | ImGuiKey_Enter);
    drav::app::start_requested_agent(r.pane);  // the window's pane-intent step
    ASSERT_TRUE(r.pane.agent.has_value()) << c.typed;
    EXPECT_EQ(r.pane.agent->first_prompt, c.prompt) << c.typed;
    EXPECT_TRUE(r.pane.prompt_text.empty());
    EXPECT_TRUE(r.pane.blocks.empty());
  }
}

// Output put into the prompt by an attach is context for the agent: Enter, Shift+Enter and
// Alt+Enter hand it over as Ctrl+Enter does, and none of its lines runs in the shell. Once the
// prompt is emptied, Enter runs a typed command again.
TEST(PromptBox, AttachedOutputGoesToTheAgentOnEveryEnter) {
  const int keys[] = {ImGuiKey_Enter, ImGuiMod_Shift | ImGuiKey_Enter, ImGuiMod_Alt | ImGuiKey_Enter};
  for (int key : keys) {
    SCOPED_TRACE(key);
    PromptRig r;
    const auto& block = drav::pane::fixture::run_to_end(r.pane, r.ui, "printf 'touch RAN\\n'");
    ASSERT_EQ(block.output.find("touch RAN"), 0u) << block.output;
    drav::pane::attach_last_output_as_context(r.pane);
    r.frames(2);
    ASSERT_TRUE(r.res.box.has_focus);
    r.chord(key);
    drav::app::start_requested_agent(r.pane);
    ASSERT_TRUE(r.pane.agent.has_value());
    EXPECT_EQ(r.pane.agent->first_prompt, std::optional<std::string>("printf 'touch RAN\\n'\ntouch RAN\n"));
    EXPECT_TRUE(r.pane.prompt_text.empty());
    EXPECT_EQ(r.pane.blocks.size(), 1u) << "the previous command ran again";
    EXPECT_FALSE(std::filesystem::exists(r.home.home() / "RAN"));
  }
}

TEST(PromptBox, AnEmptiedPromptRunsTypedCommandsAgain) {
  PromptRig r;
  drav::pane::fixture::run_to_end(r.pane, r.ui, "echo first");
  drav::pane::attach_last_output_as_context(r.pane);
  r.frames(2);
  ASSERT_TRUE(r.pane.prompt_attached);
  r.chord(ImGuiMod_Ctrl | ImGuiKey_A);
  r.chord(ImGuiKey_Backspace);
  ASSERT_TRUE(r.pane.prompt_text.empty());
  r.type("echo second");
  r.chord(ImGuiKey_Enter);
  EXPECT_FALSE(r.pane.agent_start_request.has_value());
  ASSERT_EQ(r.pane.blocks.size(), 2u);
  EXPECT_EQ(r.pane.blocks[1].command, "echo second");
}

// While a command runs the box answers it: Enter sends the line (a leading "/" is no slash
// command here) and empties the box; Ctrl+D on the empty box ends the command's input.
TEST(PromptBox, EnterAndCtrlDWhileACommandRunsGoToIt) {
  PromptRig r;
  drav::pane::run_pane_command(r.pane, "read x; echo \"got $x\"; cat; echo cat-ended", "read x; echo \"got $x\"; cat; echo cat-ended", r.ui);
  ASSERT_TRUE(r.pane.session.has_value());
  r.frames(2);
  r.type("/next one");
  EXPECT_FALSE(r.res.slash_menu_open);
  r.chord(ImGuiKey_Enter);
  EXPECT_TRUE(r.pane.prompt_text.empty());
  EXPECT_EQ(r.pane.blocks.size(), 1u);
  EXPECT_TRUE(r.res.box.has_focus);  // the box takes the keyboard back for the next answer
  r.chord(ImGuiMod_Ctrl | ImGuiKey_D);
  ASSERT_TRUE(drav::pane::fixture::poll_until_idle(r.pane, r.ui));
  const std::string& out = r.pane.blocks[0].output;
  EXPECT_NE(out.find("got /next one"), std::string::npos) << out;
  EXPECT_NE(out.find("cat-ended"), std::string::npos) << out;
  EXPECT_EQ(r.pane.blocks[0].state, drav::shell::BlockState::Succeeded);
}

TEST(PromptBox, ArrowUpOpensHistoryUnlessCtrlIsHeld) {
  struct Case {
    int chord;
    bool opens;
  };
  const Case cases[] = {{ImGuiKey_UpArrow, true},
                        {ImGuiMod_Shift | ImGuiKey_UpArrow, true},
                        {ImGuiMod_Alt | ImGuiKey_UpArrow, true},
                        {ImGuiMod_Ctrl | ImGuiKey_UpArrow, false}};
  for (const Case& c : cases) {
    PromptRig r;
    r.chord(c.chord);
    EXPECT_EQ(r.pane.history.open, c.opens) << c.chord;
  }
  // Not in an unfocused pane.
  PromptRig u;
  u.focused = false;
  u.chord(ImGuiKey_UpArrow);
  EXPECT_FALSE(u.pane.history.open);
}

TEST(PromptBox, SlashMenuQueryDropsEveryLeadingSlash) {
  PromptRig r;
  r.type("//plan");
  EXPECT_TRUE(r.res.slash_menu_open);
  EXPECT_EQ(drav::pane::slash_matches("plan", {}), (std::vector<std::string>{"/plan"}));
  r.chord(ImGuiKey_Enter);
  // The built-in word runs through the pane's slash commands: "/plan" opens the agent.
  EXPECT_TRUE(r.pane.prompt_text.empty());
  drav::app::start_requested_agent(r.pane);  // the window's pane-intent step
  EXPECT_TRUE(r.pane.agent.has_value());
  EXPECT_TRUE(r.pane.blocks.empty());
}

// In a short pane the "/" list is no taller than the room between the pane's top and the
// prompt, fewer than its seven words in view; each Down past the last row in view scrolls the
// list so that the selected row (24 pt, under the frame's 7 pt margin) stays whole in it.
TEST(PromptBox, SlashListKeepsInsideAShortPaneAndScrollsToTheSelection) {
  PromptRig r;
  r.pane.rect = {0, 380, 900, 600};
  r.type("/");
  ASSERT_TRUE(r.res.slash_menu_open);
  const ImGuiWindow* w = ImGui::FindWindowByName("##slash_menu");
  ASSERT_NE(w, nullptr);
  const float top = w->Pos.y, bottom = w->Pos.y + w->Size.y;
  EXPECT_GT(top, 380.0f);
  EXPECT_LT(bottom, r.res.box.rect.min.y);
  EXPECT_LT(bottom - top - 14.0f, 7 * 24.0f);
  for (std::size_t i = 1; i < 7; ++i) {
    r.chord(ImGuiKey_DownArrow);
    ASSERT_EQ(r.pane.slash_selected, i);
    EXPECT_EQ(w->Pos.y, top);
    const float row_top = top + 7.0f + float(i) * 24.0f - w->Scroll.y;
    EXPECT_GE(row_top, top + 7.0f) << i;
    EXPECT_LE(row_top + 24.0f, bottom - 7.0f + 0.5f) << i;
  }
  EXPECT_GT(w->Scroll.y, 0.0f);
}

TEST(PromptBox, FocusRequestWaitsForTheChipPopup) {
  PromptRig r;
  r.h.click(5, 100);  // a click elsewhere drops the focus
  r.settle();
  ASSERT_FALSE(r.res.box.has_focus);
  r.pane.chip_popup_open = true;
  r.pane.focus_prompt_request = true;
  r.frames(3);
  EXPECT_FALSE(r.res.box.has_focus);
  EXPECT_TRUE(r.pane.focus_prompt_request);
  r.pane.chip_popup_open = false;
  r.frames(2);
  EXPECT_TRUE(r.res.box.has_focus);
  EXPECT_FALSE(r.pane.focus_prompt_request);
}

TEST(PromptBox, TextSizeFollowsTheClampedFontSize) {
  for (auto [font, want] : {std::pair{30.0f, 18.0f}, std::pair{8.0f, 10.0f}, std::pair{15.0f, 13.0f}}) {
    PromptRig r;
    r.env.font_size = font;
    r.type("x");
    EXPECT_FLOAT_EQ(r.res.box.galley->job().sections.at(0).format.font.size, want) << font;
  }
}

TEST(PromptBox, PendingCursorIsAppliedOnce) {
  PromptRig r;
  r.type("hello world");
  r.pane.pending_cursor = std::make_pair(std::size_t(0), std::size_t(5));
  r.frames(2);
  EXPECT_FALSE(r.pane.pending_cursor.has_value());
  EXPECT_EQ(r.state().anchor, 0u);
  EXPECT_EQ(r.state().cursor, 5u);
  r.type("bye");
  EXPECT_EQ(r.pane.prompt_text, "bye world");
}

TEST(PromptBox, SuggestionIsAcceptedOnlyAtTheEnd) {
  struct Case {
    const char* name;
    std::size_t cursor;
    int chord;
    std::string want_text;
    std::size_t want_cursor;
  };
  const Case cases[] = {
      {"two before the end: only moves", 4, ImGuiKey_RightArrow, "git st", 5},
      {"one before the end: moves and accepts", 5, ImGuiKey_RightArrow, "git status", 10},
      {"tab at the end", 6, ImGuiKey_Tab, "git status", 10},
      {"tab before the end", 3, ImGuiKey_Tab, "git st", 3},
      {"shift-tab never", 6, ImGuiMod_Shift | ImGuiKey_Tab, "git st", 6},
      {"ctrl-tab never", 6, ImGuiMod_Ctrl | ImGuiKey_Tab, "git st", 6},
      {"shift-right accepts", 6, ImGuiMod_Shift | ImGuiKey_RightArrow, "git status", 10},
  };
  for (const Case& c : cases) {
    PromptRig r;
    r.env.suggest = [](const Pane& p) -> std::optional<std::string> {
      const std::string full = "git status";
      if (p.prompt_text.size() < full.size() && full.compare(0, p.prompt_text.size(), p.prompt_text) == 0) return full;
      return std::nullopt;
    };
    r.type("git st");
    EXPECT_EQ(r.res.ghost, std::optional<std::string>("atus")) << c.name;
    r.pane.pending_cursor = std::make_pair(c.cursor, c.cursor);
    r.frames(2);
    r.chord(c.chord);
    EXPECT_EQ(r.pane.prompt_text, c.want_text) << c.name;
    EXPECT_EQ(r.state().cursor, c.want_cursor) << c.name;
  }
}

TEST(PromptBox, NoGhostWithoutFocusOrWithHintsOff) {
  PromptRig r;
  r.env.suggest = [](const Pane&) { return std::optional<std::string>("ls -la"); };
  r.type("ls");
  EXPECT_EQ(r.res.ghost, std::optional<std::string>(" -la"));
  r.env.show_input_hints = false;
  r.frames(1);
  EXPECT_FALSE(r.res.ghost.has_value());
}

TEST(PromptBox, BlockCaretPaintsTheCellInFadedCaretColour) {
  PromptRig r;
  r.env.cursor = drav::settings::CursorShape::Block;
  r.type("ab");
  r.chord(ImGuiKey_LeftArrow);
  const drav::ui::Rect cell = r.res.box.caret_cell;
  EXPECT_GT(cell.width(), 1.0f);
  // The dark theme's text colour (230, 230, 230) with each premultiplied channel times 0.55,
  // rounded: (127, 127, 127, 140); with straight alpha that is 127 * 255 / 140 = 231.
  const std::uint32_t want = drav::ui::Rgba{231, 231, 231, 140}.packed();
  bool found = false;
  for (ImDrawList* l : r.h.draw_data()->CmdLists)
    for (const ImDrawVert& v : l->VtxBuffer)
      if (v.col == want && std::abs(v.pos.x - cell.min.x) < 0.01f) found = true;
  EXPECT_TRUE(found);
}

// Pasted line breaks grow the box a row per line, so every line Enter will run is in view; the
// prompt area stops growing at half the pane, and the box then keeps the caret's row in view.
TEST(PromptBox, PastedLinesGrowTheBoxUpToHalfThePane) {
  PromptRig r;
  r.pane.rect = drav::pane::Rect{0, 0, 900, 600};
  const float row = drav::pane::prompt_text_size(15);
  r.h.paste("echo one\necho two\necho three");
  r.settle();
  EXPECT_EQ(r.pane.prompt_text, "echo one\necho two\necho three");
  EXPECT_FLOAT_EQ(r.res.box.rect.height(), 3 * row);
  EXPECT_FLOAT_EQ(r.res.box.state.scroll_y, 0.0f);
  std::string many;
  for (int i = 0; i < 40; ++i) many += "\necho line " + std::to_string(i);
  r.h.paste(many);
  r.settle();
  // 600 / 2 less the one-row area (15 + 86) leaves room for 15 more rows.
  const float box = r.res.box.rect.height();
  EXPECT_FLOAT_EQ(box, 16 * row);
  EXPECT_LE(drav::pane::prompt_area_height(15, box), 300.0f);
  EXPECT_FLOAT_EQ(r.res.box.state.scroll_y, 43 * row - box);
  // Emptied (the line ran), the box is one row again.
  r.pane.prompt_text.clear();
  r.frames(3);
  EXPECT_FLOAT_EQ(r.res.box.rect.height(), row);
}

}  // namespace
