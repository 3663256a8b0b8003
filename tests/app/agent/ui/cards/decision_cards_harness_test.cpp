// The decision cards in a headless frame loop: clicks, double-clicks, typing and Enter go in,
// the pass's requests and the cards' folds come out.
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "agent/agent_session.h"
#include "agent/convo/chat_item.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/cards/card_parts.h"
#include "agent/relay_client/tools/edit_preview.h"
#include "agent/ui/cards/decision_cards.h"
#include "agent/ui/cards/edit_card.h"
#include "agent/ui/cards/tasks_card.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"
#include "sensed_layout.h"

namespace drav::agent {
namespace {

namespace cp = card_parts;

using card_tests::SensedLayout;

// Whether a vertex inside `r` has the colour, each channel within one step (a premultiplied
// colour taken back to straight alpha may round the other way).
using card_tests::click_item;

// Looks at vertices, not pixels: a shape that covers `r` without a corner in it goes unnoticed.
// Edges of `r` count as inside. The tolerance of one applies to red, green and blue, while alpha
// has to match exactly.
bool has_colour(ImDrawData* data, ui::Rgba c, ui::Rect r) {
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if (v.pos.x < r.min.x || v.pos.x > r.max.x || v.pos.y < r.min.y || v.pos.y > r.max.y) continue;
      // The smaller value is taken from the larger because the channels are unsigned; a plain a -
      // b would wrap to a huge number when b is larger.
      const auto near = [](unsigned a, unsigned b) { return (a > b ? a - b : b - a) <= 1; };
      if (near(v.col & 0xFF, c.r) && near((v.col >> 8) & 0xFF, c.g) && near((v.col >> 16) & 0xFF, c.b) &&
          (v.col >> 24) == c.a)
        return true;
    }
  return false;
}

// The scenes pass these two to the cards and also build their expected widget ids from them. If
// the two uses differ, the layout lookups miss.
constexpr std::uint64_t kSalt = 7;
constexpr std::size_t kIndex = 3;

// Plays the part of the pane that owns a question card's state between frames. The input struct is
// rebuilt for each frame; the selection travels out through the result and back in on the next
// frame, while the typed text is edited in place through a pointer.
struct QuestionScene {
  chat::Question item{"Which cache?", {"Alpha (recommended)", "Beta"}, std::nullopt, std::nullopt};
  std::optional<std::size_t> selected;
  std::string typed;
  std::optional<std::string> answer;
  std::uint32_t card = cp::item_id("ask_card", kSalt, kIndex);

