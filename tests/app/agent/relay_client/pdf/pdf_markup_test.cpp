/*
 * Checks the exact markup that the Markdown converter writes for the typesetting engine, and the
 * pictures it hands over beside it. The helper body converts a snippet under the fixed title T and
 * strips the shared preamble and title, which leaves the part that a table of cases can compare.
 * One test also passes the result to the engine's own checker, since markup can match the expected
 * text and still not parse. Picture names come from a counter shared by the whole process, so the
 * picture tests work from the counter's value at their start or count distinct names.
 */
#include "agent/relay_client/pdf/pdf_markup.h"

#include <gtest/gtest.h>

#include <set>

#include "image_fixtures.h"
#include "drav/typeset/typeset.h"
#include "pdf_checks.h"
#include "support/temp_home.h"

using namespace drav;
using relay::markdown_to_typeset_markup;
using relay::markup_escape;

namespace {

// The preamble ends inside an open heading bracket, so the title and its closing bracket belong to
// the head that is cut off, and only markup converted with the title T fits. A mismatch is
// reported without stopping the test; substr throws if the markup is shorter than the head.
std::string after_preamble(const relay::TypesetMarkup& m) {
  std::string head = std::string(relay::kMarkupPreamble) + "T]\n";
  EXPECT_TRUE(m.markup.starts_with(head));
  return m.markup.substr(head.size());
}

std::string body(const std::string& md, const std::filesystem::path& base = "/nonexistent") {
  return after_preamble(markdown_to_typeset_markup(md, "T", base));
}

// Stops inside the open content bracket: an expectation adds the badge's word and then "])", which
// closes the content and the box.
const std::string kGreenOk =
    "#box(fill: rgb(\"#dcfce7\"), stroke: 0.5pt + rgb(\"#bbf7d0\"), radius: 9pt, inset: (x: 7pt, y: 1.5pt), "
    "text(fill: rgb(\"#15803d\"), size: 8.5pt, weight: 600)[";

}  // namespace

TEST(TypesetMarkup, PreambleIsSeventeenLinesOf951Bytes) {
  EXPECT_EQ(relay::kMarkupPreamble.size(), 951u);
  // Sixteen newlines make seventeen lines because the last one, the open title heading, has no
  // newline: the title must follow it directly.
  EXPECT_EQ(std::count(relay::kMarkupPreamble.begin(), relay::kMarkupPreamble.end(), '\n'), 16);
  EXPECT_TRUE(relay::kMarkupPreamble.starts_with("#set page(margin: (x: 16mm, y: 18mm))\n"));
  EXPECT_TRUE(relay::kMarkupPreamble.ends_with("  text(fill: rgb(\"#e2e8f0\"), it))\n#heading(level: 1)["));
  auto empty = markdown_to_typeset_markup("", "", "/");
  EXPECT_EQ(empty.markup, std::string(relay::kMarkupPreamble) + "]\n");
  EXPECT_TRUE(empty.images.empty());
  // The title is escaped like body text but not trimmed, so the spaces around a_b stay.
  EXPECT_EQ(markdown_to_typeset_markup("", " a_b ", "/").markup, std::string(relay::kMarkupPreamble) + " a\\_b ]\n");
}

TEST(TypesetMarkup, EighteenCharactersAreEscaped) {
  const std::string special = "\"#$'*+-/<=>@[\\]_`~";
  ASSERT_EQ(special.size(), 18u);
  std::string expected;
  for (char c : special) expected += std::string("\\") + c;
  EXPECT_EQ(markup_escape(special), expected);
  // Characters outside the set pass through unchanged, among them round brackets, which matter
  // only right after an inline call.
  EXPECT_EQ(markup_escape("100% {a}: (b) & ; \u00e9 \n"), "100% {a}: (b) & ; \u00e9 \n");
  EXPECT_EQ(markup_escape("snake_case = x"), "snake\\_case \\= x");
  // Text that goes inside a quoted string of the markup has its own escape: here the backslash and
  // the quote each gain one backslash.
  EXPECT_EQ(relay::markup_string_escape("a\\b\"c"), "a\\\\b\\\"c");
}

