#include "block_view/block_list.h"
#include "pane/block_card_actions.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "block_view/select/selection.h"
#include "drav/ui/fonts.h"
#include "drav/ui/widgets.h"
#include "pane/pane.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::block_view {
namespace {

namespace fs = std::filesystem;

shell::CommandBlock finished(std::uint64_t id, std::string command, std::string output, std::int32_t code = 0,
                             std::string cwd = "/tmp") {
  auto b = shell::block_new(id, std::move(command), std::move(cwd));
  shell::block_append_output(b, output);
  shell::block_finish(b, code);
  return b;
}

// Draws the list the way the pane does, then hands the frame's rows and event to the selection.
struct ListDriver {
  explicit ListDriver(pane::Pane& p) : pane(p) {}
  pane::Pane& pane;
  std::vector<LaidOutRow> rows;
  ImVec2 start{};
  float avail = 0;
  bool typing = false;

  void operator()() {
    start = ImGui::GetCursorScreenPos();
    avail = ImGui::GetContentRegionAvail().x;
    pane::draw_pane_block_list(pane, ui::rgb(129, 147, 255));
    rows = pane.selection.frame_rows;
    const ImGuiIO& io = ImGui::GetIO();
    PointerState ps;
    if (ImGui::IsMousePosValid()) ps.pos = Point{io.MousePos.x, io.MousePos.y};
    ps.dt = io.DeltaTime;
    ps.primary_down = io.MouseDown[0];
    ps.primary_pressed = ImGui::IsMouseClicked(0);
    const ImRect r = ImGui::GetCurrentWindow()->InnerClipRect;
    finish_output_selection(pane.selection, ps, Viewport{r.Min.x, r.Min.y, r.Max.x, r.Max.y}, ImGui::GetScrollY(),
                            ImGui::GetScrollMaxY());
    typing = io.WantTextInput;
  }

  const LaidOutRow& row(std::uint64_t block, std::optional<std::uint64_t> line) const {
    for (const auto& r : rows)
      if (r.block == block && r.row == line) return r;
    ADD_FAILURE() << "row not drawn: block " << block;
    static LaidOutRow none;
    return none;
  }
  // The middle of a row's first character.
  ImVec2 on_row(std::uint64_t block, std::optional<std::uint64_t> line) const {
    const auto& r = row(block, line);
    return ImVec2(r.left + 3, (r.top + r.bottom) * 0.5f);
  }
  // The centre of icon button k (0 more, 1 filter, 2 save, 3 attach) of the selected block.
  ImVec2 icon(std::uint64_t block, int k) const {
    const float body_w = avail - 2 - 28;
    const float left = start.x + 14 + body_w - (4 * 20 + 3 * 2) + k * 22;
    const float cmd_top = row(block, std::nullopt).top;
    return ImVec2(left + 10, cmd_top - 2 - 20 + 10);
  }
};

class BlockListUi : public ::testing::Test {
 protected:
  test::TempHome home;
};

TEST_F(BlockListUi, ClickSelectsSecondDeselectsAnotherMoves) {
  test::UiHarness ui;
  pane::Pane p;
  p.blocks = {finished(1, "echo one", "one\n"), finished(2, "echo two", "two\n")};
  ListDriver d(p);
  ui.run(2, std::ref(d));
  auto click = [&](std::uint64_t block) {
    const ImVec2 at = d.on_row(block, std::nullopt);
    ui.click(at.x, at.y);
    ui.run(4, std::ref(d));
  };
  click(1);
  EXPECT_EQ(p.selected_block, 1u);
  click(1);
  EXPECT_FALSE(p.selected_block);
  click(1);
  click(2);
  EXPECT_EQ(p.selected_block, 2u);
}

// Whether a vertex of that exact colour was drawn in the last frame.
bool drew_colour(test::UiHarness& ui, ui::Rgba c) {
  const ImDrawData* dd = ui.draw_data();
  for (int i = 0; i < dd->CmdListsCount; ++i)
    for (const auto& v : dd->CmdLists[i]->VtxBuffer)
      if (v.col == c.packed()) return true;
  return false;
}

// Whether a triangle the last frame draws has a corner of that exact colour: its vertices
// can stay in the buffer after its indices were dropped.
bool painted_colour(test::UiHarness& ui, ui::Rgba c) {
  const ImDrawData* dd = ui.draw_data();
  for (int i = 0; i < dd->CmdListsCount; ++i) {
    const ImDrawList* list = dd->CmdLists[i];
    for (const ImDrawCmd& cmd : list->CmdBuffer)
      for (unsigned k = 0; k < cmd.ElemCount; ++k)
        if (list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + k)])].col == c.packed()) return true;
  }
  return false;
}

