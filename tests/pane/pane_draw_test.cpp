#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <set>

#include "agent/agent_session.h"
#include "agent/saved/checkpoint.h"
#include "agent/saved/conversation_store.h"
#include "pane/pane_draw.h"
#include "pane/pane_fixture.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/ui_harness.h"

namespace {

using drav::pane::Pane;
using drav::pane::PaneDrawEnv;

struct PaneRig {
  drav::test::TempHome home;
  drav::test::UiHarness h;
  drav::pane::fixture::FakeUi ui;
  Pane pane;
  PaneDrawEnv env;
  drav::ui::Rect rect{{0, 0}, {700, 500}};
  bool focused = false;
  std::vector<bool> results;

  PaneRig() {
    pane.id = 21;
    pane.cwd = home.home();
    pane.output_width = 600;
    env.prompt.font_size = 14;
    env.prompt.suggest = [](const Pane&) { return std::optional<std::string>(); };
    env.zero_state = [] {
      drav::pane::ZeroStateEnv z;
      z.update = [](const auto&) {};
      return z;
    };
  }
  void frames(int n) {
    h.run_bare(n, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(rect.width(), rect.height()));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::Begin("##panes", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ImGui::PopStyleVar();
      results.push_back(drav::pane::draw_pane_view(pane, rect, drav::ui::accent_color(), focused, ui, env));
      ImGui::End();
    });
  }
  bool click(float x, float y) {
    results.clear();
    h.click(x, y);
    frames(4);
    return std::find(results.begin(), results.end(), true) != results.end();
  }
};

TEST(PaneDraw, LayoutNumbers) {
  EXPECT_FLOAT_EQ(drav::pane::prompt_area_height(14), 100.0f);
  EXPECT_FLOAT_EQ(drav::pane::output_area_height(200, 14), 100.0f);
  EXPECT_FLOAT_EQ(drav::pane::output_area_height(200, 30), 94.0f);
  EXPECT_FLOAT_EQ(drav::pane::output_area_height(200, 8), 102.0f);
  EXPECT_FLOAT_EQ(drav::pane::output_area_height(50, 14), 0.0f);
}

TEST(PaneDraw, BackgroundPillTextsAndBorder) {
  drav::agent::AgentSession s;
  s.turn_running = true;
  EXPECT_EQ(drav::pane::background_pill_text(s), "⚡ Working in background — agent");
  s.conversation_title = "";
  EXPECT_EQ(drav::pane::background_pill_text(s), "⚡ Working in background — agent");
  s.turn_running = false;
  s.conversation_title = "Fix the tests";
  EXPECT_EQ(drav::pane::background_pill_text(s), "✓ Finished — Fix the tests · click to open");
  const drav::ui::Rgba border = drav::pane::pill_border_color(drav::ui::rgb(129, 147, 255));
  EXPECT_EQ(border.a, 140);
  EXPECT_NEAR(border.r, 129, 1);
  EXPECT_NEAR(border.b, 255, 1);
}

TEST(PaneDraw, PillClickShowsTheConversationNextFrame) {
  PaneRig r;
  r.focused = true;
  drav::agent::AgentSession s;
  s.shows_terminal = true;
  s.turn_running = true;
  r.pane.agent = std::move(s);
  r.frames(3);
  EXPECT_EQ(r.h.repaint_deadline(), std::optional(std::chrono::milliseconds(300)));
  EXPECT_NE(r.pane.prompt_rect, r.pane.rect);  // the terminal view's prompt
  r.click(40, 500 - 26 + 8);
  EXPECT_FALSE(r.pane.agent->shows_terminal);
  r.frames(1);
  EXPECT_EQ(r.pane.prompt_rect, r.pane.rect);  // the agent view takes the whole pane
}

TEST(PaneDraw, QueuedCommandRunsExactlyOnce) {
  PaneRig r;
  r.pane.queued_command = "echo queued";
  r.frames(3);
  ASSERT_EQ(r.pane.blocks.size(), 1u);
  EXPECT_EQ(r.pane.blocks[0].command, "echo queued");
  EXPECT_FALSE(r.pane.queued_command.has_value());
  ASSERT_TRUE(drav::pane::fixture::poll_until_idle(r.pane, r.ui));
  r.frames(2);
  EXPECT_EQ(r.pane.blocks.size(), 1u);
}