// A level-four heading is written as level three, because the cases expect deeper levels to be
// folded. A single newline becomes a space, while two trailing spaces give the engine's backslash
// break. A badge needs both a fitting label and a value that is a status word as a whole, so
// "Status: went fine today" and "Note: PASS" stay plain text.
TEST(TypesetMarkup, BlocksAndInlines) {
  struct Case {
    const char* md;
    std::string out;
  } cases[] = {
      {"# One", "\n#heading(level: 1)[One]\n"},
      {"#### Four", "\n#heading(level: 3)[Four]\n"},
      {"a *b* __c__ ~~d~~", "\na _b_ *c* #strike[d]\n"},
      {"[x](<http://e.com/\"q\\\\>)", "\n#link(\"http://e.com/\\\"q\\\\\")[x]\n"},
      {"`a\"b\\c`", "\n#box(fill: rgb(\"#fdf2f8\"), radius: 4pt, inset: (x: 4pt, y: 0.5pt), text(fill: rgb(\"#9d174d\"), "
                    "raw(\"a\\\"b\\\\c\")))\n"},
      {"one\ntwo  \nthree", "\none two \\\nthree\n"},
      {"---", "\n#line(length: 100%, stroke: 0.5pt + rgb(\"#e5e7eb\"))\n"},
      {"a <br> b", "\na \n b\n"},
      {"<div>\nshown\n</div>", "shown\n"},
      {"x <b>bold</b> y", "\nx bold y\n"},
      {"Status: PASS", "\n*Status:* " + kGreenOk + "PASS])\n"},
      {"Status: went fine today", "\nStatus: went fine today\n"},
      {"Note: PASS", "\nNote: PASS\n"},
      {"2024\\. Results", "\n2024. Results\n"},
      {"2024. Results", "\n+ Results\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(body(c.md), c.out) << c.md;
}

// Text that starts with "(" or "." right after a code span, a link or a badge would go on with
// that call in the engine; it must stay text, and the engine must accept the whole.
TEST(TypesetMarkup, TextRightAfterAnInlineCallStaysText) {
  const std::string code_a = "#box(fill: rgb(\"#fdf2f8\"), radius: 4pt, inset: (x: 4pt, y: 0.5pt), text(fill: "
                             "rgb(\"#9d174d\"), raw(\"a\")))";
  struct Case {
    std::string md;
    std::string out;
  } cases[] = {
      {"`a`(", "\n" + code_a + "\\(\n"},
      {"`\xff`(", "\n" + code_a.substr(0, code_a.size() - 5) + "\xEF\xBF\xBD\")))\\(\n"},
      {"`a`.field", "\n" + code_a + "\\.field\n"},
      {"[x](http://e.test)(note)", "\n#link(\"http://e.test\")[x]\\(note)\n"},
      {"`a` (spaced)", "\n" + code_a + " (spaced)\n"},
      {"(plain) text", "\n(plain) text\n"},
  };
  for (const Case& c : cases) {
    const auto m = markdown_to_typeset_markup(c.md, "T", "/nonexistent");
    EXPECT_EQ(after_preamble(m), c.out) << c.md;
    // An empty result means that the checker had no complaint. It gets the whole markup with the
    // preamble, as the engine would.
    EXPECT_TRUE(typeset::check_markup(m.markup, m.images).empty()) << c.md;
  }
}

// A blank line between items makes the list loose, and each item's paragraph then stands on its
// own line after the dash. Tight items keep their text beside the marker, and a nested item's
// three spaces of indent become two.
TEST(TypesetMarkup, ListsAndTasks) {
  EXPECT_EQ(body("- [x] done\n- [ ] open\n"), "\n- \u2611 done\n- \u2610 open\n");
  EXPECT_EQ(body("1. a\n   - b\n   - c\n2. d\n"), "\n+ a\n  - b\n  - c\n+ d\n");
  EXPECT_EQ(body("- a\n\n- b\n"), "\n- \na\n\n- \nb\n\n");
}

TEST(TypesetMarkup, CodeBlocks) {
  // Only the first word of "json title=x" becomes the language, and blank lines at the end of the
  // code are dropped. The code sits in a quoted string, so the backslash and n inside the JSON
  // come out as two backslashes and n.
  EXPECT_EQ(body("```json title=x\n{\"a\": \"\\n\"}\n\n\n```"),
            "\n#raw(block: true, lang: \"json\", \"{\\\"a\\\": \\\"\\\\n\\\"}\")\n");
  EXPECT_EQ(body("    indented\n"), "\n#raw(block: true, \"indented\")\n");
  // Bytes that are not UTF-8 become U+FFFD, title included, so the engine can read the markup.
  auto bad = markdown_to_typeset_markup("```\na\xec" "b\n```", "T\xc3", "/");
  // The input literal is split after \xec because the following b is a hex digit and would
  // otherwise be read as part of the escape.
  EXPECT_TRUE(bad.markup.ends_with("T\ufffd]\n\n#raw(block: true, \"a\ufffdb\")\n")) << bad.markup;
}

TEST(TypesetMarkup, TablesWithBadges) {
  // A cell becomes a badge when its plain text is a status word: "ok" does, while a link showing
  // ok keeps its link and "ok_2" is merely escaped. The header row sets its own white text to
  // stand out on the dark fill of row 0.
  std::string expected =
      "\n#table(columns: (1fr, 1fr), stroke: 0.5pt + rgb(\"#d1d5db\"), inset: (x: 8pt, y: 4.5pt), fill: (_, row) => "
      "if row == 0 { rgb(\"#1e293b\") } else if calc.even(row) { rgb(\"#f8fafc\") } else { white },\n"
      "table.header([#text(fill: white, weight: 600)[Step]], [#text(fill: white, weight: 600)[State]]),\n"
      "[Build],\n[" + kGreenOk + "ok])],\n"
      "[#link(\"http://x\")[ok]],\n[#link(\"http://x\")[ok]],\n"
      "[" + std::string(33, 'a') + "],\n[ok\\_2],\n)\n";
  EXPECT_EQ(body("| Step | State |\n|---|---|\n| Build | ok |\n| [ok](http://x) | [ok](http://x) |\n| " +
                 std::string(33, 'a') + " | ok_2 |\n"),
            expected);
}

TEST(TypesetMarkup, CalloutsAndFootnotes) {
  // The label at the start of the quote picks the colours and stays in the text; a quote without
  // one gets the blue look.
  EXPECT_EQ(body("> Warning: mind the gap\n"),
            "\n#block(fill: rgb(\"#fffbeb\"), stroke: (left: 4pt + rgb(\"#d97706\")), radius: (right: 6pt), inset: 8pt, "
            "width: 100%, text(fill: rgb(\"#92400e\"))[Warning: mind the gap])\n");
  EXPECT_EQ(body("> plain words\n"),
            "\n#block(fill: rgb(\"#eff6ff\"), stroke: (left: 4pt + rgb(\"#3b82f6\")), radius: (right: 6pt), inset: 8pt, "
            "width: 100%, text(fill: rgb(\"#1e3a8a\"))[plain words])\n");
  // The reference shows a number, not its label a, and the note itself moves below a rule at the
  // end.
  EXPECT_EQ(body("Claim[^a].\n\n[^a]: Note.\n"),
            "\nClaim#super[1].\n\n#line(length: 100%, stroke: 0.5pt + rgb(\"#e5e7eb\"))\n"
            "#text(size: 8.5pt)[#super[1] Note.]\\\n");
}

// The size limit includes its bound: 3 * 1024 * 1024 = 3,145,728 bytes are embedded and one byte
// more is refused. The file's extension is matched without regard to case, and a WebP picture is
// handed over as PNG.
TEST(TypesetMarkup, ImagesAreEmbeddedUnderUniqueNames) {
  test::TempDir dir;
  test::write_bytes(dir / "Photo.JPEG", test::jpeg_bytes());
  test::write_bytes(dir / "exact.png", std::string(3'145'728, 'p'));
  test::write_bytes(dir / "over.png", std::string(3'145'729, 'p'));
  test::write_bytes(dir / "pic.webp", test::webp_bytes());
  test::write_bytes(dir / "bad.webp", "RIFF0000WEBPjunk");
  test::write_bytes(dir / "pic.bmp", "BM");
  std::string md =
      "![*alt* words](Photo.JPEG)\n\n![](exact.png)\n\n![](over.png)\n\n![](pic.webp)\n\n![](bad.webp)\n\n"
      "![](pic.bmp)\n\n![](missing.png)\n\n![](https://example.com/x.png)\n";
  // Read before the conversion, since the names depend on how many pictures earlier tests
  // converted. The JPEG takes first, exact.png first + 1 and pic.webp first + 2, so the oversized
  // file between them takes no number.
  std::uint64_t first = relay::peek_markup_image_counter();
  auto m = markdown_to_typeset_markup(md, "T", dir.path());
  std::string n0 = "/img" + std::to_string(first);
  std::string n1 = "/img" + std::to_string(first + 1);
  std::string n2 = "/img" + std::to_string(first + 2);
  std::string n4 = "/img" + std::to_string(first + 4);
  // The grey line that replaces a picture which cannot be embedded. Its text must be passed in
  // already escaped.
  auto note = [](const std::string& text) {
    return "\n#text(fill: rgb(\"#94a3b8\"), style: \"italic\", size: 8.5pt)[" + text + "]\n";
  };
  std::string expected = "\n\n#image(\"" + n0 + ".jpg\", width: 100%)\n\n\n\n#image(\"" + n1 +
                         ".png\", width: 100%)\n\n\n" + note("\\[image too large (\\>3MB): over.png\\]") +
                         "\n\n\n#image(\"" + n2 + ".png\", width: 100%)\n\n\n" +
                         note("\\[unreadable webp: bad.webp\\]") + "\n\n" +
                         note("\\[unsupported image type: pic.bmp\\]") + "\n\n" +
                         note("\\[image not found: missing.png\\]") + "\n\n" +
                         note("\\[external image not embedded: https:\\/\\/example.com\\/x.png\\]") + "\n";
  EXPECT_EQ(after_preamble(m), expected);
  // The alternative text is dropped even when the picture is embedded.
  EXPECT_EQ(m.markup.find("alt"), std::string::npos);
  EXPECT_EQ(m.markup.find("words"), std::string::npos);
  ASSERT_EQ(m.images.size(), 3u);
  EXPECT_EQ(m.images[0].name, n0 + ".jpg");
  EXPECT_EQ(m.images[0].bytes, test::jpeg_bytes());
  EXPECT_EQ(m.images[1].bytes.size(), 3'145'728u);
  EXPECT_EQ(m.images[2].name, n2 + ".png");
  EXPECT_TRUE(m.images[2].bytes.starts_with("\x89PNG"));
  // The unsupported and unreadable pictures took their numbers too.
  EXPECT_EQ(relay::peek_markup_image_counter(), first + 5);
  (void)n4;

  // The counter goes on across calls, so a second document cannot reuse a name of the first.
  auto again = markdown_to_typeset_markup("![](Photo.JPEG)", "T", dir.path());
  ASSERT_EQ(again.images.size(), 1u);
  EXPECT_EQ(again.images[0].name, "/img" + std::to_string(first + 5) + ".jpg");
}

TEST(TypesetMarkup, ConcurrentConversionsNeverShareANumber) {
  test::TempDir dir;
  test::write_bytes(dir / "a.png", test::png_bytes(4, 4));
  std::vector<std::thread> threads;
  std::vector<std::vector<std::string>> names(4);
  for (int t = 0; t < 4; ++t) {
    // The thread number is copied because the loop changes it. Each thread appends to its own
    // list, so the lists need no lock.
    threads.emplace_back([&, t] {
      for (int k = 0; k < 50; ++k) {
        for (auto& img : markdown_to_typeset_markup("![](a.png)", "T", dir.path()).images) names[t].push_back(img.name);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (auto& v : names) all.insert(v.begin(), v.end());
  // Four threads with 50 conversions each give 200 names; a number used twice would collapse in
  // the set and lower the count.
  EXPECT_EQ(all.size(), 200u);
}
