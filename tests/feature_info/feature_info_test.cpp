// Feature cards: the dwell before a card shows, where it goes, and the texts of the table.
#include "feature_info/feature_info.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "drav/ui/temp_memory.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::feature_info;
using drav::ui::Rect;
using drav::ui::Vec2;

// The card areas shown in the last frame.
int cards_shown(ImGuiContext* ctx) {
  // Dear ImGui keeps a window in the context's list after it is no longer drawn, so the Active
  // test is what limits the count to the last frame.
  int n = 0;
  for (ImGuiWindow* w : ctx->Windows)
    if (w->Active && std::string_view(w->Name).starts_with("##area_feature_info_card")) ++n;
  return n;
}

// Gives the first match in the context's window order, or null when no card is up. The context
// owns the window, so the pointer is of use only while the harness lives.
ImGuiWindow* shown_card(ImGuiContext* ctx) {
  for (ImGuiWindow* w : ctx->Windows)
    if (w->Active && std::string_view(w->Name).starts_with("##area_feature_info_card")) return w;
  return nullptr;
}

// A control at `r` that reports the pointer over it, with the card of `key`.
struct Control {
  Rect r;
  std::string key;
  // Identifies the control's dwell from frame to frame, so two controls drawn together need
  // different numbers.
  std::uint32_t id;
  void draw() const {
    // The false turns off clipping to the current window, so the rectangle alone decides whether
    // the pointer is over the control.
    const bool hovered = ImGui::IsMouseHoveringRect(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y), false);
    // Called with hovered false as well: the frames after the pointer leaves are what takes the
    // card down and drops the stored dwell.
    feature_info_hover(id, r, hovered, key);
  }
};

// With 0.01 s per frame, frame counts read as hundredths of a second: the first hovered frame is
// time 0, so n frames reach (n - 1) / 100 s.
drav::test::HarnessOptions hundredth_frames() {
  drav::test::HarnessOptions o;
  o.frame_seconds = 0.01f;
  return o;
}

TEST(FeatureInfoHover, CardComesAfterTheDwellWithoutFurtherInput) {
  drav::test::UiHarness h(hundredth_frames());
  const Control c{{{600, 500}, {620, 520}}, "agent.attach", 0x1234};
  h.move_mouse(610, 510);
  // The first hovered frame starts the dwell; 44 frames later 0.44 s have passed.
  h.run(45, [&] { c.draw(); });
  EXPECT_EQ(cards_shown(h.context()), 0);
  // While it waits, each frame asks for one repaint 60 ms ahead rather than a stream of frames.
  ASSERT_TRUE(h.repaint_deadline().has_value());
  EXPECT_EQ(*h.repaint_deadline(), std::chrono::milliseconds(60));
  // The 47th hovered frame is at 0.46 s. Together with the count of 0 at 0.44 s this pins the end
  // of the dwell between those two times.
  h.run(2, [&] { c.draw(); });
  EXPECT_EQ(cards_shown(h.context()), 1);
  // Once shown the card asks for no more frames of its own.
  EXPECT_FALSE(h.repaint_deadline().has_value());
}

TEST(FeatureInfoHover, LeavingForgetsTheDwellAndComingBackRestartsIt) {
  drav::test::UiHarness h(hundredth_frames());
  const Control c{{{600, 500}, {620, 520}}, "agent.send", 0x77};
  h.move_mouse(610, 510);
  h.run(60, [&] { c.draw(); });
  ASSERT_EQ(cards_shown(h.context()), 1);
  // Taken while the card is up, so the later check is relative: one entry fewer means this
  // control's entry is gone, whatever else the store holds.
  const std::size_t held = drav::ui::temp_entry_count(h.context());
  h.move_mouse(100, 100);
  h.run(2, [&] { c.draw(); });
  EXPECT_EQ(cards_shown(h.context()), 0);
  EXPECT_EQ(drav::ui::temp_entry_count(h.context()), held - 1);
  h.move_mouse(610, 510);
  // 30 frames reach 0.29 s after coming back. Had the first dwell survived, its time would count
  // from the old start and the card would show at once.
  h.run(30, [&] { c.draw(); });
  EXPECT_EQ(cards_shown(h.context()), 0);
  h.run(20, [&] { c.draw(); });
  EXPECT_EQ(cards_shown(h.context()), 1);
}

