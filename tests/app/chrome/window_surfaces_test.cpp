// Words and placement of the window's cards: sign-in, cloud jobs, export, prompt templates.
#include "app/chrome/window_surfaces.h"

#include <gtest/gtest.h>

namespace drav::app {
namespace {

TEST(SignInOut, CardPlacement) {
  auto p = sign_in_card_placement(0, 0, 300, 600, 0);
  EXPECT_EQ(p.width, 280);
  EXPECT_EQ(p.left, 10);
  EXPECT_EQ(p.top, 110);  // centre 300 - 190
  EXPECT_EQ(p.close_x, 10 + 280 - 44);
  EXPECT_EQ(p.close_y, 128);
  EXPECT_EQ(p.max_height, 600 - 110 - 64);
  auto narrow = sign_in_card_placement(0, 0, 200, 600, 0);
  EXPECT_EQ(narrow.width, 200);
  EXPECT_EQ(narrow.left, 0);
  EXPECT_EQ(sign_in_card_placement(0, 0, 1000, 800, 0).width, 460);
  EXPECT_EQ(sign_in_card_placement(0, 0, 400, 800, 0).width, 360);
  // A known height centres the card; a short window keeps it near the top.
  EXPECT_EQ(sign_in_card_placement(0, 100, 800, 900, 300).top, 350);
  EXPECT_EQ(sign_in_card_placement(0, 0, 800, 200, 0).top, 40);
  EXPECT_EQ(sign_in_card_placement(0, 0, 800, 100, 0).top, 8);
  EXPECT_EQ(sign_in_card_placement(0, 0, 800, 100, 0).max_height, 120);  // the body scrolls
  auto w250 = sign_in_card_placement(0, 0, 250, 600, 0);
  EXPECT_EQ(w250.width, 250);
  EXPECT_EQ(w250.left, 0);
  // Centred on a whole point, where the toolkit puts the window.
  EXPECT_EQ(sign_in_card_placement(0, 0, 800, 700, 301).top, 199);
}

TEST(SignInOut, SignedInNotice) {
  EXPECT_EQ(signed_in_notice("  a@b.test \n"), "Signed in as a@b.test");
  EXPECT_EQ(signed_in_notice("   "), "Signed in");
  EXPECT_EQ(signed_in_notice(""), "Signed in");
}

TEST(SessionSurfaces, CloudJobsPanelWidth) {
  EXPECT_EQ(cloud_jobs_panel_width(700), 280);
  EXPECT_EQ(cloud_jobs_panel_width(1000), 320);
}

TEST(ExportShareHandoff, SizeTexts) {
  struct Case {
    std::uint64_t bytes;
    const char* want;
  } cases[] = {{0, "0 bytes"},       {1023, "1023 bytes"}, {1024, "1 KB"},        {2047, "1 KB"},
               {1048575, "1023 KB"}, {1048576, "1.0 MB"},  {1572864, "1.5 MB"}, {10 * 1048576ull + 1, "10.0 MB"}};
  for (const auto& c : cases) EXPECT_EQ(export_size_text(c.bytes), c.want) << c.bytes;
  EXPECT_EQ(export_done_notice("/tmp/x.zip", 1024), "Exported to /tmp/x.zip (1 KB). Check it for secrets before sharing.");
}

TEST(NewSessionMenu, FillPromptPlaceholders) {
  EXPECT_EQ(fill_prompt_placeholders("Fix {{file}} and {{ file }} in {{dir}}", {{"file", "a.txt"}, {"dir", "docs"}}),
            "Fix a.txt and a.txt in docs");
  EXPECT_EQ(fill_prompt_placeholders("keep {{file }} and {{other}}", {{"file", "a"}}), "keep {{file }} and {{other}}");
  // A value holding a later name's placeholder is filled again by that later entry.
  EXPECT_EQ(fill_prompt_placeholders("{{a}}", {{"a", "{{b}}"}, {"b", "x"}}), "x");
  EXPECT_EQ(fill_prompt_placeholders("{{b}}", {{"a", "x"}, {"b", "{{a}}"}}), "{{a}}");
}

}  // namespace
}  // namespace drav::app