TEST(PaneDraw, MeltEndsTheBlockAndStartsTheAgent) {
  PaneRig r;
  drav::shell::CommandBlock b = drav::shell::block_new(5, "ssh box", r.pane.cwd.string());
  r.pane.blocks.push_back(b);
  drav::pane::InteractiveSession is("ssh");
  is.id = 5;
  r.pane.interactive = std::move(is);
  drav::pane::set_interactive_view([](Pane&, const drav::ui::Rect&, bool, std::span<const drav::pane::InputEvent>) {
    drav::pane::InteractiveViewResult out;
    out.melt = drav::pane::MeltRequest{"me@box", {"-p", "2222"}};
    return out;
  });
  r.frames(1);
  drav::pane::set_interactive_view(nullptr);
  EXPECT_FALSE(r.pane.interactive.has_value());
  ASSERT_TRUE(r.pane.agent.has_value());
  EXPECT_EQ(r.pane.blocks[0].exit_code, std::optional<std::int32_t>(0));
  const std::string& out = r.pane.blocks[0].output;
  ASSERT_GE(out.size(), std::string(drav::pane::kMeltedNote).size());
  EXPECT_EQ(out.substr(out.size() - std::string(drav::pane::kMeltedNote).size()), drav::pane::kMeltedNote);
}

// A full-screen program started while the conversation is shown fills the body under the
// conversation's header; what it asks of the pane reaches the pane's own requests.
TEST(PaneDraw, AProgramInTheAgentPaneKeepsTheHeader) {
  PaneRig r;
  r.focused = true;
  r.pane.agent.emplace();
  r.pane.agent->sign_in_card = true;  // the program comes first
  r.pane.interactive.emplace("vim");
  std::vector<drav::ui::Rect> drawn;
  drav::pane::set_interactive_view([&](Pane&, const drav::ui::Rect& rect, bool, std::span<const drav::pane::InputEvent>) {
    drawn.push_back(rect);
    drav::pane::InteractiveViewResult out;
    out.open_explorer = true;
    out.view_changes = true;
    return out;
  });
  r.frames(2);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].min.x, 0.0f);
  EXPECT_EQ(drawn[0].min.y, 36.0f);  // one point under the 35-point header
  EXPECT_EQ(drawn[0].max.x, 700.0f);
  EXPECT_EQ(drawn[0].max.y, 500.0f);
  EXPECT_TRUE(r.pane.explorer_request);
  EXPECT_TRUE(r.pane.code_review_request);
  EXPECT_FALSE(r.pane.agent->explorer_requested);
  EXPECT_FALSE(r.pane.agent->code_review_requested);
  // The gate's button under the program takes no click.
  r.click(350, 36 + (500 - 36) / 2.0f + 8);
  EXPECT_FALSE(r.pane.agent->sign_in_request);
  // The header's way back still works: the program then has the whole pane.
  r.click(20, 17.5f);
  drav::pane::set_interactive_view(nullptr);
  EXPECT_FALSE(r.pane.agent.has_value());
  ASSERT_TRUE(r.pane.interactive.has_value());
  EXPECT_EQ(drawn.back().min.y, 0.0f);
}

// A saved conversation holding every kind of item opens in a pane; leaving it by the header's
// escape button saves it, and the file reads back with the items the pane showed.
TEST(PaneDraw, EveryKindOfItemOpensAndSavesOnLeaving) {
  PaneRig r;
  r.focused = true;
  drav::settings::set_current_account_key(std::string("0123456789abcdef"));
  const std::filesystem::path file = r.home.root() / "every_item.json";
  std::filesystem::copy_file(std::string(drav::test::source_dir()) + "/tests/fixtures/store/every_item.json", file);
  auto opened = drav::agent::restore_conversation(file, r.home.root(), r.pane.id);
  ASSERT_TRUE(opened);
  r.pane.agent = std::move(*opened);
  const std::vector<drav::agent::ChatItem> shown = r.pane.agent->items;
  std::set<std::size_t> kinds;
  for (const auto& i : shown) kinds.insert(i.kind());
  EXPECT_EQ(kinds.size(), 14u);
  r.frames(3);
  ASSERT_TRUE(r.pane.agent.has_value());
  r.click(20, 17.5f);  // idle: the pane goes back to its terminal
  EXPECT_FALSE(r.pane.agent.has_value());
  drav::agent::flush_checkpoints(std::chrono::seconds(5));
  const auto back = drav::agent::load_conversation_file(file);
  drav::settings::set_current_account_key(std::nullopt);
  ASSERT_TRUE(back);
  EXPECT_NE(back->updated_at, 1700000100u) << "the file was written again on leaving";
  EXPECT_EQ(back->items, shown);
}

