/*
 * Checks the popup that lists saved conversations: moving, searching, opening, dismissing and the
 * texts it shows. The picker reads its list and counts from a PickerEnv and keeps its state on the
 * Pane, where a choice appears as open_conversation_request and closing clears
 * conversation_picker_request. PickerRig draws it while that request is set and keeps the last
 * PickerFrame, so tests can read texts and row counts without looking at pixels. The last two
 * tests call the text functions directly, with no window.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "pane/prompt/conversation_picker.h"
#include "support/ui_harness.h"

namespace {

using drav::pane::ConversationListEntry;
using drav::pane::Pane;
using drav::pane::PickerEnv;
using drav::pane::PickerFrame;

// Entry i has the id "id" plus i, a flag of 0 or 1 by turns, and an age of i hours, so the list
// runs from newest to oldest.
PickerEnv env_with(std::size_t n, std::string_view prefix = "conversation") {
  PickerEnv env;
  env.now = std::chrono::system_clock::now();
  for (std::size_t i = 0; i < n; ++i)
    env.list.push_back(ConversationListEntry{"id" + std::to_string(i), std::uint8_t(i % 2),
                                             std::string(prefix) + " " + std::to_string(i), env.now - std::chrono::hours(i)});
  return env;
}

// Set env and any starting selection or query before running frames; the constructor has already
// asked for the picker to open.
struct PickerRig {
  drav::test::UiHarness h{drav::test::HarnessOptions{.width = 1000, .height = 900}};
  Pane pane;
  PickerEnv env;
  drav::ui::Rect anchor{{20, 800}, {700, 820}};
  PickerFrame frame;
  PickerRig() {
    pane.id = 3;
    pane.conversation_picker_request = true;
  }
  void frames(int n) {
    h.run(n, [&] {
      // Once the picker closes, drawing stops and frame keeps its last values, so later checks
      // must look at the pane.
      if (pane.conversation_picker_request) frame = drav::pane::run_conversation_picker(pane, anchor, env);
    });
  }
  void key(int chord) {
    h.chord(chord);
    frames(3);
  }
};

TEST(ConversationPicker, ArrowsWrapBothWays) {
  PickerRig r;
  r.env = env_with(3);
  // Starts on the last of three rows, so the first Down has to wrap.
  r.pane.picker_selected = 2;
  r.frames(2);
  r.key(ImGuiKey_DownArrow);
  EXPECT_EQ(r.pane.picker_selected, 0u);
  r.key(ImGuiKey_UpArrow);
  EXPECT_EQ(r.pane.picker_selected, 2u);
  r.key(ImGuiKey_UpArrow);
  EXPECT_EQ(r.pane.picker_selected, 1u);
}

TEST(ConversationPicker, EnterContinuesShiftEnterSplits) {
  for (bool shift : {false, true}) {
    PickerRig r;
    r.env = env_with(5);
    r.pane.picker_selected = 3;
    r.frames(2);
    r.key(shift ? (ImGuiMod_Shift | ImGuiKey_Enter) : ImGuiKey_Enter);
    ASSERT_TRUE(r.pane.open_conversation_request.has_value());
    EXPECT_EQ(r.pane.open_conversation_request->id, "id3");
    // Entry 3 carries 3 % 2 = 1, which shows that the flag comes from the chosen row and not from
    // a default.
    EXPECT_EQ(r.pane.open_conversation_request->flag, 1);
    EXPECT_EQ(r.pane.open_conversation_request->in_new_tab, shift);
    EXPECT_FALSE(r.pane.conversation_picker_request);
  }
}

TEST(ConversationPicker, OnlyTheFirstFiftyAreSearchedCaseIgnored) {
  PickerRig r;
  r.env = env_with(51, "Deploy");
  // Number 49 is the fiftieth entry, the last one searched; upper case in the query must still
  // match "Deploy 49".
  r.pane.picker_query = "DEPLOY 49";
  r.frames(2);
  EXPECT_EQ(r.frame.matches, 1u);
  PickerRig t;  // a fresh picker, typing the query into its field
  t.env = r.env;
  t.frames(2);
  // Typed without clicking first, so this also checks that the search field takes the focus when
  // the picker opens.
  t.h.type_text("deploy 50");  // the 51st
  t.frames(3);
  EXPECT_EQ(t.pane.picker_query, "deploy 50");
  auto& r2 = t;
  EXPECT_EQ(r2.frame.matches, 0u);
  EXPECT_EQ(r2.frame.message, "No matches");
  EXPECT_EQ(r2.frame.footer, "esc to dismiss");
  // Enter without a match must neither open anything nor close the picker.
  r2.key(ImGuiKey_Enter);
  EXPECT_FALSE(r2.pane.open_conversation_request.has_value());
  EXPECT_TRUE(r2.pane.conversation_picker_request);
}

TEST(ConversationPicker, EmptyListTexts) {
  PickerRig r;
  r.env = env_with(0);
  r.env.counts.other_accounts_conversations = 1;
  r.env.counts.other_accounts = 1;
  r.env.counts.signed_out = 2;
  r.frames(2);
  // The conversations of other accounts and the signed-out ones are added, 1 + 2 = 3; the number
  // of accounts is not part of the sum.
  EXPECT_EQ(r.frame.message, "None in this account — 3 saved elsewhere on this device");
  r.env.counts = {};
  r.frames(1);
  EXPECT_EQ(r.frame.message, "No saved conversations yet");
  r.env = env_with(2);
  r.frames(1);
  EXPECT_EQ(r.frame.footer, "↵ continue in this pane   Shift+↵ open in split   ↑ ↓ to navigate   esc to dismiss");
}

TEST(ConversationPicker, RowsShownFollowTheRoomAboveTheAnchor) {
  PickerRig r;
  r.env = env_with(30);
  r.frames(2);
  ASSERT_EQ(r.frame.rows_shown, 14u);
  // What the popup needs besides its rows, measured from a full one of 14, so the cases below do
  // not depend on the exact size of the field and footer.
  const float chrome = r.frame.rect.height() - 14 * drav::pane::kPickerRowHeight;
  ASSERT_GT(chrome, 0.0f);
  // Pairs of rows that fit above the anchor and rows expected: 8 gives 8, 20 stops at the cap of
  // 14, and 0 still shows one.
  for (auto [room, want] : {std::pair{8, 8u}, std::pair{20, 14u}, std::pair{0, 1u}}) {
    const float top = 16.0f + chrome + float(room) * drav::pane::kPickerRowHeight + 5.0f;
    r.anchor = drav::ui::Rect{{20, top}, {700, top + 20}};
    r.frames(2);
    EXPECT_EQ(r.frame.rows_shown, want) << room;
  }
}

TEST(ConversationPicker, EscapeAndOutsidePressDismiss) {
  PickerRig r;
  r.env = env_with(3);
  r.frames(2);
  r.key(ImGuiKey_Escape);
  EXPECT_FALSE(r.pane.conversation_picker_request);
  PickerRig c;
  c.env = env_with(3);
  c.frames(2);
  // Far to the right of the anchor, which ends at 700, and near the top of the window.
  c.h.click(990, 20);
  c.frames(4);
  EXPECT_FALSE(c.pane.conversation_picker_request);
  EXPECT_FALSE(c.pane.open_conversation_request.has_value());
}

TEST(ConversationPicker, RelativeAges) {
  using namespace std::chrono;
  // Taken once and passed in, so the ages sit exactly on their limits however slowly the test
  // runs.
  const auto now = system_clock::now();
  struct Case {
    seconds ago;
    const char* want;
  };
  // A time in the future counts as just now, and units round down: 7199 seconds, one short of two
  // hours, is still 1 hr.
  const Case cases[] = {{seconds(-5), "just now"}, {seconds(59), "just now"},    {seconds(60), "1 min ago"},
                        {seconds(300), "5 mins ago"}, {seconds(7199), "1 hr ago"}, {seconds(7200), "2 hrs ago"},
                        {seconds(86400), "1 day ago"}, {seconds(172800), "2 days ago"},
                        {seconds(1209600), "2 weeks ago"}};
  for (const Case& c : cases) EXPECT_EQ(drav::pane::format_relative_age(now - c.ago, now), c.want) << c.ago.count();
}

TEST(ConversationPicker, OutsideCountSentence) {
  // Two conversations in one other account and one signed out make 3; the older folder's count is
  // 0 and gets no clause.
  drav::pane::OutsideConversationCounts c{2, 1, 1, 0};
  EXPECT_EQ(drav::pane::pluralized_count_text(c, false),
            "3 saved conversations on this device belong to accounts you are not signed in to — 2 in 1 other account "
            "signed in on this device, 1 saved while signed out.");
  // The flag changes the wording to "not part of this account", and a total of one takes the
  // singular noun and verb.
  EXPECT_EQ(drav::pane::pluralized_count_text({0, 0, 0, 1}, true),
            "1 saved conversation on this device is not part of this account — 1 still in Drav's older, pre-account "
            "folder.");
  // With nothing to count there is no sentence, rather than one about 0 conversations.
  EXPECT_EQ(drav::pane::pluralized_count_text({}, true), std::nullopt);
}

}  // namespace
