/*
 * Pins down the diff shown before a file change: its rows, numbering, hunk borders, size limits
 * and counts. build_edit_preview turns an optional old text and a new text into rows,
 * line_diff_counts gives a shorter form with the same kind of counts, and read_preview_base
 * supplies the old text or says why there is none. The helpers flatten rows to strings so that a
 * whole preview compares at once. A last test checks the counts against the diff program on random
 * texts.
 */
#include "agent/relay_client/tools/edit_preview.h"

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "drav/platform/child_commands.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::relay;
namespace fs = std::filesystem;

// Both ends are included, so numbered(1, 9) gives nine lines, and a range with to below from gives
// an empty text.
std::string numbered(int from, int to, const std::string& stem = "line") {
  std::string s;
  for (int i = from; i <= to; ++i) s += stem + std::to_string(i) + "\n";
  return s;
}

// Flattens a row to kind:line:text with "-" for a missing line number. Kind 0 is a hunk header, 1
// an unchanged line, 2 an added one and 3 a removed one.
std::vector<std::string> texts(const EditPreview& p) {
  std::vector<std::string> out;
  for (const auto& r : p.rows)
    out.push_back(std::to_string(r.kind) + ":" + (r.line ? std::to_string(*r.line) : "-") + ":" + r.text);
  return out;
}

TEST(EditPreview, NewFileAndIdentical) {
  // nullopt says there was no file at all, which sets is_new and makes the header start at -0,0.
  auto pv = build_edit_preview("n.txt", std::nullopt, "a\nb\nc\n");
  EXPECT_TRUE(pv.is_new);
  EXPECT_EQ(texts(pv), (std::vector<std::string>{"0:-:@@ -0,0 +1,3 @@", "2:1:a", "2:2:b", "2:3:c"}));
  EXPECT_EQ(pv.added, 3u);
  EXPECT_EQ(pv.path, "n.txt");
  auto same = build_edit_preview("s", std::string_view("a\nb\n"), "a\nb\n");
  EXPECT_TRUE(same.rows.empty());
  EXPECT_EQ(same.added + same.removed, 0u);
  EXPECT_FALSE(same.is_new);
  auto counts = line_diff_counts("a\nb\n", "a\nb\n");
  ASSERT_EQ(counts.lines.size(), 1u);
  // Even without a change the last common line is returned as context, so equal texts do not give
  // an empty list.
  EXPECT_EQ(counts.lines[0], (agent::DiffLine{0, "b"}));
  EXPECT_EQ(counts.added + counts.removed, 0u);
  // Line endings alone are not a change: CRLF against LF yields no rows.
  EXPECT_TRUE(build_edit_preview("c", std::string_view("a\r\nb\r\n"), "a\nb\n").rows.empty());
}

TEST(EditPreview, OneChangedLineInThirty) {
  std::string after = numbered(1, 9) + "changed\n" + numbered(11, 30);
  auto pv = build_edit_preview("f", std::string_view(numbered(1, 30)), after);
  EXPECT_EQ(texts(pv), (std::vector<std::string>{"0:-:@@ -7,7 +7,7 @@", "1:7:line7", "1:8:line8", "1:9:line9",
                                                 "3:10:line10", "2:10:changed", "1:11:line11", "1:12:line12",
                                                 "1:13:line13"}));
}

TEST(EditPreview, HunksJoinAcrossSixLinesNotSeven) {
  const std::string base = numbered(1, 20);
  // Builds the base again with an extra line after each listed position, so the unchanged stretch
  // between two changes can be set exactly.
  auto insert_after = [&](std::vector<int> at) {
    std::string s;
    for (int i = 1; i <= 20; ++i) {
      s += "line" + std::to_string(i) + "\n";
      for (int a : at)
        if (a == i) s += "new" + std::to_string(a) + "\n";
    }
    return s;
  };
  auto headers = [](const EditPreview& p) {
    int n = 0;
    for (const auto& r : p.rows) n += r.kind == 0;
    return n;
  };
  // After 5 and 11 there are six unchanged lines between the changes, which the three context
  // lines from each side fill completely, so the hunks join. With 5 and 12 one line is left
  // uncovered and they stay apart.
  EXPECT_EQ(headers(build_edit_preview("f", std::string_view(base), insert_after({5, 11}))), 1);
  EXPECT_EQ(headers(build_edit_preview("f", std::string_view(base), insert_after({5, 12}))), 2);
}

