// The renderer's frame in a headless toolkit: column width and centring, the banner, the
// hidden follow-up, the height cache and how many blocks a frame lays out.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "agent/ui/agent_pane.h"
#include "agent/agent_session.h"
#include "agent/ui/cards/card_parts.h"
#include "agent/ui/cards/decision_cards.h"
#include "agent/state/pane_state.h"
#include "settled_gesture.h"
#include "agent/ui/transcript/transcript.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;

struct Frame {
  float content_h = 0;
  float column_left = 0;
  TranscriptPass pass;
};

// One pass in a scroll area of w × h at the bottom of the content.
Frame draw_pass(drav::test::UiHarness& harness, AgentSession& s, float w, float h) {
  Frame f;
  static std::vector<TranscriptGroup> groups;
  group_transcript(s.items, groups);
  harness.run(1, [&] {
    ImGui::SetCursorScreenPos(ImVec2(0, 0));
    ImGui::BeginChild("area", ImVec2(w, h));
    refresh_height_cache(s.height_cache, s.items.size(), ImGui::GetContentRegionAvail().x);
    ImGui::SetScrollY(ImGui::GetScrollMaxY());
    f.pass.blocks = groups;
    f.pass.visible = {{0, ImGui::GetScrollY()}, {w, ImGui::GetScrollY() + h}};
    f.pass.any_tool_item = false;
    for (const ChatItem& i : s.items) f.pass.any_tool_item |= i.kind() == kTool;
    TranscriptRequests out;
    draw_transcript(s, f.pass, out);
    f.column_left = ImGui::GetItemRectMin().x;
    f.content_h = ImGui::GetCursorPosY();
    ImGui::EndChild();
  });
  return f;
}

TEST(TranscriptDispatch, EmptyTranscriptIsTheTwoSpacesAndAtTheBottom) {
  drav::test::UiHarness h;
  AgentSession s;
  const Frame f = draw_pass(h, s, 800, 600);
  EXPECT_FLOAT_EQ(f.content_h, 10 + 12);
  EXPECT_TRUE(f.pass.at_bottom);
  EXPECT_EQ(f.pass.drawn_blocks, 0u);
}

TEST(TranscriptDispatch, SettledRuleNoteComesUnderTheColumnOnlyWithRules) {
  drav::test::UiHarness h;
  AgentSession s;
  const std::vector<RuleLine> rules{{"tests", "Run the tests before a commit"}};
  float plain = 0, with_note = 0;
  for (bool note : {false, true}) {
    h.run(2, [&] {
      ImGui::SetCursorScreenPos(ImVec2(0, 0));
      ImGui::BeginChild("note_area", ImVec2(800, 600));
      TranscriptPass pass;
      if (note) pass.settled_rules = rules;
      TranscriptRequests out;
      draw_transcript(s, pass, out);
      (note ? with_note : plain) = ImGui::GetCursorPosY();
      ImGui::EndChild();
    });
  }
  EXPECT_FLOAT_EQ(plain, 22);
  // The note's frame (7 points of inner margin above and below), its row and 2 points after.
  EXPECT_GT(with_note, plain + 14 + 2);
}

// The card learns the kind only from the flags the transcript sets: a kind Drav always asks
// about must not offer the always-allow box or the settings link.
TEST(TranscriptDispatch, PendingApprovalsGetTheirKindFromTheItem) {
  namespace cp = card_parts;
  const char* kinds[] = {"edit", "background", "command", "connector", "secret", "danger", "outside", "Edit"};
  AgentSession s;
  for (const char* k : kinds) s.items.push_back(ChatItem(chat::Approval{std::string("do ") + k, k}));
  std::vector<std::uint32_t> sensed;
  cp::set_sense_observer([&](std::uint32_t id, drav::ui::Rect) { sensed.push_back(id); });
  drav::test::UiHarness h;
  draw_pass(h, s, 800, 20000);
  cp::set_sense_observer({});
  const auto has = [&](std::uint32_t id) { return std::find(sensed.begin(), sensed.end(), id) != sensed.end(); };
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    SCOPED_TRACE(kinds[i]);
    // "Edit" is not the word "edit": an ordinary command.
    const bool setting = i <= 2 || i == 7;
    EXPECT_TRUE(has(cp::sub_id(cp::item_id("approval_card", s.session_key, i), "allow")));
    EXPECT_EQ(has(cp::item_id("approval_always", s.session_key, i)), setting);
    EXPECT_EQ(has(cp::sub_id(cp::item_id("approval_card", s.session_key, i), "settings")), setting);
  }
}

// The phone note belongs to a mirror the phone has received, not to one still on its way or
// never sent.
TEST(TranscriptDispatch, PhoneNoteOnlyOnceTheMirrorIsDelivered) {
  drav::test::UiHarness h;
  AgentSession s;
  s.items = {ChatItem(chat::Approval{"make install", "command"})};
  const auto height = [&](std::optional<bool> delivered) {
    s.pending_approval.reset();
    s.height_cache = {};
    if (delivered) {
      PendingApproval p;
      p.item = 0;
      p.mirror_id = "m1";
      p.delivered = std::make_shared<std::atomic<bool>>(*delivered);
      s.pending_approval = std::move(p);
    }
    return draw_pass(h, s, 800, 2000).content_h;
  };
  const float none = height(std::nullopt);
  EXPECT_EQ(height(false), none);
  EXPECT_GT(height(true), none + 10);
}