  void draw() {
    QuestionCardInput in;
    in.item = &item;
    in.index = kIndex;
    in.salt = kSalt;
    in.question = item.question;
    in.waiting = true;
    in.selected = selected;
    in.typed = &typed;
    in.width = 700;
    TranscriptRequests out;
    selected = draw_questions_card(in, out).selected;
    // Requests are new for each frame, so an answer lives for one frame only. Copying it just when
    // it is set keeps it for the checks after later frames have run.
    if (out.answer) answer = out.answer;
  }
  // The "Other…" field lies one row below the last option.
  ui::Vec2 other_field(const SensedLayout& l) const {
    const ui::Rect last = l.by_id.at(cp::sub_id(card, "opt", item.options.size() - 1));
    return {last.min.x + 80.0f, last.max.y + 5.0f + 14.5f};
  }
};

// Three blanks and no selected option make the answer empty, which has to show in three ways: a
// faded Next button, no hand cursor over it, and no answer after a click.
TEST(QuestionsCard, BlankAnswerFadesNextAndItDoesNothing) {
  test::UiHarness h;
  SensedLayout l;
  QuestionScene q;
  q.typed = "   ";
  const auto draw = [&] { q.draw(); };
  h.run(3, draw);
  // The accent × 0.4 in all four channels: (72,100,46,102) premultiplied.
  const ui::Rect next_rect = l.by_id.at(cp::sub_id(q.card, "next"));
  EXPECT_TRUE(has_colour(h.draw_data(), ui::premultiplied(72, 100, 46, 102), next_rect));
  // The full accent must be missing too, or a faded layer drawn over an enabled button would pass
  // the check above.
  EXPECT_FALSE(has_colour(h.draw_data(), ui::rgb(180, 250, 114), next_rect));
  const ui::Vec2 next = l.centre(cp::sub_id(q.card, "next"));
  h.move_mouse(next.x, next.y);
  h.run(2, draw);
  EXPECT_NE(h.mouse_cursor(), ImGuiMouseCursor_Hand);
  h.click(next.x, next.y);
  h.run(4, draw);
  EXPECT_EQ(q.answer, std::nullopt);
}

// Follows one answer through both sources. Choosing Beta enables Next, typing then drops the
// selection, and Next hands over the typed text.
TEST(QuestionsCard, TypedTextWinsOverTheSelectedOption) {
  test::UiHarness h;
  SensedLayout l;
  QuestionScene q;
  const auto draw = [&] { q.draw(); };
  h.run(2, draw);
  click_item(h, l, cp::sub_id(q.card, "opt", 1), draw);
  ASSERT_EQ(q.selected, 1u);
  EXPECT_TRUE(has_colour(h.draw_data(), ui::rgb(180, 250, 114), l.by_id.at(cp::sub_id(q.card, "next"))));
  const ui::Vec2 field = q.other_field(l);
  h.click(field.x, field.y);
  h.type_text("  my own way  ");
  // The click and the typed text take no draw function, so the card can only react to them in the
  // frames run here.
  h.run(5, draw);
  // The field keeps the blanks as typed; trimming happens only when the answer is handed over, so
  // the user's text doesn't change under the cursor.
  EXPECT_EQ(q.typed, "  my own way  ");
  EXPECT_EQ(q.selected, std::nullopt);  // typing cleared the option
  click_item(h, l, cp::sub_id(q.card, "next"), draw);
  EXPECT_EQ(q.answer, "my own way");
}

// An option is selected beforehand to show that Skip sends its fixed text and not the current
// choice.
TEST(QuestionsCard, SkipAllAnswersWithTheSkipText) {
  test::UiHarness h;
  SensedLayout l;
  QuestionScene q;
  q.selected = 0;
  const auto draw = [&] { q.draw(); };
  h.run(2, draw);
  click_item(h, l, cp::sub_id(q.card, "skip"), draw);
  EXPECT_EQ(q.answer, "Skipped \xE2\x80\x94 use your best judgement.");
}

// The scene still passes waiting = true, so the buttons have to disappear because of the item
// itself, once through its answer and once through its abandoned reason.
TEST(QuestionsCard, EndedQuestionsShowNoButtons) {
  test::UiHarness h;
  SensedLayout l;
  QuestionScene q;
  q.item.answer = "Beta";
  h.run(2, [&] { q.draw(); });
  EXPECT_FALSE(l.has(cp::sub_id(q.card, "next")));
  EXPECT_FALSE(l.has(cp::sub_id(q.card, "opt", 0)));
  QuestionScene ended;
  ended.item.abandoned = "The turn ended";
  // Both scenes compute the same card id from the same salt and index, so the second needs a
  // layout of its own; otherwise it would be checked against entries from the first.
  SensedLayout l2;
  h.run(2, [&] { ended.draw(); });
  EXPECT_FALSE(l2.has(cp::sub_id(ended.card, "skip")));
}

// A double-click answers at once, without Next. The marker is cut for display only: the agent gets
// the option exactly as it was offered, so it can match the reply to its own list.
TEST(OptionList, DoubleClickAnswersWithTheFullTextMarkerIncluded) {
  test::UiHarness h;
  SensedLayout l;
  QuestionScene q;
  const auto draw = [&] { q.draw(); };
  h.run(2, draw);
  const ui::Vec2 opt = l.centre(cp::sub_id(q.card, "opt", 0));
  h.double_click(opt.x, opt.y);
  h.run(7, draw);
  EXPECT_EQ(q.answer, "Alpha (recommended)");
}

// Enter follows the same rule as Next. Four blanks send nothing, and in the second round the
// answer is trimmed, so blanks left over from the first try don't matter.
TEST(OptionList, EnterInOtherAnswersOnlyWithText) {
  test::UiHarness h;
  SensedLayout l;
  QuestionScene q;
  const auto draw = [&] { q.draw(); };
  h.run(2, draw);
  const ui::Vec2 field = q.other_field(l);
  h.click(field.x, field.y);
  h.type_text("    ");
  h.chord(ImGuiKey_Enter);
  h.run(8, draw);
  EXPECT_EQ(q.answer, std::nullopt);
  h.click(field.x, field.y);
  h.type_text("Gamma ");
  h.chord(ImGuiKey_Enter);
  h.run(8, draw);
  EXPECT_EQ(q.answer, "Gamma");
}

// The counterpart of typing clearing the option. Typed text is preferred over a selection, so a
// draft left in the field would hide the option just clicked.
TEST(OptionList, ClickingAnOptionEmptiesTheTypedText) {
  test::UiHarness h;
  SensedLayout l;
  QuestionScene q;
  q.typed = "draft";
  const auto draw = [&] { q.draw(); };
  h.run(2, draw);
  click_item(h, l, cp::sub_id(q.card, "opt", 0), draw);
  EXPECT_EQ(q.selected, 0u);
  EXPECT_EQ(q.typed, "");
}

// Holds an approval card's inputs and keeps what came out of it: the decision, and the size the
// card took. The ids are computed on request because tests change `salt` after construction.
struct ApprovalScene {
  chat::Approval item;
  std::uint64_t salt = kSalt;
  std::size_t index = kIndex;
  std::size_t count = 1;
  std::optional<std::size_t> phone;
  std::optional<relay::ApprovalReply> decision;
  float height = 0;
  float drawn_width = 0;
  float width = 600;
  std::uint32_t card() const { return cp::item_id("approval_card", salt, index); }
  std::uint32_t tick() const { return cp::item_id("approval_always", salt, index); }
  void draw(AgentSession& s) {
    ApprovalCardInput in;
    in.item = &item;
    in.index = index;
    in.salt = salt;
    in.approval_count = count;
    in.kind = approval_kind_of(item.kind);
    in.phone_marker = phone;
    in.width = width;
    TranscriptRequests out;
    // The child window gives the card a column of known width, like a pane would.
    ImGui::BeginChild("approval_column", ImVec2(width, 0));
    draw_approval_card(s, in, out);
    // Has to be read before EndChild, which makes the child window the last item; after it the
    // size would be the column's and not the card's.
    height = ImGui::GetItemRectSize().y;
    drawn_width = ImGui::GetItemRectSize().x;
    ImGui::EndChild();
    if (out.approval_decision) decision = out.approval_decision;
  }
};

// The box changes only what the allow button means. Deny stays Deny whether it is ticked or not.
TEST(ApprovalCard, TickAndButtonsGiveTheDecision) {
  struct Case {
    bool tick;
    const char* button;
    relay::ApprovalReply want;
  };
  using enum relay::ApprovalReply;
  // The cases share the same ids, so each builds its own harness, session and scene; the tick of
  // the first case must not reach the second, which expects ApproveOnce.
  for (const Case& c : {Case{true, "allow", ApproveAlways}, Case{false, "allow", ApproveOnce}, Case{true, "deny", Deny},
                        Case{false, "deny", Deny}}) {
    SCOPED_TRACE(std::string(c.button) + (c.tick ? " ticked" : " unticked"));
    test::UiHarness h;
    SensedLayout l;
    AgentSession s;
    ApprovalScene a;
    a.item.command = "rm -rf build";
    a.item.kind = "command";
    const auto draw = [&] { a.draw(s); };
    h.run(2, draw);
    // The box comes before the button because the decision is formed when the button is pressed.
    if (c.tick) {
      click_item(h, l, a.tick(), draw);
    }
    click_item(h, l, cp::sub_id(a.card(), c.button), draw);
    EXPECT_EQ(a.decision, c.want);
  }
}

// In a half-width pane every approval kind keeps to the width it is given.
TEST(ApprovalCard, KeepsToANarrowColumn) {
  for (const char* kind : {"command", "edit", "background", "connector", "secret", "danger", "outside"}) {
    SCOPED_TRACE(kind);
    test::UiHarness h;
    AgentSession s;
    ApprovalScene a;
    // One long command with few places to break, much wider than 260 points on a single line.
    a.item.command = "python3 -m http.server 8000 --bind 127.0.0.1 --directory /srv/www/site";
    a.item.kind = kind;
    a.width = 260;
    h.run(3, [&] { a.draw(s); });
    // The lower bound catches a card that was not drawn or collapsed, since a width of 0 would
    // pass the upper check.
    EXPECT_GT(a.drawn_width, 100.0f);
    EXPECT_LE(a.drawn_width, 260.0f);
  }
}

// Two cards with the same index but different salts, as two conversations may have, are drawn in
// the same frame. Only the first is ticked, so a shared tick would show up as ApproveAlways on the
// second.
TEST(ApprovalCard, TicksStayApartPerItemAndSalt) {
  test::UiHarness h;
  SensedLayout l;
  AgentSession s;
  ApprovalScene first, other_salt;
  first.item.kind = other_salt.item.kind = "edit";
  other_salt.salt = kSalt + 1;
  const auto draw = [&] {
    first.draw(s);
    other_salt.draw(s);
  };
  h.run(2, draw);
  click_item(h, l, first.tick(), draw);
  for (ApprovalScene* a : {&first, &other_salt}) {
    click_item(h, l, cp::sub_id(a->card(), "allow"), draw);
  }
  EXPECT_EQ(first.decision, relay::ApprovalReply::ApproveAlways);
  EXPECT_EQ(other_salt.decision, relay::ApprovalReply::ApproveOnce);
}

TEST(ApprovalCard, BoxAndSettingsLinkOnlyForSettingKinds) {
  for (const char* kind : {"edit", "background", "command", "connector", "secret", "danger", "outside"}) {
    SCOPED_TRACE(kind);
    test::UiHarness h;
    SensedLayout l;
    AgentSession s;
    ApprovalScene a;
    a.item.kind = kind;
    // Past the third card the hands-off hint is due for setting kinds. For the others, even this
    // high count must bring neither the box nor the link.
    a.count = 5;
    const auto draw = [&] { a.draw(s); };
    h.run(2, draw);
    const bool setting = std::string(kind) == "edit" || std::string(kind) == "background" ||
                         std::string(kind) == "command";
    EXPECT_EQ(l.has(a.tick()), setting);
    EXPECT_EQ(l.has(cp::sub_id(a.card(), "settings")), setting);
    if (setting) {
      click_item(h, l, cp::sub_id(a.card(), "settings"), draw);
      // The link reports through a flag on the session, unlike the buttons, whose decision comes
      // out in the frame's requests.
      EXPECT_TRUE(s.permissions_settings_requested);
    }
  }
}

// Uses the card's height to tell whether the extra lines are drawn. The phone note belongs to the
// card whose index equals the marker, so a marker on the next index adds nothing; the hint adds
// nothing at a count of 2 and appears at 3.
TEST(ApprovalCard, PhoneNoteAndHintTakeRoomOnlyWhenDue) {
  test::UiHarness h;
  AgentSession s;
  ApprovalScene a;
  a.item.kind = "command";
  const auto height = [&](std::optional<std::size_t> phone, std::size_t count) {
    a.phone = phone;
    a.count = count;
    h.run(2, [&] { a.draw(s); });
    return a.height;
  };
  const float plain = height(std::nullopt, 1);
  EXPECT_EQ(height(kIndex + 1, 1), plain);
  EXPECT_GT(height(kIndex, 1), plain);
  EXPECT_EQ(height(std::nullopt, 2), plain);
  EXPECT_GT(height(std::nullopt, 3), plain);
}

// The card's fold is not returned, so the scene reads it from the height of the last item: folded,
// only the header is left, no more than 35.5 points tall.
struct TasksScene {
  std::vector<TaskEntry> tasks;
  bool fresh = true;
  float height = 0;
  std::uint32_t id() const { return cp::item_id("tasks_card", kSalt, kIndex); }
  void draw() {
    draw_tasks_card(kSalt, kIndex, tasks, fresh, ui::rgb(30, 30, 30), 500);
    height = ImGui::GetItemRectSize().y;
  }
  bool open() const { return height > 35.5f; }
};

// The two checks close in on the 1.5-second delay from both sides, at 80 and 100 frames after the
// last task is done. The first 30 frames must not count towards it, or the card would already be
// folded at the first check.
TEST(TasksCard, FoldsOneAndAHalfSecondsAfterTheLastTaskIsDone) {
  test::UiHarness h;  // 60 frames a second
  TasksScene t;
  t.tasks = {{kTaskInProgress, "Write the parser"}, {kTaskPending, "Test it"}};
  const auto draw = [&] { t.draw(); };
  h.run(30, draw);
  EXPECT_TRUE(t.open());
  for (TaskEntry& e : t.tasks) e.state = kTaskDone;
  h.run(80, draw);  // 1.33 s
  EXPECT_TRUE(t.open());
  h.run(20, draw);  // 1.67 s
  EXPECT_FALSE(t.open());
}

// A list that isn't fresh is folded from its first frame instead of showing its rows for a moment.
// Once opened by hand it stays open: 200 frames are 3.3 seconds, more than twice the delay that
// folds a finished list.
TEST(TasksCard, RestoredDoneListStartsFoldedAndAClickSticks) {
  test::UiHarness h;
  SensedLayout l;
  TasksScene t;
  t.fresh = false;
  t.tasks = {{kTaskDone, "Done already"}};
  const auto draw = [&] { t.draw(); };
  h.run(1, draw);
  EXPECT_FALSE(t.open());
  const ui::Vec2 header = l.centre(t.id());
  h.click(header.x, header.y);
  h.run(200, draw);
  EXPECT_TRUE(t.open());
}

// "All tasks done" holds trivially for a list with no tasks, so the empty list needs its own case.
// 300 frames are 5 seconds, far past the delay.
TEST(TasksCard, AnEmptyListNeverSettles) {
  test::UiHarness h;
  TasksScene t;
  h.run(300, [&] { t.draw(); });
  EXPECT_TRUE(t.open());
}

// Path, salt and lines are the same for both cards; only the two numbers after the path differ.
// The fold must still be kept per card, or a click on one header would open both.
TEST(WriteDiff, TwoCardsForOnePathFoldApart) {
  test::UiHarness h;
  SensedLayout l;
  const std::vector<DiffLine> lines = {{1, "added"}, {-1, "removed"}};
  float first_h = 0, second_h = 0;
  const auto draw = [&] {
    draw_diff_card("src/main.cpp", 1, 1, kSalt, true, lines, 500);
    first_h = ImGui::GetItemRectSize().y;
    draw_diff_card("src/main.cpp", 3, 0, kSalt, true, lines, 500);
    second_h = ImGui::GetItemRectSize().y;
  };
  h.run(2, draw);
  EXPECT_GT(first_h, 24.5f);
  // Fresh cards start open and fold by themselves; 120 frames give them two seconds for it.
  h.run(120, draw);
  EXPECT_LE(first_h, 24.5f);
  EXPECT_LE(second_h, 24.5f);
  ASSERT_GE(l.order.size(), 2u);
  // Clears what the earlier frames recorded, so that after one more frame the front entry is the
  // first card's header at its folded position.
  l.new_frame();
  h.run(1, draw);
  const ui::Vec2 first_header = l.order.front().second.center();
  h.click(first_header.x, first_header.y);
  h.run(6, draw);
  EXPECT_GT(first_h, 24.5f);
  EXPECT_LE(second_h, 24.5f);
}

// A settled rule offers one control and a proposed rule two, in the order drawn: remove "tabs",
// keep "tests", remove "tests". Keeping hands over the key with the rule's text; removing hands
// over the key alone, so a missing text means removal.
TEST(RuleNote, KeepAndRemoveHandTheirDecision) {
  const std::vector<RuleLine> settled = {{"tabs", "Indent with tabs"}};
  const std::vector<RuleLine> proposed = {{"tests", "Run the tests before each commit"}};
  struct Case {
    std::size_t click;  // which sensing item, in drawing order
    std::string key;
    std::optional<std::string> text;
  };
  for (const Case& c : {Case{0, "tabs", std::nullopt}, Case{1, "tests", "Run the tests before each commit"},
                        Case{2, "tests", std::nullopt}}) {
    test::UiHarness h;
    SensedLayout l;
    std::optional<TranscriptRequests::SettledEdit> got;
    const auto draw = [&] {
      // Restarts the recording in each frame. Without it two frames would leave six entries, and
      // the count of three below would fail.
      l.new_frame();
      TranscriptRequests out;
      draw_settled_rules_note(settled, proposed, out, 500);
      if (out.settled_edit) got = out.settled_edit;
    };
    h.run(2, draw);
    ASSERT_EQ(l.order.size(), 3u);
    const ui::Vec2 at = l.order[c.click].second.center();
    h.click(at.x, at.y);
    h.run(4, draw);
    ASSERT_TRUE(got) << c.click;
    EXPECT_EQ(got->key, c.key);
    EXPECT_EQ(got->text, c.text);
  }
}

}  // namespace
}  // namespace drav::agent