TEST_F(BlockListUi, WhatTheWindowDrewBeforeACardStaysWhenTheCardSplitsItsDrawing) {
  // A mark of its own colour drawn ahead of the list; a filter bar, or a code block in an
  // answer, split the drawing inside their card.
  const ui::Rgba mark = ui::rgb(1, 2, 3);
  struct Case {
    const char* name;
    std::vector<shell::CommandBlock> blocks;
    bool filter_on_last;
  };
  const Case cases[] = {
      {"filter bar", {finished(1, "echo one", "one\n"), finished(2, "ls", "a\nb\n")}, true},
      {"answer's code block", {finished(1, "\xF0\x9F\xA4\x96 agent", "Run it:\n\n```\nmake\n```\n")}, false},
  };
  for (const Case& c : cases) {
    test::UiHarness ui;
    pane::Pane p;
    p.blocks = c.blocks;
    if (c.filter_on_last) p.block_filters.emplace(p.blocks.back().id, BlockFilter{});
    ListDriver d(p);
    ui.run(3, [&] {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + 4, at.y + 4), mark.packed());
      d();
    });
    EXPECT_TRUE(painted_colour(ui, mark)) << c.name;
  }
}

TEST_F(BlockListUi, FailedCardLooksAndSelectedFailedKeepsRedStripe) {
  test::UiHarness ui;
  pane::Pane p;
  p.blocks = {finished(1, "false", "", 1), finished(2, "true", "ok\n")};
  ListDriver d(p);
  ui.run(2, std::ref(d));
  EXPECT_TRUE(drew_colour(ui, ui::rgb(28, 16, 16)));     // failed fill (dark)
  EXPECT_TRUE(drew_colour(ui, ui::rgb(224, 108, 117)));  // red stripe
  p.selected_block = 1;
  ui.run(2, std::ref(d));
  EXPECT_FALSE(drew_colour(ui, ui::rgb(28, 16, 16)));
  EXPECT_TRUE(drew_colour(ui, ui::rgb(17, 17, 17)));     // selected fill
  EXPECT_TRUE(drew_colour(ui, ui::rgb(224, 108, 117)));  // still red, not the accent
  EXPECT_FALSE(drew_colour(ui, ui::rgb(129, 147, 255)));
}

TEST_F(BlockListUi, FilterButtonFocusesFieldAndEscapeClosesTheBar) {
  test::UiHarness ui;
  pane::Pane p;
  p.blocks = {finished(1, "ls", "error: x\nfine\nErr\n")};
  p.selected_block = 1;
  ListDriver d(p);
  ui.run(2, std::ref(d));
  const ImVec2 filter = d.icon(1, 1);
  ui.click(filter.x, filter.y);
  ui.run(5, std::ref(d));
  ASSERT_TRUE(p.block_filters.contains(1));
  EXPECT_TRUE(d.typing);
  ui.type_text("err");
  ui.run(3, std::ref(d));
  EXPECT_EQ(p.block_filters.at(1).text, "err");
  // Only the two matching lines are drawn, each under its index in the full list.
  EXPECT_NO_FATAL_FAILURE(d.row(1, 0));
  EXPECT_NO_FATAL_FAILURE(d.row(1, 2));
  for (const auto& r : d.rows) EXPECT_NE(r.row, std::optional<std::uint64_t>(1));
  ui.chord(ImGuiKey_Escape);
  ui.run(3, std::ref(d));
  EXPECT_FALSE(p.block_filters.contains(1));
}

