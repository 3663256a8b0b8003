/*
 * Checks two pure string helpers against tables: one joins text onto a prompt buffer, the other
 * shortens text to its first line.
 */
#include "pane/text_util.h"

#include <gtest/gtest.h>

namespace drav::pane {
namespace {

// A space goes in unless the buffer is empty or ends in a space or line feed; a tab still gets
// one.
TEST(PaneText, AppendWithSpace) {
  struct Case {
    std::string buffer, text, want;
  };
  const Case cases[] = {
      {"", "hello", "hello"},
      {"ls", "hello", "ls hello"},
      {"ls ", "hello", "ls hello"},
      {"ls\n", "hello", "ls\nhello"},
      {"ls\t", "hello", "ls\t hello"},
  };
  for (const auto& c : cases) {
    std::string b = c.buffer;
    append_with_space(b, c.text);
    EXPECT_EQ(b, c.want) << "buffer [" << c.buffer << "]";
  }
}

TEST(PaneText, FirstLinePreview) {
  const std::string fifty(50, 'x');
  const std::string twenty_eight(28, 'y');
  struct Case {
    std::string text;
    std::size_t max;
    std::string want;
  };
  const Case cases[] = {
      {"  make test\r\nmore text", 40, "make test"},
      {"no line feed", 40, "no line feed"},
      {fifty, 28, std::string(27, 'x') + "\u2026"},
      {twenty_eight, 28, twenty_eight},
      // Each of these characters is three bytes but counts once.
      {"\u00e9\u00e9\u00e9\u00e9\u00e9", 5, "\u00e9\u00e9\u00e9\u00e9\u00e9"},
      {"\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d", 4, "\u4e2d\u4e2d\u4e2d\u2026"},
      {"\n second", 40, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(first_line_preview(c.text, c.max), c.want) << c.text;
  // The limit counts characters, not bytes: 27 x's and the ellipsis make 28 characters but 30
  // bytes.
  EXPECT_EQ(first_line_preview(fifty, 28).size(), 27u + 3u);
}

}  // namespace
}  // namespace drav::pane