TEST(PaneDraw, ClickOnAnUnfocusedPaneFocusesItInEveryView) {
  for (int view = 0; view < 3; ++view) {
    for (bool focused : {false, true}) {
      PaneRig r;
      r.focused = focused;
      if (view == 1) r.pane.interactive.emplace("vim");
      if (view == 2) r.pane.agent.emplace();
      r.frames(2);
      EXPECT_EQ(r.click(300, 100), !focused) << "view " << view << " focused " << focused;
      if (view == 0 && !focused) {
        EXPECT_TRUE(r.pane.focus_prompt_request);
      }
    }
  }
}

TEST(PaneDraw, CtrlUpAttachesTheLastOutputInsteadOfHistory) {
  PaneRig r;
  r.focused = true;
  drav::shell::CommandBlock b = drav::shell::block_new(0, "make", r.pane.cwd.string());
  drav::shell::block_append_output(b, "error: missing\n");
  drav::shell::block_finish(b, 2);
  r.pane.blocks.push_back(b);
  r.pane.focus_prompt_request = true;
  r.frames(3);
  r.h.chord(ImGuiMod_Ctrl | ImGuiKey_UpArrow);
  r.frames(3);
  EXPECT_NE(r.pane.prompt_text.find("error: missing"), std::string::npos);
  EXPECT_FALSE(r.pane.history.open);
  r.h.chord(ImGuiMod_Shift | ImGuiKey_UpArrow);
  r.frames(3);
  EXPECT_TRUE(r.pane.history.open);
}

TEST(PaneDraw, ZeroStateRowOpensThePicker) {
  PaneRig r;
  r.focused = true;
  r.frames(2);
  // Second help row ("reopen a past conversation") of the panel at the foot of the output area.
  const float out_h = drav::pane::output_area_height(500, 14);
  const float y = out_h - 187.2f - 1.0f + 1.0f + 19.0f + 24.0f + 4.05f + 21.3f + 10.65f;
  r.click(30, y);
  EXPECT_TRUE(r.pane.conversation_picker_request);
  EXPECT_TRUE(r.pane.picker_query.empty());
  EXPECT_EQ(r.pane.picker_selected, 0u);
}


drav::shell::CommandBlock long_block(std::uint64_t id, int lines) {
  drav::shell::CommandBlock b = drav::shell::block_new(id, "seq 1 " + std::to_string(lines), "/tmp");
  std::string out;
  for (int i = 1; i <= lines; ++i) out += std::to_string(i) + "\n";
  drav::shell::block_append_output(b, out);
  drav::shell::block_finish(b, 0);
  return b;
}

ImGuiWindow* output_area() { return drav::test::child_window("##panes", "output"); }

// (s - 2) x 16 / 13 for the font size 14 of these panes.
constexpr float kOutputLine = 12.0f * 16.0f / 13.0f;

TEST(PaneDraw, OutputFollowsNewBlocksAndStopsAfterAScrollUp) {
  PaneRig r;
  r.focused = true;
  r.pane.blocks.push_back(long_block(1, 300));
  r.frames(4);
  ImGuiWindow* area = output_area();
  ASSERT_NE(area, nullptr);
  ASSERT_GT(area->ScrollMax.y, 1000.0f);
  EXPECT_FLOAT_EQ(area->Scroll.y, area->ScrollMax.y);
  // One notch up: three lines of the output font, and new output leaves the view alone.
  const float bottom = area->Scroll.y;
  r.h.move_mouse(300, 200);
  r.h.wheel(1.0f);
  r.frames(3);
  EXPECT_NEAR(area->Scroll.y, bottom - 3 * kOutputLine, 1.0f);  // the toolkit scrolls by whole pixels
  drav::shell::block_append_output(r.pane.blocks[0], "more\nmore\n");
  r.frames(3);
  EXPECT_NEAR(area->Scroll.y, bottom - 3 * kOutputLine, 1.0f);
  // A newly submitted command's block comes into view at the bottom.
  r.pane.blocks.push_back(long_block(2, 40));
  r.frames(3);
  EXPECT_GT(area->ScrollMax.y, bottom + 40 * kOutputLine);
  EXPECT_FLOAT_EQ(area->Scroll.y, area->ScrollMax.y);
}