TEST_F(BlockListUi, MenuToggleOpensTheBarWithoutFocus) {
  test::UiHarness ui;
  pane::Pane p;
  p.blocks = {finished(1, "ls", "a\nb\n")};
  ListDriver d(p);
  ui.run(2, std::ref(d));
  auto toggle_from_menu = [&] {
    const ImVec2 at = d.on_row(1, 0);
    ui.move_mouse(at.x, at.y);
    ui.mouse_button(1, true);
    ui.mouse_button(1, false);
    ui.run(4, std::ref(d));
    ImGuiContext& g = *ui.context();
    ASSERT_FALSE(g.OpenPopupStack.empty());
    ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    // Entries are 22 points high; "Toggle block filter" follows six entries and two separators.
    const float y = popup->DC.CursorStartPos.y + 6 * 22 + 2 * 6 + 11;
    ui.click(popup->DC.CursorStartPos.x + 30, y);
    ui.run(4, std::ref(d));
  };
  toggle_from_menu();
  ASSERT_TRUE(p.block_filters.contains(1));
  EXPECT_FALSE(d.typing);
  toggle_from_menu();
  EXPECT_FALSE(p.block_filters.contains(1));
}

TEST_F(BlockListUi, TripleClickSelectsAllWrappedRowsOfALine) {
  test::UiHarness ui;
  pane::Pane p;
  const std::string long_line(500, 'x');
  p.blocks = {finished(1, "cat long", "short\n" + long_line + "\n")};
  ListDriver d(p);
  ui.run(2, std::ref(d));
  const auto& r = d.row(1, 1);
  ASSERT_GT(r.bottom - r.top, 2.5f * (d.row(1, 0).bottom - d.row(1, 0).top));  // wrapped
  ui.move_mouse(r.left + 50, r.top + 3);
  for (int i = 0; i < 3; ++i) {
    ui.mouse_button(0, true);
    ui.mouse_button(0, false);
  }
  ui.run(9, std::ref(d));
  const auto range = selection_range(p.selection);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->first, (TextPosition{1, 1, 0}));
  EXPECT_EQ(range->second, (TextPosition{1, 1, 500}));
}

TEST_F(BlockListUi, CtrlClickOnALinkOpensItPlainClickDoesNot) {
  const fs::path work = home.root() / "work";
  fs::create_directories(work / "build");
  const fs::path bin = home.root() / "bin", log = home.root() / "opened.txt";
  fs::create_directories(bin);
  {
    std::ofstream s(bin / "xdg-open");
    s << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  home.set_env("PATH", bin.string() + ":/usr/bin:/bin");

  test::UiHarness ui;
  pane::Pane p;
  p.blocks = {finished(1, "make", "see ./build for output\n", 0, work.string())};
  ListDriver d(p);
  ui.run(2, std::ref(d));
  float advance = 0;
  ui.run(1, [&] {
    d();
    ui::FontScope mono(ui::monospace_font(13));
    advance = ImGui::CalcTextSize("M").x;
  });
  const auto& r = d.row(1, 0);
  const ImVec2 link(r.left + advance * 6.5f, (r.top + r.bottom) * 0.5f);  // inside "./build"
  ui.click(link.x, link.y);
  ui.run(4, std::ref(d));
  ui.move_mouse(link.x, link.y);
  ui.modifiers(ImGuiMod_Ctrl, true);
  ui.mouse_button(0, true);
  ui.mouse_button(0, false);
  ui.modifiers(ImGuiMod_Ctrl, false);
  ui.run(6, std::ref(d));
  std::string opened;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    opened = ss.str();
    if (!opened.empty()) break;
  }
  EXPECT_EQ(opened, (work / "./build").string() + "\n");
}