TEST(FeatureInfoHover, EachControlDwellsOnItsOwn) {
  drav::test::UiHarness h(hundredth_frames());
  const Control a{{{100, 500}, {120, 520}}, "agent.attach", 1};
  const Control b{{{300, 500}, {320, 520}}, "agent.model", 2};
  h.move_mouse(110, 510);
  h.run(40, [&] { a.draw(); b.draw(); });
  // Moving to the next control after 0.4 s starts a fresh dwell there.
  h.move_mouse(310, 510);
  // 20 frames give the second control 0.19 s. A timer shared by both would stand near 0.6 s here
  // and show a card.
  h.run(20, [&] { a.draw(); b.draw(); });
  EXPECT_EQ(cards_shown(h.context()), 0);
  // Now at 0.49 s on the second control; a count of one also shows that the first control's card
  // is not up.
  h.run(30, [&] { a.draw(); b.draw(); });
  EXPECT_EQ(cards_shown(h.context()), 1);
}

TEST(FeatureInfoHover, KeyWithoutACardShowsNothing) {
  drav::test::UiHarness h(hundredth_frames());
  // An unknown key, a capital letter, a trailing space and an empty key: the lookup has to match
  // the exact spelling.
  for (const char* key : {"agent.tasks_chip", "Agent.attach", "agent.attach ", ""}) {
    const Control c{{{600, 500}, {620, 520}}, key, 0x99};
    h.move_mouse(610, 510);
    // 80 frames reach 0.79 s, far past the dwell, so the count of 0 comes from the key and not
    // from waiting too briefly.
    h.run(80, [&] { c.draw(); });
    EXPECT_EQ(cards_shown(h.context()), 0) << key;
    // The next key uses the same id, so the pointer leaves for two frames to clear any dwell
    // first.
    h.move_mouse(10, 10);
    h.run(2, [&] { c.draw(); });
  }
}

TEST(FeatureInfoHover, CardSitsAboveTheControlWithItsFrame) {
  drav::test::UiHarness h(hundredth_frames());
  const Control c{{{600, 500}, {620, 520}}, "agent.handsoff_hint", 5};
  h.move_mouse(610, 510);
  h.run(60, [&] { c.draw(); });
  ImGuiWindow* w = shown_card(h.context());
  ASSERT_NE(w, nullptr);
  // The window takes no input: a card never steals the pointer from the control below it.
  EXPECT_TRUE(w->Flags & ImGuiWindowFlags_NoInputs);
  // The frame is the first rounded rectangle filled with the card colour (dark: 17,17,17).
  const ImU32 fill = IM_COL32(17, 17, 17, 255);
  const ImDrawList* dl = w->DrawList;
  bool seen = false;
  float bottom = 0, left = 0, right = 0, top = 0;
  // Takes one vertex of the fill colour as the starting point. Without it the minimum for left and
  // top would stay at the initial 0 and the size would come out too large.
  for (int i = 0; i + 2 < dl->VtxBuffer.Size && !seen; ++i)
    if (dl->VtxBuffer[i].col == fill) {
      seen = true;
      left = right = dl->VtxBuffer[i].pos.x;
      top = bottom = dl->VtxBuffer[i].pos.y;
    }
  ASSERT_TRUE(seen);
  // Widens the box over each vertex of exactly this colour. Anti-aliased edges carry the colour
  // with alpha 0 and do not match, so the box may be a fraction smaller than the card; the
  // tolerance of 1 covers that.
  for (int i = 0; i < dl->VtxBuffer.Size; ++i)
    if (dl->VtxBuffer[i].col == fill) {
      left = std::min(left, dl->VtxBuffer[i].pos.x);
      right = std::max(right, dl->VtxBuffer[i].pos.x);
      top = std::min(top, dl->VtxBuffer[i].pos.y);
      bottom = std::max(bottom, dl->VtxBuffer[i].pos.y);
    }
  // 272 of content plus 14 on each side, centred on the control, bottom 8 above it.
  EXPECT_NEAR(right - left, 300, 1.0f);
  EXPECT_NEAR((left + right) / 2, 610, 1.0f);
  // y grows downwards, so a bottom at 500 - 8 = 492 lies above the control's top.
  EXPECT_NEAR(bottom, 500 - 8, 1.0f);
  // Title, body, note and the row of three key chips make it taller than four text lines.
  EXPECT_GT(bottom - top, 80);
}