namespace drav::agent {
namespace {

// Measures the rows as one group, so the last item's size spans all of them. Item spacing is set
// to zero because ImGui would otherwise add its own gaps to the heights being checked. The second
// of the two frames gives the result.
float task_rows_height(test::UiHarness& h, const std::vector<TaskEntry>& tasks, float width) {
  float height = 0;
  h.run(2, [&] {
    ImGui::BeginChild("rows", ImVec2(width, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::BeginGroup();
    draw_task_rows(tasks, 1.0f);
    ImGui::EndGroup();
    height = ImGui::GetItemRectSize().y;
    ImGui::PopStyleVar();
    ImGui::EndChild();
  });
  return height;
}

TEST(TaskRows, RowsGrowSixteenPointsPerWrappedLine) {
  test::UiHarness h;
  const float one = task_rows_height(h, {{kTaskPending, "Short"}}, 400);
  // 6 + (16 + 11.7) + 8 points.
  EXPECT_NEAR(one, 6.0f + 16.0f + 11.7f + 8.0f, 1.0f);
  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += "word ";
  const float many = task_rows_height(h, {{kTaskInProgress, long_text}}, 400);
  const float extra = many - one;
  // At least one wrap must have happened; with no extra height the remainder check below would
  // pass without proving anything.
  EXPECT_GT(extra, 15.5f);
  EXPECT_NEAR(std::fmod(extra, 16.0f), 0.0f, 0.5f);
  // An empty list leaves only its two spaces.
  EXPECT_NEAR(task_rows_height(h, {}, 400), 14.0f, 0.5f);
  // A very narrow card still wraps at 24 points, however narrow it gets.
  const float narrow = task_rows_height(h, {{kTaskDone, "alpha beta gamma"}}, 40);
  // Three words at the minimum wrap width need at least two further lines, 32 points. Going from
  // 40 to 12 points of card width changes nothing more, because the minimum already applies at 40.
  EXPECT_GT(narrow - one, 31.5f);
  EXPECT_EQ(task_rows_height(h, {{kTaskDone, "alpha beta gamma"}}, 12), narrow);
}

// Drawing returns the range of rows it laid out, which is compared with the rule for a 288-point
// view: with a step of 20 points that is ceil(14.4) + 1 = 16 rows out of the whole list.
TEST(EditPreview, LongPreviewLaysOutOnlyTheVisibleRows) {
  std::string earlier, now;
  for (int i = 0; i < 3000; ++i) {
    earlier += "line " + std::to_string(i) + "\n";
    // Every odd line differs, so changes run through the whole text and the preview stays long.
    now += (i % 2 ? "changed " : "line ") + std::to_string(i) + "\n";
  }
  const relay::EditPreview preview = relay::build_edit_preview("big.txt", std::string_view(earlier), now);
  ASSERT_GT(preview.rows.size(), 100u);
  test::UiHarness h;
  RowRange range;
  const auto draw = [&] { range = draw_edit_preview_rows(99, preview.rows); };
  h.run(2, draw);
  const float step = 16.0f + ImGui::GetStyle().ItemSpacing.y;
  EXPECT_EQ(range.first, 0u);
  EXPECT_EQ(range.end, std::size_t(std::ceil(288.0f / step)) + 1);
  // Even with no spacing between rows, at 16 points each, 20 rows are enough; a larger range would
  // mean that hidden rows are laid out.
  EXPECT_LE(range.end - range.first, std::size_t(288 / 16 + 2));
  // Scrolled, the window moves down the list and the scroll is kept under the preview's id.
  h.move_mouse(100, 100);
  // ImGui sends the wheel to the window under the mouse, so the pointer is moved over the preview
  // first.
  h.wheel(-5);
  h.run(4, draw);
  EXPECT_GT(range.first, 0u);
  const std::size_t after = range.first;
  // Frames without input must leave the range where it is, which fails if the scroll position is
  // lost or reset between frames.
  h.run(3, draw);
  EXPECT_EQ(range.first, after);
}

// A count of zero gets no pill when the other count has one, but when both are zero a single "+0"
// remains, so the header never lacks a pill.
TEST(EditPreview, HeaderPillsFollowTheCounts) {
  relay::EditPreview only_added;
  only_added.added = 2;
  only_added.rows = {{"@@ -0,0 +1,2 @@", std::nullopt, 0}, {"a", 1, 2}, {"b", 2, 2}};
  relay::EditPreview none;
  test::UiHarness h;
  float added_w = 0, none_w = 0, caption_gap = 0;
  h.run(2, [&] {
    // Text is measured inside the frame, with the header's own caption font. The difference of the
    // captions is all that should separate the two headers, as "+2" and "+0" are about equally
    // wide.
    caption_gap = ui::text_width("what Allow edit writes", ui::proportional_font(11.0f)) -
                  ui::text_width("no line changes", ui::proportional_font(11.0f));
    ImGui::BeginGroup();
    draw_edit_preview_header(only_added);
    ImGui::EndGroup();
    added_w = ImGui::GetItemRectSize().x;
    ImGui::BeginGroup();
    draw_edit_preview_header(none);
    ImGui::EndGroup();
    none_w = ImGui::GetItemRectSize().x;
  });
  // One pill each ("+2", "+0"): the widths differ only by the captions.
  EXPECT_NEAR(added_w - none_w, caption_gap, 1.0f);
}

}  // namespace
}  // namespace drav::agent

namespace drav::agent {
namespace {

// The horizontal span of the vertices of one colour inside the rows [top, bottom].
std::pair<float, float> colour_span(ImDrawData* data, ui::Rgba c, float top, float bottom) {
  // The bounds start crossed over, so when no vertex matches lo stays above hi. Callers test lo <=
  // hi to learn whether the colour was drawn at all. The colour must match exactly here, without
  // the tolerance of has_colour.
  float lo = 1e9f, hi = -1e9f;
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      if (v.col == c.packed() && v.pos.y >= top && v.pos.y <= bottom) {
        lo = std::min(lo, v.pos.x);
        hi = std::max(hi, v.pos.x);
      }
  return {lo, hi};
}

// At 300 points the header can't hold title, pill and buttons together. The pill is what goes;
// Skip must be there at both widths, since it is a way to answer.
TEST(QuestionsCard, TimePillGivesWayToTheTitleInANarrowPane) {
  struct Case {
    float width;
    bool pill;
  };
  for (const Case& c : {Case{700, true}, Case{300, false}}) {
    test::UiHarness h;
    SensedLayout l;
    QuestionScene q;
    const auto draw = [&] {
      QuestionCardInput in;
      in.item = &q.item;
      in.index = kIndex;
      in.salt = kSalt;
      in.question = q.item.question;
      in.time_limit = "5";
      in.typed = &q.typed;
      in.width = c.width;
      TranscriptRequests out;
      draw_questions_card(in, out);
    };
    h.run(3, draw);
    // The Next button marks the header's rows, so the same colour further down the card isn't
    // mistaken for the pill.
    const ui::Rect next = l.by_id.at(cp::sub_id(q.card, "next"));
    // The pill's fill and outline, (42,42,42) in the dark theme, lie only in the header.
    const auto [lo, hi] = colour_span(h.draw_data(), ui::rgb(42, 42, 42), next.min.y - 1, next.max.y + 1);
    EXPECT_EQ(lo <= hi, c.pill) << c.width;
    EXPECT_TRUE(l.has(cp::sub_id(q.card, "skip")));
  }
}

// At 120 points the text has 120 - 17 - 40 = 63 points, just above the minimum of 60; at 600 it
// has 543. The answer overfills both, so the chip should use nearly all the room and no more.
TEST(QuestionsCard, ALongAnswerIsOneLineInAChipOfAtLeastSixtyPointsOfText) {
  for (float width : {120.0f, 600.0f}) {
    test::UiHarness h;
    QuestionScene q;
    // The line break checks that the second line doesn't make the chip taller or wider; the run of
    // w's has no blank at which it could wrap.
    q.item.answer = std::string(400, 'w') + "\nsecond line";
    h.run(2, [&] {
      QuestionCardInput in;
      in.item = &q.item;
      in.question = q.item.question;
      in.width = width;
      TranscriptRequests out;
      draw_questions_card(in, out);
    });
    const auto [lo, hi] = colour_span(h.draw_data(), ui::rgb(7, 12, 44), 0, 10'000);
    ASSERT_LE(lo, hi);
    // Takes the 34 points of the chip's span that aren't text off the measured width.
    const float text = hi - lo - 34.0f;
    const float room = std::max(width - 17.0f - 40.0f, 60.0f);
    EXPECT_LE(text, room + 0.5f) << width;
    EXPECT_GE(text, room - 14.0f) << width;  // within a glyph and the ellipsis of the room
  }
}

}  // namespace
}  // namespace drav::agent