TEST_F(BlockListUi, LongListDrawsOnlyVisibleCardsInTheirPlaces) {
  test::UiHarness ui;
  pane::Pane p;
  for (std::uint64_t id = 0; id < 400; ++id) {
    std::string out;
    for (int i = 0; i < 12; ++i) out += "\x1b[3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\n";
    p.blocks.push_back(finished(id, "step " + std::to_string(id), out, id % 5 == 0 ? 1 : 0));
  }
  ListDriver d(p);
  float scroll = 0;
  auto frame = [&] {
    ImGui::BeginChild("output", ImVec2(800, 400));
    d();
    ImGui::SetScrollY(ImGui::GetScrollMaxY() * 0.5f);
    scroll = ImGui::GetScrollY();
    ImGui::EndChild();
  };
  ui.run(8, frame);
  ASSERT_GT(scroll, 1000.0f);
  const auto fast_rows = d.rows;
  ASSERT_FALSE(fast_rows.empty());
  EXPECT_LT(fast_rows.size(), 60u);  // a screenful, not 400 × 13 rows
  // The same frame drawn by walking every card gives every row the same place.
  p.block_list_cache->list_key.reset();
  ui.run(1, frame);
  ASSERT_EQ(d.rows.size(), fast_rows.size());
  for (std::size_t i = 0; i < fast_rows.size(); ++i) {
    EXPECT_EQ(d.rows[i].block, fast_rows[i].block);
    EXPECT_EQ(d.rows[i].row, fast_rows[i].row);
    EXPECT_FLOAT_EQ(d.rows[i].top, fast_rows[i].top);
  }
  // A card in the middle of the list still takes a click.
  const std::uint64_t target = fast_rows[fast_rows.size() / 2].block;
  const ImVec2 at = d.on_row(target, std::nullopt);
  ui.click(at.x, at.y);
  ui.run(4, frame);
  EXPECT_EQ(p.selected_block, target);
}

// A running block drawn frame by frame while its output arrives in pieces (lines split across
// appends, long lines that wrap) places its rows where a draw that measures the block afresh
// does, with or without a filter, at the bottom of the list and in its middle.
TEST_F(BlockListUi, GrowingRunningBlockPlacesRowsAsAFreshMeasure) {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += (i % 17 == 5 ? std::string(250, 'x') + " wide " : std::string("line ")) + std::to_string(i) + "\n";
  struct Case {
    const char* name;
    std::optional<BlockFilter> filter;
    float scroll;  // of the scroll range
  };
  const Case cases[] = {
      {"following the output", std::nullopt, 1.0f},
      {"scrolled to the middle", std::nullopt, 0.5f},
      {"filtered, following", BlockFilter{"line 1", false, false, false}, 1.0f},
      {"filtered by a pattern, middle", BlockFilter{"wide|line [0-9]*7", true, false, false}, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::UiHarness ui;
    pane::Pane p;
    p.blocks = {finished(1, "echo a", "a\n")};
    p.blocks.push_back(shell::block_new(2, "build", "/tmp"));
    if (c.filter) p.block_filters[2] = *c.filter;
    ListDriver d(p);
    float scroll_max = 0;
    auto frame = [&] {
      ImGui::BeginChild("output", ImVec2(800, 400));
      d();
      scroll_max = ImGui::GetScrollMaxY();
      ImGui::SetScrollY(scroll_max * c.scroll);
      ImGui::EndChild();
    };
    ui.run(2, frame);
    for (std::size_t at = 0, step = 37; at < text.size(); at += step, step = 37 + (step * 7) % 80) {
      shell::block_append_output(p.blocks.back(), std::string_view(text).substr(at, step));
      shell::block_update_lines(p.blocks.back());
      ui.run(1, frame);
    }
    ui.run(2, frame);
    const auto grown = d.rows;
    const float grown_max = scroll_max;
    ASSERT_FALSE(grown.empty());
    // The same frames with the running block's row offsets and kept lines forgotten: the
    // list is as tall, and the rows on screen where they were.
    BlockCacheEntry& entry = p.block_list_cache->entries[1];
    entry.row_tops = {};
    entry.filter_memo.reset();
    ui.run(2, frame);
    EXPECT_FLOAT_EQ(scroll_max, grown_max);
    ASSERT_EQ(d.rows.size(), grown.size());
    for (std::size_t i = 0; i < grown.size(); ++i) {
      EXPECT_EQ(d.rows[i].block, grown[i].block) << i;
      EXPECT_EQ(d.rows[i].row, grown[i].row) << i;
      EXPECT_FLOAT_EQ(d.rows[i].top, grown[i].top) << i;
    }
    if (c.scroll == 1.0f) {
      // The newest line is on screen: the last kept one, or the last of all.
      std::uint64_t last = 299;
      if (c.filter) last = 199;
      bool drawn = false;
      for (const auto& r : grown) drawn = drawn || (r.block == 2 && r.row == last);
      EXPECT_TRUE(drawn);
    }
  }
}

}  // namespace
}  // namespace drav::block_view