TEST(FeatureInfoCard, Placement) {
  const Rect screen{{0, 0}, {1280, 800}};
  // Half the width, 150, recurs in the expected x values: a card centred on 610 starts at 460.
  // Above a control whose top is at 500 it starts at 500 - 8 - 100 = 392.
  const Vec2 size{300, 100};
  struct Case {
    Rect anchor;
    Rect s;
    Vec2 want;  // top-left corner
  };
  // The centre is held 158 inside the screen, half the width plus 8: a control centred on 10 gives
  // 158 and a left edge of 8. On the 300 wide screen the range would run from 158 to 142, so the
  // midpoint 150 is taken and the card starts at 0. A control top at 118 puts the card at 118 - 8
  // - 100 = 10, which still fits; a top at 100 does not, and the card goes to 117 + 8 = 125.
  const std::vector<Case> cases = {
      // Centred above, bottom 8 above the control.
      {{{600, 500}, {620, 520}}, screen, {460, 392}},
      // Near the left and right edges the centre stays 158 inside.
      {{{0, 500}, {20, 520}}, screen, {158 - 150, 392}},
      {{{1270, 500}, {1280, 520}}, screen, {1280 - 158 - 150, 392}},
      // Too close to the top for 110 + 8 above: below instead, top 8 under the control.
      {{{600, 100}, {620, 117}}, screen, {460, 125}},
      // Exactly 118 below the top still fits above.
      {{{600, 118}, {620, 130}}, screen, {460, 10}},
      // A screen narrower than 316: the range is empty, its midpoint is used.
      {{{10, 500}, {30, 520}}, Rect{{0, 0}, {300, 800}}, {150 - 150, 392}},
      // Screens that do not start at 0: the clamp and the room above count from their edges.
      {{{600, 500}, {620, 520}}, Rect{{500, 400}, {1500, 900}}, {658 - 150, 528}},
      {{{600, 600}, {620, 620}}, Rect{{500, 400}, {1500, 900}}, {658 - 150, 492}},
  };
  // In the last two rows the centre 610 moves to 500 + 158 = 658. The room above is 500 - 400 =
  // 100 in the first of them, under 118, so the card goes below at 520 + 8 = 528; in the second it
  // is 200, so it stays above.
  for (const Case& c : cases) {
    // Screen first, then control: both are rectangles, so swapping them would still compile.
    const Vec2 at = feature_info_card_origin(c.s, c.anchor, size);
    EXPECT_FLOAT_EQ(at.x, c.want.x) << c.anchor.min.x << "," << c.anchor.min.y;
    EXPECT_FLOAT_EQ(at.y, c.want.y) << c.anchor.min.x << "," << c.anchor.min.y;
  }
}