// The space above a short list is sized from the list's height in the frame before, so a
// list that grew asks for one more frame (else it sits at its old place until the next
// input), and a list that holds still asks for none.
TEST(PaneDraw, AListThatChangedHeightIsDrawnAgainAndAStillOneIsNot) {
  PaneRig r;
  r.focused = true;
  r.pane.blocks.push_back(long_block(1, 3));
  r.frames(6);
  r.ui.repaints = 0;
  r.frames(2);
  EXPECT_EQ(r.ui.repaints, 0) << "a list that holds still";
  // The card selected grows its row of details, nowhere near filling the area: nothing scrolls.
  r.pane.selected_block = 1;
  r.frames(1);
  EXPECT_GE(r.ui.repaints, 1) << "the taller list is drawn again";
  r.frames(4);
  r.ui.repaints = 0;
  r.frames(2);
  EXPECT_EQ(r.ui.repaints, 0);
}

TEST(PaneDraw, ShiftPageKeysScrollAPageAndShiftHomeEndReachTheEnds) {
  PaneRig r;
  r.focused = true;
  r.pane.focus_prompt_request = true;
  r.pane.prompt_text = "git st";
  r.pane.blocks.push_back(long_block(1, 300));
  r.frames(4);
  ImGuiWindow* area = output_area();
  ASSERT_NE(area, nullptr);
  ASSERT_TRUE(r.pane.prompt_has_focus);
  const float bottom = area->ScrollMax.y;
  const float page = drav::pane::output_area_height(500, 14);
  r.h.chord(ImGuiMod_Shift | ImGuiKey_PageUp);
  r.frames(3);
  EXPECT_NEAR(area->Scroll.y, bottom - page, 1.0f);
  r.h.chord(ImGuiMod_Shift | ImGuiKey_Home);
  r.frames(3);
  EXPECT_FLOAT_EQ(area->Scroll.y, 0.0f);
  r.h.chord(ImGuiMod_Shift | ImGuiKey_PageDown);
  r.frames(3);
  EXPECT_NEAR(area->Scroll.y, page, 1.0f);
  r.h.chord(ImGuiMod_Shift | ImGuiKey_End);
  r.frames(3);
  EXPECT_FLOAT_EQ(area->Scroll.y, bottom);
  // The prompt kept its text, its caret and the keyboard: typing goes on at the end.
  r.h.type_text("atus");
  r.frames(2);
  EXPECT_EQ(r.pane.prompt_text, "git status");
}

TEST(PaneDraw, ScrollKeysFromTheWindowsInputCarryTheirOwnModifiers) {
  PaneRig r;
  r.focused = true;
  r.env.keys_from_input = true;
  r.pane.blocks.push_back(long_block(1, 300));
  r.frames(4);
  ImGuiWindow* area = output_area();
  ASSERT_NE(area, nullptr);
  const float bottom = area->Scroll.y;
  const float page = drav::pane::output_area_height(500, 14);
  // The toolkit never saw Shift (it had been let go when the key reached it).
  const std::vector<drav::pane::InputEvent> keys = {
      drav::pane::InputEvent::press(drav::pane::Key::PageUp, drav::pane::KeyMods{false, true, false})};
  r.env.input = keys;
  r.frames(1);
  r.env.input = {};
  r.frames(2);
  EXPECT_NEAR(area->Scroll.y, bottom - page, 1.0f);
  // Without Shift the key is not the list's.
  const std::vector<drav::pane::InputEvent> plain = {drav::pane::InputEvent::press(drav::pane::Key::Home)};
  r.env.input = plain;
  r.frames(1);
  r.env.input = {};
  r.frames(2);
  EXPECT_NEAR(area->Scroll.y, bottom - page, 1.0f);
}