// The pane's pending gestures become the note under the column; dropped keys and the harness
// switch take it away again.
TEST(TranscriptDispatch, PaneShowsTheRulesItsGesturesSettled) {
  drav::test::UiHarness h(drav::test::HarnessOptions{.width = 1000, .height = 800});
  AgentSession s;
  s.items = {ChatItem::user("q")};
  const auto height = [&] {
    h.run(3, [&] { draw_transcript_area(s, drav::ui::Rect{{0, 0}, {1000, 800}}, "/tmp"); });
    ImGuiWindow* w = drav::test::child_window("##harness", "agent_scroll");
    return w ? w->ContentSize.y : -1.0f;
  };
  const float plain = height();
  ASSERT_GT(plain, 0);
  s.pending_settled.push_back(gesture(std::nullopt, "cfg", "Never edit config.toml"));
  const float one = height();
  EXPECT_GT(one, plain);
  s.pending_settled.push_back(gesture(std::nullopt, "tests", "Run the tests first"));
  const float two = height();
  EXPECT_GT(two, one);
  // A gesture made elsewhere (it carries a first text) is not one of the pane's rules.
  s.pending_settled.push_back(gesture(std::string("plan"), "docs", "Keep the docs short"));
  EXPECT_EQ(height(), two);
  ::setenv("DRAV_HARNESS_SETTLED", "0", 1);
  EXPECT_EQ(height(), plain);
  ::unsetenv("DRAV_HARNESS_SETTLED");
  s.pending_settled.push_back(gesture(std::nullopt, "cfg", ""));
  s.pending_settled.push_back(gesture(std::nullopt, "tests", "  "));
  EXPECT_EQ(height(), plain);
}

TEST(TranscriptDispatch, HiddenFollowUpTakesNoRoomAndTheBannerComesWithATool) {
  drav::test::UiHarness h;
  AgentSession s;
  s.items = {ChatItem::user("  Keep going — finish the remaining work. ")};
  const Frame hidden = draw_pass(h, s, 800, 600);
  EXPECT_FLOAT_EQ(hidden.content_h, 22);
  ASSERT_EQ(s.height_cache.heights.size(), 1u);
  EXPECT_FLOAT_EQ(s.height_cache.heights[0], 0);
  EXPECT_TRUE(s.height_cache.valid);
  chat::Tool t;
  t.title = "read_file";
  t.detail = "a.txt";
  t.status = ToolStatus::Ok;
  s.items.push_back(ChatItem(t));
  const Frame with_tool = draw_pass(h, s, 800, 600);
  // The banner (16 points and 8 of space) and the tool card in its frame.
  EXPECT_GT(with_tool.content_h, 22 + 24 + 24);
  EXPECT_GT(s.height_cache.heights[1], 24);
}

TEST(TranscriptDispatch, ColumnUsesANarrowAreaWholeAndCentresAWideOne) {
  drav::test::UiHarness h(drav::test::HarnessOptions{.width = 1800, .height = 800});
  AgentSession s;
  s.items = {ChatItem::user("hello")};
  EXPECT_FLOAT_EQ(draw_pass(h, s, 900, 600).column_left, 0);
  // A child area without a border has no padding, and one message needs no scroll bar.
  EXPECT_FLOAT_EQ(draw_pass(h, s, 1600, 600).column_left, (1600 - 1280) / 2);
}

TEST(TranscriptDispatch, AFewMessagesAreAllMeasuredOnTheFirstFrame) {
  drav::test::UiHarness h;
  AgentSession s;
  for (int i = 0; i < 40; ++i) s.items.push_back(ChatItem::user("message " + std::to_string(i)));
  EXPECT_EQ(draw_pass(h, s, 800, 600).pass.drawn_blocks, 40u);
}

TEST(TranscriptDispatch, AnOpenedConversationLaysOutOnlyTheViewAndAnAppendKeepsItSo) {
  drav::test::UiHarness h;
  AgentSession s;
  for (int i = 0; i < 300; ++i) {
    s.items.push_back(ChatItem::user("message " + std::to_string(i)));
    s.items.push_back(ChatItem(chat::Assistant{"A reply.\n\n- one\n- two\n\n" + std::string(i % 7 * 40, 'x'), "", true}));
  }
  // Nothing is measured yet: guessed heights stand in for what is out of view.
  const Frame first = draw_pass(h, s, 800, 600);
  EXPECT_LT(first.pass.drawn_blocks, 100u);
  EXPECT_GT(first.content_h, 600 * 20.0f);
  // A scroll set in one frame moves the area in the next.
  draw_pass(h, s, 800, 600);
  const Frame second = draw_pass(h, s, 800, 600);
  EXPECT_LT(second.pass.drawn_blocks, 100u);
  EXPECT_TRUE(second.pass.at_bottom);
  // What was drawn at the bottom holds its measured height: the one a full layout of the
  // last 60 messages (few enough to be measured whole, enough to scroll) gives, give or take
  // the pixel rows the toolkit snaps to.
  AgentSession few;
  few.items.assign(s.items.end() - 60, s.items.end());
  drav::test::UiHarness other;
  for (int pass = 0; pass < 3; ++pass) draw_pass(other, few, 800, 600);  // fonts baked, then at the bottom
  for (std::size_t back = 1; back <= 4; ++back)
    EXPECT_NEAR(s.height_cache.heights[s.items.size() - back], few.height_cache.heights[60 - back], 2.0f) << back;
  s.items.push_back(ChatItem::user("one more"));
  const Frame appended = draw_pass(h, s, 800, 600);
  EXPECT_LT(appended.pass.drawn_blocks, 100u);
  // The new message was laid out: the drawn run reaches the last block.
  EXPECT_EQ(appended.pass.first_block + appended.pass.drawn_blocks, appended.pass.blocks.size());
  // A resize lays out the view at the new width with the known heights standing in.
  const Frame resized = draw_pass(h, s, 700, 600);
  EXPECT_LT(resized.pass.drawn_blocks, 100u);
  EXPECT_GT(resized.content_h, 600 * 20.0f);
}

}  // namespace