TEST(FeatureInfoTable, TitlesAndKeysOfEveryRow) {
  struct Row {
    const char* key;
    const char* title;
    // Order counts, as vectors compare element by element; a row without a shortcut expects an
    // empty list.
    std::vector<std::string> keys;
  };
  // In table order, since the loop below pairs rows by index: a row added to the table has to be
  // added at the same place here.
  const std::vector<Row> want = {
      {"titlebar.sidebar", "Sidebar", {"ctrl", "shift", "B"}},
      {"titlebar.tools", "Tools panel", {"ctrl", "shift", "\\"}},
      {"titlebar.agent_runs", "Agent runs", {"ctrl", "shift", "M"}},
      {"titlebar.jobs", "Cloud Jobs", {}},
      {"titlebar.search", "Search", {"ctrl", "shift", "P"}},
      {"titlebar.new_session", "New session", {"ctrl", "shift", "T"}},
      {"titlebar.inbox", "Notifications", {}},
      {"titlebar.account", "Account", {}},
      {"titlebar.update", "Update Drav", {}},
      {"tools.conversations", "Conversations", {}},
      {"tools.explorer", "Project explorer", {}},
      {"tools.search", "Global search", {"ctrl", "shift", "F"}},
      {"tools.drive", "Drive", {}},
      {"tools.memory", "Memory", {}},
      {"tools.preview", "Preview", {}},
      {"tools.close", "Close panel", {"ctrl", "shift", "\\"}},
      {"agent.model", "Model", {}},
      {"agent.context_gauge", "Context", {}},
      {"agent.autonomy", "Autonomous mode", {}},
      {"agent.footer_stop", "Stop", {"ctrl", "C"}},
      {"agent.footer_background", "Hide while it works", {"ctrl", "shift", "J"}},
      {"agent.footer_cloud_task", "Run in the cloud", {}},
      {"agent.footer_fast_forward", "Fast-forward", {"ctrl", "shift", "I"}},
      {"agent.footer_fast_forward_auto", "Fast-forward", {"ctrl", "shift", "I"}},
      {"agent.handsoff_hint", "Run the rest hands-off", {"ctrl", "shift", "I"}},
      {"agent.plan_mode", "Plan mode", {}},
      {"agent.memory_chip", "Project memory", {}},
      {"agent.preview_chip", "Preview", {}},
      {"agent.voice", "Voice input", {}},
      {"agent.attach", "Attach images", {}},
      {"agent.send", "Send", {"\xE2\x86\xB5"}},
      {"agent.cwd_chip", "Working directory", {}},
      {"agent.branch_chip", "Git branch", {}},
      {"belt.compose", "Compose", {"ctrl", "G"}},
      {"belt.voice", "Voice", {}},
      {"belt.explorer", "File explorer", {}},
      {"belt.changes", "View changes", {"ctrl", "shift", "="}},
      {"review.refresh", "Refresh", {}},
      {"review.open_file", "Open file", {}},
      {"review.discard_file", "Discard changes", {}},
      {"review.editor_back", "Back to Code review", {}},
      {"review.editor_completion", "Code completion", {"Tab"}},
      {"agent.review_changes", "Review changes", {"ctrl", "shift", "="}},
      {"chips.node", "Node.js", {}},
      {"chips.python", "Python", {}},
      {"chips.rust", "Rust", {}},
      {"chips.go", "Go", {}},
      {"chips.git", "Git", {}},
      {"chips.dir", "Directory", {}},
  };
  const auto table = feature_info_table();
  // Has to stop the test: the loop indexes the table up to want.size(), and a shorter table would
  // be read past its end.
  ASSERT_EQ(table.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(table[i].key, want[i].key);
    EXPECT_EQ(table[i].title, want[i].title) << want[i].key;
    EXPECT_EQ(std::vector<std::string>(table[i].keys.begin(), table[i].keys.end()), want[i].keys) << want[i].key;
    // Checks the lookup as well as the table: each listed key has to lead to a row with the
    // expected title.
    const FeatureInfo* found = find_feature_info(want[i].key);
    ASSERT_NE(found, nullptr) << want[i].key;
    EXPECT_EQ(found->title, want[i].title);
  }
}

TEST(FeatureInfoTable, EveryRowExplainsItself) {
  std::set<std::string_view> keys;
  for (const FeatureInfo& row : feature_info_table()) {
    // insert reports false in second for a key already present. A lookup returns a single row, so
    // a repeated key would leave one row out of reach.
    EXPECT_TRUE(keys.insert(row.key).second) << "twice: " << row.key;
    EXPECT_FALSE(row.body.empty()) << row.key;
    // The trailing space makes the opening a whole word; an empty note fails as well.
    const bool great = row.note.starts_with("Great for ") || row.note.starts_with("Great to ") ||
                       row.note.starts_with("Great when ") || row.note.starts_with("Great after ");
    EXPECT_TRUE(great) << row.key << ": " << row.note;
  }
}