TEST(PaneDraw, AChordBoundToAScrollKeyKeepsIt) {
  PaneRig r;
  r.focused = true;
  r.env.chord_bound = [](drav::pane::Key k, drav::pane::KeyMods m) { return k == drav::pane::Key::PageUp && m.shift; };
  r.pane.blocks.push_back(long_block(1, 300));
  r.frames(4);
  ImGuiWindow* area = output_area();
  ASSERT_NE(area, nullptr);
  const float bottom = area->Scroll.y;
  r.h.chord(ImGuiMod_Shift | ImGuiKey_PageUp);
  r.frames(3);
  EXPECT_FLOAT_EQ(area->Scroll.y, bottom);
}

TEST(PaneDraw, TypingAfterAClickOnABlockOrTheScrollBarGoesToThePrompt) {
  for (float x : {300.0f, 700.0f - 4.0f}) {  // a block's card, the scroll bar
    PaneRig r;
    r.focused = true;
    r.pane.focus_prompt_request = true;
    r.pane.blocks.push_back(long_block(1, 300));
    r.frames(4);
    ASSERT_TRUE(r.pane.prompt_has_focus);
    r.click(x, 200);
    r.h.type_text("ls");
    r.frames(3);
    EXPECT_EQ(r.pane.prompt_text, "ls") << x;
  }
}

TEST(PaneDraw, FocusMarkIsDrawnOverThePromptAreaFill) {
  PaneRig r;
  r.focused = true;
  r.frames(2);
  const float top = drav::pane::output_area_height(500, 14);
  const ImDrawList* dl = ImGui::FindWindowByName("##panes")->DrawList;
  int fill = -1, mark = -1;
  for (int i = 0; i < dl->VtxBuffer.Size; ++i) {
    const ImVec2 p = dl->VtxBuffer[i].pos;
    if (fill < 0 && p.x == 0.0f && p.y == top && dl->VtxBuffer[i].col == drav::ui::border_color().packed()) fill = i;
    if (p.x > 687.0f && p.y > top - 2.0f && p.y < top + 12.0f && dl->VtxBuffer[i].col == drav::ui::accent_color().packed())
      mark = i;
  }
  ASSERT_GE(fill, 0);
  ASSERT_GE(mark, 0);
  EXPECT_GT(mark, fill);
}

TEST(PaneDraw, EscapeInAnAgentPaneDropsToTheTerminal) {
  PaneRig r;
  r.focused = true;
  r.pane.agent.emplace();
  r.frames(2);
  ASSERT_EQ(r.pane.prompt_rect, r.pane.rect);
  r.h.chord(ImGuiKey_Escape);
  r.frames(3);
  EXPECT_FALSE(r.pane.agent.has_value());
  EXPECT_NE(r.pane.prompt_rect, r.pane.rect);  // the terminal view's prompt box
  EXPECT_TRUE(r.pane.prompt_has_focus);
  // With a turn running, Escape keeps the agent view and the turn goes on.
  PaneRig busy;
  busy.focused = true;
  busy.pane.agent.emplace();
  busy.pane.agent->turn_running = true;
  busy.frames(2);
  busy.h.chord(ImGuiKey_Escape);
  busy.frames(2);
  ASSERT_TRUE(busy.pane.agent.has_value());
  EXPECT_FALSE(busy.pane.agent->shows_terminal);
  EXPECT_TRUE(busy.pane.agent->turn_running);
  EXPECT_EQ(busy.pane.prompt_rect, busy.pane.rect);
  // An unfocused agent pane leaves Escape alone.
  PaneRig other;
  other.pane.agent.emplace();
  other.frames(2);
  other.h.chord(ImGuiKey_Escape);
  other.frames(2);
  EXPECT_TRUE(other.pane.agent.has_value());
}

TEST(PaneDraw, FirstConsoleIsSizedFromThePanesOwnWidth) {
  PaneRig r;
  r.rect = drav::ui::Rect{{0, 0}, {465, 500}};
  r.pane.output_width = 800;  // what a pane starts with before anything measured it
  r.pane.queued_command = "stty size";
  r.frames(1);
  ASSERT_TRUE(drav::pane::fixture::poll_until_idle(r.pane, r.ui));
  // floor((465 - 24) / 9) = 49 columns, 50 rows.
  EXPECT_EQ(r.pane.blocks.at(0).output, "50 49\r\n");
}

}  // namespace
