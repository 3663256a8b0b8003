/*
 * Covers how long links are shortened for display, and how an optional side panel slot takes over
 * a document or is copied. The slot tests compare whole items, so something left over from the
 * replaced plan shows up as a difference.
 */
#include "agent/state/side_panel_item.h"

#include <gtest/gtest.h>

#include "agent/ui/helpers/link_feedback.h"

namespace drav::agent {
namespace {

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(LinkDisplay, MultibyteLinksAreCutAtCharacters) {
  // 72 characters of two, three and four bytes each are shown whole.
  for (std::string_view ch : {"é", "€", "😀"}) {
    const std::string l72 = repeat(ch, 72);
    EXPECT_EQ(link_display_text(l72), l72);
    // 73 become 52 + "…" + 16 = 69 characters.
    const std::string l73 = repeat(ch, 73);
    EXPECT_EQ(link_display_text(l73), repeat(ch, 52) + "…" + repeat(ch, 16)) << ch;
  }
  // The head keeps 52 characters (51 a and ü) and the tail 16 (€ and 15 c), so exactly the five b
  // between them give way to the ellipsis.
  const std::string mixed = repeat("a", 51) + "ü" + repeat("b", 5) + "€" + repeat("c", 15);  // 73 characters
  EXPECT_EQ(link_display_text(mixed), repeat("a", 51) + "ü…" + "€" + repeat("c", 15));
  EXPECT_EQ(link_display_text(""), "");
}

TEST(SidePanelItem, HoldingADocumentReplacesThePlan) {
  std::optional<SidePanelItem> slot =
      SidePanelItem{"Plan", std::string(1000, 'p'), "the prompt", std::nullopt, true, 1};
  hold_document(slot, "Notes", "# Notes", "/tmp/notes.md");
  ASSERT_TRUE(slot);
  // The plan's prompt and flag are dropped, and status goes from 1 to 2, the value an empty slot
  // gets below as well.
  EXPECT_EQ(*slot, (SidePanelItem{"Notes", "# Notes", "", std::string("/tmp/notes.md"), false, 2}));

  std::optional<SidePanelItem> empty;
  hold_document(empty, "Document", "", "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 2);
  EXPECT_EQ(empty->file, std::optional<std::string>(""));
  EXPECT_TRUE(empty->prompt.empty());
}

TEST(SidePanelItem, ACopyKeepsEveryFieldAndLeavesTheHeldItem) {
  const SidePanelItem held{"T", "M", "P", std::string("/f"), true, 3};
  SidePanelItem copy = held;
  EXPECT_EQ(copy, held);
  copy.markdown += "x";
  EXPECT_EQ(held.markdown, "M");
  const SidePanelItem no_file{"T", "M", "", std::nullopt, false, 0};
  EXPECT_FALSE(SidePanelItem(no_file).file);
}

}  // namespace
}  // namespace drav::agent
