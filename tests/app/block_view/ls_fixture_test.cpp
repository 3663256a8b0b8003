// Captured `ls --color=always` output: its coloured names take the themed palette.
#include <gtest/gtest.h>

#include "block_view/block_list.h"
#include "block_view/render.h"
#include "support/block_fixture.h"
#include "support/test_dirs.h"

namespace drav::block_view {
namespace {

// Follows one stored block from the JSON fixture through ANSI parsing to the themed colour.
TEST(SpanColorCapturedLs, ArchiveRedIsThemedInBothThemes) {
  auto fixture = test::load_block_fixture(std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/blocks/ls-color.json");
  ASSERT_TRUE(fixture) << fixture.error().message;
  ASSERT_EQ(fixture->blocks.size(), 2u);
  const auto& ls = fixture->blocks[0];
  const auto lines = shell::ansi_to_lines(ls.output);
  ASSERT_EQ(lines.size(), 1u);
  // Points into lines, which must therefore outlive it.
  const shell::StyledSpan* red = nullptr;
  for (const auto& s : lines[0].spans)
    if (s.text == "release.tar.gz") red = &s;
  ASSERT_NE(red, nullptr);
  // Parsing keeps the raw palette red; the theme is applied later, in span_color.
  EXPECT_EQ(red->fg, (shell::Rgb{0xCD, 0x31, 0x31}));
  // The mode is global to the process. The checks up to the restore use EXPECT, which carries on
  // after a failure, so the old mode is put back.
  const std::uint8_t saved = ui::g_theme_mode;
  ui::set_theme_mode(0);
  EXPECT_EQ(span_color(*red), ui::rgb(0xFF, 0x82, 0x72));
  ui::set_theme_mode(1);
  EXPECT_EQ(span_color(*red), ui::rgb(0xB3, 0x24, 0x2F));
  ui::set_theme_mode(saved);
  EXPECT_TRUE(is_listing_command(ls.command));
  EXPECT_EQ(fixture->blocks[1].state, shell::BlockState::Failed);
}

}  // namespace
}  // namespace drav::block_view