TEST(FeatureInfoTable, TextsGivenInFull) {
  struct Row {
    const char* key;
    const char* body;
    const char* note;
  };
  // A chosen subset, compared in full, including dashes, arrows and spaces. Adjacent literals join
  // with nothing between them, so a text broken over two lines keeps its space before the closing
  // quote.
  const std::vector<Row> rows = {
      {"titlebar.inbox", "Collects agent updates from every tab — finished tasks and approvals waiting on you.",
       "Great for running agents in the background without watching them."},
      {"titlebar.update",
       "A newer version of Drav is out. Downloads it, checks it, installs it and restarts — your sessions and "
       "history are kept.",
       "Great to do now: it takes a few seconds, and updates arrive with fixes you've been waiting on."},
      {"belt.compose", "A pop-out box for writing multi-line text, then pasting it into the running tool at once.",
       "Great for long prompts to command-line agents."},
      {"belt.voice",
       "Dictate text into the running session instead of typing. Audio goes to Drav's speech-to-text (Groq) unless "
       "$DRAV_VOICE_CMD transcribes it locally; metered in audio seconds.",
       "Great for hands-free input."},
      {"belt.explorer", "Opens the project file tree — drag a file in to paste its path into the session.",
       "Great for pointing a CLI tool at exact files."},
      {"belt.changes", "Opens the code review panel with everything modified in this repo.",
       "Great for checking what a coding agent just did."},
      {"agent.handsoff_hint",
       "Tired of approving each step? ▶▶ finishes THIS turn without asking; A⁺ (the toggle by the input) approves "
       "every step of every turn until you turn it off.",
       "Great for a build you trust — let the agent write all the files and run the commands in one go."},
      {"agent.review_changes", "Opens the code review panel on the files this turn edited.",
       "Great for reading a diff before you keep going."},
      {"agent.attach", "Adds up to 10 images to your next message — the agent can see and describe them.",
       "Great for screenshots of errors, designs, or diagrams."},
      {"agent.send", "Sends your prompt to the agent.", "Great when you prefer the mouse — ↵ does the same."},
      {"agent.plan_mode",
       "The agent can read, search and browse, but every change is refused until you approve a plan. Click to "
       "turn it off.",
       "Great for 'work out how first' — and this chip is the way back out if you change your mind."},
      {"agent.preview_chip",
       "Opens the preview panel: a screenshot of the local server this conversation started, or of a local page "
       "its browser tool opened, and Open in browser for the live site. Outside sites never appear here.",
       "Great for checking a dev server or UI the agent built."},
      {"tools.close", "Hides the tools panel; your terminal gets the full width back.",
       "Great for focusing once you've found what you needed."},
      {"review.discard_file",
       "Throws away this file's uncommitted changes — `git restore` for a tracked file, delete for an untracked "
       "one.",
       "Great for undoing one file without touching the rest."},
      {"review.editor_back", "Closes the editor and returns to the diff, reloading it so your edits show up.",
       "Great after saving a fix."},
      {"chips.git", "Your branch and change count — click the branch to switch; click ± to view the diff.",
       "Great for branch hygiene without typing git commands."},
  };
  // Found by key, so the order of these rows is free, unlike in the test of titles.
  for (const Row& r : rows) {
    const FeatureInfo* row = find_feature_info(r.key);
    // A missing row ends the test, since the pointer is dereferenced next; a differing text only
    // fails its own check, and the loop goes on to the other rows.
    ASSERT_NE(row, nullptr) << r.key;
    EXPECT_EQ(row->body, r.body) << r.key;
    EXPECT_EQ(row->note, r.note) << r.key;
  }
}

}  // namespace