TEST(EditPreview, LargeMiddleAndCaps) {
  // The stems differ, so no line is shared and 20,001 lines go while 20,000 come. The counts stay
  // complete although the rows stop at 400; those are one header and 399 removals, because
  // removals come first.
  auto big = build_edit_preview("f", std::string_view(numbered(0, 20'000, "a")), numbered(0, 19'999, "b"));
  EXPECT_EQ(big.removed, 20'001u);
  EXPECT_EQ(big.added, 20'000u);
  ASSERT_EQ(big.rows.size(), 400u);
  for (std::size_t i = 1; i < big.rows.size(); ++i) EXPECT_EQ(big.rows[i].kind, 3) << i;

  // 400 characters is the longest text kept whole; one more is cut and counted in the suffix. The
  // tab becomes four spaces and the carriage return goes. Row 0 is the header, so the text starts
  // at row 1.
  auto wide = build_edit_preview("f", std::nullopt, std::string(401, 'w') + "\n" + std::string(400, 'v') + "\n\tx\r\n");
  EXPECT_EQ(wide.rows[1].text, std::string(400, 'w') + "\xE2\x80\xA6[+1 chars]");
  EXPECT_EQ(wide.rows[2].text, std::string(400, 'v'));
  EXPECT_EQ(wide.rows[3].text, "    x");

  // 499 lines plus the header are 500 rows, of which 400 are kept and 100 reported as omitted.
  auto many = build_edit_preview("f", std::nullopt, numbered(1, 499));
  EXPECT_EQ(many.rows.size(), 400u);
  EXPECT_EQ(many.omitted, 100u);
}

TEST(EditPreview, LineDiffCounts) {
  auto one = line_diff_counts("a\nb\nc\n", "a\nb\nX\nc\n");
  EXPECT_EQ(one.lines, (std::vector<agent::DiffLine>{{0, "b"}, {1, "X"}, {0, "c"}}));
  EXPECT_EQ(one.added, 1u);
  EXPECT_EQ(one.removed, 0u);
  auto lots = line_diff_counts("", numbered(1, 100));
  // Sixty lines and a closing ellipsis; the count below still covers all 100.
  ASSERT_EQ(lots.lines.size(), 61u);
  EXPECT_EQ(lots.lines.back(), (agent::DiffLine{0, "\xE2\x80\xA6"}));
  EXPECT_EQ(lots.added, 100u);
}

TEST(EditPreview, ReadPreviewBase) {
  test::TempDir dir;
  EXPECT_TRUE(std::holds_alternative<preview_base::NoEarlierFile>(read_preview_base(dir / "missing")));
  EXPECT_TRUE(std::holds_alternative<preview_base::Unusable>(read_preview_base(dir.path())));
  std::ofstream(dir / "f", std::ios::binary) << "caf\xE9\n";
  fs::create_symlink(dir / "f", dir / "l");
  // A link is refused even though its target is a readable file.
  EXPECT_TRUE(std::holds_alternative<preview_base::Unusable>(read_preview_base(dir / "l")));
  // The byte E9 alone is not valid UTF-8, so it is replaced by U+FFFD and the text can still be
  // shown.
  EXPECT_EQ(std::get<std::string>(read_preview_base(dir / "f")), "caf\xEF\xBF\xBD\n");
}

// GNU diff is the oracle: for one changed region its minimal script fixes both counts.
TEST(EditPreview, CountsMatchGnuDiffOnRandomPairs) {
  test::TempDir dir;
  // The fixed seed makes each run use the same pairs, so a failure can be repeated.
  std::mt19937 rng(20261217);
  // With four possible lines repeats are frequent, so the replaced region often shares lines with
  // what replaces it and the smallest diff is not obvious.
  auto line = [&] { return std::string(1, static_cast<char>('a' + rng() % 4)); };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> a;
    const int n = 5 + static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) a.push_back(line());
    const int at = static_cast<int>(rng() % (n + 1));
    // Limits the removal to what remains after at, which may equal n; then nothing is dropped and
    // the new lines are appended.
    const int drop = std::min(n - at, static_cast<int>(rng() % 8));
    const int put = static_cast<int>(rng() % 8);
    std::vector<std::string> b(a.begin(), a.begin() + at);
    for (int i = 0; i < put; ++i) b.push_back(line());
    b.insert(b.end(), a.begin() + at + drop, a.end());
    std::string ta, tb;
    for (const auto& l : a) ta += l + "\n";
    for (const auto& l : b) tb += l + "\n";
    std::ofstream(dir / "a", std::ios::binary) << ta;
    std::ofstream(dir / "b", std::ios::binary) << tb;
    auto out = platform::shell_command_in_dir("diff a b", dir.path()).output();
    // Checks that the program ran, not its exit status, because diff exits with 1 when the files
    // differ.
    ASSERT_TRUE(out);
    int plus = 0, minus = 0;
    std::size_t from = 0;
    const std::string& d = out->stdout_text;
    while (from < d.size()) {
      const std::size_t nl = d.find('\n', from);
      // from always stands at the start of a line, so a > or < is diff's own mark and not part of
      // the text.
      if (d[from] == '>') ++plus;
      if (d[from] == '<') ++minus;
      from = nl == std::string::npos ? d.size() : nl + 1;
    }
    auto pv = build_edit_preview("f", std::string_view(ta), tb);
    ASSERT_EQ(pv.added, static_cast<std::uint32_t>(plus)) << ta << "---\n" << tb;
    ASSERT_EQ(pv.removed, static_cast<std::uint32_t>(minus)) << ta << "---\n" << tb;
  }
}

}  // namespace
