// Findings read from a model's answer, located in an exported tree, and the two reports made of
// them. cmark-gfm, the library and the command, reads the sanitised Markdown to show it holds no raw HTML.
#include <gtest/gtest.h>

#include <cmark-gfm.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "drav/core/json/value.h"
#include "pr_review/report.h"
#include "support/temp_home.h"
#include "support/x_session.h"  // command_output

namespace drav::pr_review {
namespace {
namespace fs = std::filesystem;

// The tag sits directly after the opening fence, and the same fence closes the block, so a longer
// `fence` can wrap a body that holds three backquotes.
std::string fenced(const std::string& tag, const std::string& body, const std::string& fence = "```") {
  return fence + tag + "\n" + body + "\n" + fence + "\n";
}

TEST(PrReviewFindings, TheLastQualifyingBlockIsRead) {
  const std::string first = fenced("json", R"({"findings":[{"file":"a.rs","line":1,"title":"first"}]})");
  // This block also covers the lenient reading: the tag's case is ignored, "path" stands in for
  // "file", "+7" is read as 7, and the summary loses its outer spaces.
  const std::string last = fenced("JSON", R"({"summary":" all good ","findings":[{"path":"b.rs","line":"+7","title":"last"}]})");
  // None of these three may replace the block before them: the first has valid content under the
  // wrong tag, the second is not JSON, and "json5" is not taken for "json".
  const std::string later = fenced("diff", R"({"findings":[]})") + fenced("", "{not json") + fenced("json5", R"({"summary":"x"})");
  const ReviewAnswer a = parse_review_answer("Intro\n" + first + last + later);
  EXPECT_TRUE(a.structured);
  EXPECT_EQ(a.summary, "all good");
  ASSERT_EQ(a.findings.size(), 1u);
  EXPECT_EQ(a.findings[0].file, "b.rs");
  EXPECT_EQ(a.findings[0].line, 7u);

  // A four-backquote block is not closed by three; "```   " closes a three-backquote one.
  EXPECT_FALSE(parse_review_answer("````json\n{\"summary\":\"s\"}\n```\n").structured);
  EXPECT_TRUE(parse_review_answer("````json\n{\"summary\":\"s\"}\n`````\n").structured);
  EXPECT_TRUE(parse_review_answer("```\n{\"summary\":\"s\"}\n```   \n").structured);
  // Unclosed at the end: ignored, and the whole answer is the summary.
  const ReviewAnswer open = parse_review_answer("  Looks fine.\n```json\n{\"summary\":\"s\"}\n");
  EXPECT_FALSE(open.structured);
  // The fallback summary is trimmed at both ends, but the unclosed fence inside it is kept as
  // written.
  EXPECT_EQ(open.summary, "Looks fine.\n```json\n{\"summary\":\"s\"}");
  // A block without a tag counts as well, and a summary alone is enough to make the answer
  // structured, with an empty list of findings.
  const ReviewAnswer summary_only = parse_review_answer(fenced("", R"({"summary":"only"})"));
  EXPECT_TRUE(summary_only.structured);
  EXPECT_TRUE(summary_only.findings.empty());
}

TEST(PrReviewFindings, EachFindingIsReadForgivingly) {
  // Where `kept` is false the last two columns are placeholders, since the loop goes on before
  // comparing them. A finding needs a file and a whole, non-negative line number; an absent or
  // empty severity is read as low rather than losing the finding.
  const struct {
    const char* json;
    bool kept;
    std::uint64_t line;
    FindingSeverity severity;
  } cases[] = {
      {R"({"file":"a","line":3,"severity":" Critical "})", true, 3, FindingSeverity::high},
      {R"({"file":"a","line":" 12 ","severity":"moderate"})", true, 12, FindingSeverity::medium},
      {R"({"file":"a","line":1,"severity":"info"})", true, 1, FindingSeverity::low},
      {R"({"file":"a","line":1,"severity":"minor"})", true, 1, FindingSeverity::low},
      {R"({"file":"a","line":1,"severity":""})", true, 1, FindingSeverity::low},
      {R"({"file":"a","line":1,"severity":"MAJOR"})", true, 1, FindingSeverity::high},
      {R"({"file":"a","line":-1})", false, 0, FindingSeverity::low},
      {R"({"file":"a","line":1.5})", false, 0, FindingSeverity::low},
      {R"({"file":"a"})", false, 0, FindingSeverity::low},
      {R"({"file":7,"path":"p","line":2})", true, 2, FindingSeverity::low},
      {R"({"line":2})", false, 0, FindingSeverity::low},
      {R"([1])", false, 0, FindingSeverity::low},
  };
  for (const auto& c : cases) {
    auto f = ReviewFinding::deserialize(*json::parse_value(c.json));
    // This has to be an ASSERT: the lines below dereference `f`, which is only allowed once its
    // presence matches the table.
    ASSERT_EQ(f.has_value(), c.kept) << c.json;
    if (!f) continue;
    EXPECT_EQ(f->line, c.line) << c.json;
    EXPECT_EQ(f->severity, c.severity) << c.json;
  }
  // "description" is accepted as another name for the body, and both the path and the body are
  // trimmed.
  auto described = ReviewFinding::deserialize(*json::parse_value(R"({"file":" x ","line":1,"description":" why "})"));
  ASSERT_TRUE(described);
  EXPECT_EQ(described->file, "x");
  EXPECT_EQ(described->body, "why");
}

TEST(PrReviewFindings, PathsTextsAndSecrets) {
  // Spaces go first, then the leading "./", then one "a/" or "b/" as a diff would prefix it. Only
  // one such prefix is taken, so "a/b/c" becomes "b/c" and a real folder named "b" survives. A
  // backslash is kept as part of the name.
  EXPECT_EQ(normalize_finding_path(" ./b/src/main.rs"), "src/main.rs");
  EXPECT_EQ(normalize_finding_path("/abs/x"), "abs/x");
  EXPECT_EQ(normalize_finding_path("a/b/c"), "b/c");
  EXPECT_EQ(normalize_finding_path("././a\\b"), "a\\b");
  // The limit covers the kept text only: 201 characters give 200 plus the note, so the result is
  // longer than the limit passed in.
  EXPECT_EQ(cap_text(std::string(201, 't'), 200), std::string(200, 't') + "\u2026 [cut: 1 more characters]");
  EXPECT_EQ(cap_text("  short  ", 200), "short");
  // The value of eight digits is replaced at both places, while the one of seven digits leaves the
  // text as it was.
  EXPECT_EQ(redact_secret_text("k=1234567 and 12345678, 12345678", {" 1234567 ", "12345678"}),
            "k=1234567 and [redacted], [redacted]");
  ::setenv("GITHUB_TOKEN", "ghp_secretvalue", 1);
  ::setenv("GROQ_API_KEY", "   ", 1);
  // The values are read from the environment here, so this has to run between setting and
  // unsetting the variables. They are unset before the checks so that later tests in the same
  // process don't see them.
  const auto secrets = collect_secret_values(secret_variable_names());
  ::unsetenv("GITHUB_TOKEN");
  ::unsetenv("GROQ_API_KEY");
  EXPECT_NE(std::find(secrets.begin(), secrets.end(), "ghp_secretvalue"), secrets.end());
  // A blank value must stay out of the list, because redacting it would replace ordinary runs of
  // spaces in a report.
  EXPECT_EQ(std::find(secrets.begin(), secrets.end(), "   "), secrets.end());
}

// Fills only the path and the hunk ranges, the parts that the location tests depend on; the counts
// and the diff text keep their defaults.
DiffFile changed(std::string path, std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges) {
  DiffFile f;
  f.path = std::move(path);
  f.hunk_ranges = std::move(ranges);
  return f;
}

TEST(PrReviewFindings, FindingsAreLocatedInTheExportedTree) {
  test::TempDir tree;
  fs::create_directories(tree / "src");
  std::ofstream(tree / "src/main.rs") << "1\n2\n3\n4\n5\n";
  std::ofstream(tree / "moved.bin") << "a\nb";  // two lines, no final line feed
  std::ofstream(tree / "other.rs") << "x\n";
  std::ofstream(tree / "empty.rs");
  // A changed file without hunk ranges can reach in_changed_file at best, as the second file
  // shows.
  const std::vector<DiffFile> files = {changed("src/main.rs", {{2, 3}}), changed("moved.bin", {})};
  const struct {
    const char* path;
    std::uint64_t line;
    FindingLocation where;
  } cases[] = {
      {"src/main.rs", 3, FindingLocation::in_diff},      {"src/main.rs", 5, FindingLocation::in_changed_file},
      {"src/main.rs", 6, FindingLocation::unverified},   {"src/main.rs", 0, FindingLocation::unverified},
      {"moved.bin", 2, FindingLocation::in_changed_file}, {"moved.bin", 3, FindingLocation::unverified},
      {"other.rs", 1, FindingLocation::in_tree},         {"empty.rs", 1, FindingLocation::unverified},
      {"vendor/sub.rs", 1, FindingLocation::unverified}, {"../x", 1, FindingLocation::unverified},
      {"src", 1, FindingLocation::unverified},
  };
  for (const auto& c : cases) EXPECT_EQ(locate_finding(c.path, c.line, files, tree.path()), c.where) << c.path << ":" << c.line;
}

// `located` and `body` keep their defaults. build_review_report works out the location itself, but
// a test that renders a finding directly has to set it.
ReviewFinding finding(std::string file, std::uint64_t line, FindingSeverity s, std::string title = "t") {
  ReviewFinding f;
  f.file = std::move(file);
  f.line = line;
  f.severity = s;
  f.title = std::move(title);
  return f;
}

// The model is left unset, which the JSON report has to show as null. The counts of one also let
// the single forms be checked.
ReviewReportMeta meta() {
  ReviewReportMeta m;
  m.head = "0123456789abcdef0123456789abcdef01234567";
  m.base = "fedcba9876543210fedcba9876543210fedcba98";
  m.files_shown = 1;
  m.tool_calls = 1;
  m.seconds = 4;
  return m;
}

TEST(PrReviewReport, FindingsAreSortedAndCappedAtFifty) {
  test::TempDir tree;
  ReviewAnswer a;
  a.structured = true;
  // Lines run downwards from 53 while the names cycle through f0 to f4, so the input is out of
  // order by both file and line. For f0 the lines are 53, 48 and so on down to 3.
  for (int i = 0; i < 53; ++i) a.findings.push_back(finding("f" + std::to_string(i % 5), 53 - i, FindingSeverity::low));
  a.findings.push_back(finding("z", 1, FindingSeverity::high));
  a.findings.push_back(finding("a", 9, FindingSeverity::medium, "second"));
  a.findings.push_back(finding("a", 9, FindingSeverity::medium, "third"));
  // The tree is empty and no files are listed, so none of these findings can be located; they are
  // kept all the same.
  const ReviewReport r = build_review_report(a, {}, tree.path(), meta());
  // 53 + 3 findings make 56, so six are left out. Sorting has to come before the cap: the high
  // finding was added as the 54th and would be lost otherwise.
  ASSERT_EQ(r.findings.size(), 50u);
  EXPECT_EQ(r.findings_not_kept, 6u);
  EXPECT_EQ(r.findings[0].file, "z");
  // These two have the same severity, file and line, so their order shows that the sort keeps ties
  // as they were given.
  EXPECT_EQ(r.findings[1].title, "second");
  EXPECT_EQ(r.findings[2].title, "third");
  EXPECT_EQ(r.findings[3].file, "f0");
  EXPECT_LT(r.findings[3].line, r.findings[4].line);
}

TEST(PrReviewReport, TheJsonDocumentHasSortedMembersAndANullModel) {
  test::TempDir tree;
  std::ofstream(tree / "a.rs") << "x\n";
  ReviewAnswer a;
  a.structured = true;
  a.summary = "S";
  a.findings.push_back(finding("a.rs", 1, FindingSeverity::high));
  ReviewReportMeta m = meta();
  m.dropped.push_back({"Cargo.lock", 3, 1, 40, DropReason::lockfile});
  const std::string text = json::write_value_text(review_envelope(build_review_report(a, {changed("a.rs", {{1, 1}})}, tree.path(), m)), true);
  const std::string expected = R"({
  "report": {
    "base": "fedcba9876543210fedcba9876543210fedcba98",
    "dropped": [
      {
        "adds": 3,
        "dels": 1,
        "path": "Cargo.lock",
        "reason": "lockfile, not shown"
      }
    ],
    "files_changed": 1,
    "files_shown": 1,
    "findings": [
      {
        "body": "",
        "file": "a.rs",
        "line": 1,
        "located": "in_diff",
        "severity": "high",
        "title": "t"
      }
    ],
    "findings_not_kept": 0,
    "head": "0123456789abcdef0123456789abcdef01234567",
    "model": null,
    "seconds": 4,
    "structured": true,
    "summary": "S",
    "tool_calls": 1
  },
  "status": "reviewed",
  "version": 1
})";
  // The text is compared whole, so member order, indentation and the missing final line feed are
  // all part of the format. A new member has to be added above in its sorted place.
  EXPECT_EQ(text, expected);
}

// Builds a report directly, without build_review_report, so nothing is sorted, capped or located
// here. A caller has to pass findings in the order it expects and set `located` on them.
ReviewReport report_with(std::vector<ReviewFinding> findings, bool structured = true) {
  ReviewReport r;
  r.structured = structured;
  r.findings = std::move(findings);
  r.head = meta().head;
  r.base = meta().base;
  r.files_changed = 1;
  r.tool_calls = 1;
  r.seconds = 4;
  return r;
}

TEST(PrReviewReport, TheCommentOfAReviewWithoutFindings) {
  ReviewReport r = report_with({});
  r.summary = "This pull request changes no files.";
  // The first line is an HTML comment that a reader of the page does not see. Both commits are cut
  // to ten characters, and counts of one take the singular.
  EXPECT_EQ(render_review_markdown(r, std::nullopt),
            "<!-- drav-review -->\n### Drav review\n\nThis pull request changes no files.\n\n**No findings.**\n\n"
            "<sub>Reviewed <code>0123456789</code> against <code>fedcba9876</code> \u00b7 1 file \u00b7 1 tool call "
            "\u00b7 4 s. Drav reads the pull request with read-only tools; nothing in it was run.</sub>\n");
  // An answer that wasn't structured can't be said to have no findings, so the note about its form
  // takes the place of that line. The model appears in the footer only when it is set.
  ReviewReport loose = report_with({}, false);
  loose.summary = "Free text.";
  loose.model = "m1";
  loose.files_changed = 2;
  loose.tool_calls = 0;
  const std::string md = render_review_markdown(loose, std::nullopt);
  EXPECT_NE(md.find("Free text.\n\n_The review's answer had no findings block, so it is shown as written above._\n\n<sub>"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find(" \u00b7 m1 \u00b7 2 files \u00b7 0 tool calls \u00b7 "), std::string::npos) << md;
  EXPECT_EQ(md.find("**No findings.**"), std::string::npos);
}

TEST(PrReviewReport, FindingBlocksAndTheirLinks) {
  ReviewFinding one = finding("src/a b.rs", 3, FindingSeverity::high, "Tag <b> here");
  one.located = FindingLocation::in_diff;
  // The CRLF has to become a plain line break, and both lines get three spaces of indentation, the
  // width of "1. ", to stay inside the list item.
  one.body = "first\r\nsecond";
  ReviewFinding tick = finding("we`ird.rs", 2, FindingSeverity::low, "");
  tick.located = FindingLocation::in_tree;
  ReviewFinding lost = finding("gone.rs", 9, FindingSeverity::medium, "Lost");
  lost.located = FindingLocation::unverified;
  // The trailing slashes of the base are dropped before the path is joined on. In the link a space
  // becomes %20 and a backquote %60 while "/" is kept; in the label the backquote becomes an
  // apostrophe so it can't close the code span.
  const std::string md = render_review_markdown(report_with({one, tick, lost}), "https://host/o/r/blob/abc///");
  EXPECT_NE(md.find("**3 findings** \u2014 1 high \u00b7 1 medium \u00b7 1 low\n\n"), std::string::npos) << md;
  EXPECT_NE(md.find("1. **:red_circle: High** \u00b7 [`src/a b.rs:3`](https://host/o/r/blob/abc/src/a%20b.rs#L3)\n"
                    "   **Tag &lt;b> here**\n   first\n   second\n\n"),
            std::string::npos)
      << md;
  // The low finding comes second, ahead of the medium one: the renderer numbers findings in the
  // order it is given and leaves sorting to build_review_report.
  EXPECT_NE(md.find("2. **:yellow_circle: Low** \u00b7 [`we'ird.rs:2`](https://host/o/r/blob/abc/we%60ird.rs#L2)\n"
                    "   **(untitled)**\n\n"),
            std::string::npos)
      << md;
  // An unverified finding is still shown, but without a link, since its target may not exist.
  EXPECT_NE(md.find("3. **:orange_circle: Medium** \u00b7 `gone.rs:9` _(this location is not in the reviewed tree)_\n"),
            std::string::npos)
      << md;
  // With no base for links, a location that was found is plain code. The tally names all three
  // severities even when a count is zero.
  const std::string single = render_review_markdown(report_with({one}), std::nullopt);
  EXPECT_NE(single.find("**1 finding** \u2014 1 high \u00b7 0 medium \u00b7 0 low"), std::string::npos) << single;
  EXPECT_NE(single.find("\u00b7 `src/a b.rs:3`\n"), std::string::npos) << single;
}

TEST(PrReviewReport, DroppedFilesListFortyAndCountTheRest) {
  ReviewReport r = report_with({});
  // The members here are path, reason, adds and dels, another order than in the entries pushed to
  // the metadata's `dropped`. The name holds a backquote and a tag, and both have to be made
  // harmless inside the list.
  for (int i = 0; i < 45; ++i) r.dropped.push_back({"d" + std::to_string(i) + "`<x>", "past the size cap", 2, 1});
  const std::string md = render_review_markdown(r, std::nullopt);
  EXPECT_NE(md.find("<details><summary>45 changed files were not in the diff the review was shown</summary>\n\n"
                    "- `d0'&lt;x>` (+2 \u22121) \u2014 past the size cap\n"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find("- `d39'&lt;x>`"), std::string::npos);
  // d0 to d39 are the forty listed, so d40 is the first left out and 45 - 40 = 5 are counted.
  EXPECT_EQ(md.find("- `d40"), std::string::npos);
  EXPECT_NE(md.find("- \u2026 and 5 more (all in `review.json`)\n\nThe review could still read these files in the "
                    "tree.\n</details>\n\n<sub>"),
            std::string::npos)
      << md;
  ReviewReport one = report_with({});
  one.dropped.push_back({"a.lock", "lockfile, not shown", 0, 0});
  EXPECT_NE(render_review_markdown(one, std::nullopt).find("1 changed file was not in the diff"), std::string::npos);
}

TEST(PrReviewReport, TheCommentStopsBeforeSixtyThousandCharacters) {
  std::vector<ReviewFinding> many;
  // Fifty bodies of 1990 characters are 99500 in all, well over the limit, so some findings have
  // to be left out whole.
  for (int i = 0; i < 50; ++i) {
    ReviewFinding f = finding("f.rs", i + 1, FindingSeverity::low, "long");
    f.body = std::string(1990, 'b');
    f.located = FindingLocation::in_tree;
    many.push_back(f);
  }
  ReviewReport r = report_with(many);
  r.findings_not_kept = 3;
  const std::string md = render_review_markdown(r, std::nullopt);
  EXPECT_LE(md.size(), 60000u + 200);  // the note is outside the count
  std::size_t shown = 0;
  // Counts the findings by their severity label. Moving on by one after a match is enough, as the
  // label can't overlap itself and the bodies hold only the letter "b".
  for (std::size_t at = 0; (at = md.find("**:yellow_circle: Low**", at)) != std::string::npos; ++at) ++shown;
  EXPECT_LT(shown, 50u);
  EXPECT_GT(shown, 25u);
  // The number adds those cut here to the three already left out of the report. With 29 shown it
  // would be 21 + 3 = 24.
  EXPECT_NE(md.find("_" + std::to_string(50 - shown + 3) + " more findings did not fit in this comment; every finding is "
                    "in the job's `review.json`._\n\n"),
            std::string::npos);
}

std::string cmark_html(const std::string& md) {
  char* html = cmark_markdown_to_html(md.data(), md.size(), CMARK_OPT_DEFAULT);
  std::string out(html);
  // cmark allocates the string with malloc and the caller owns it, so it is freed here, after the
  // copy into `out`.
  std::free(html);
  return out;
}

TEST(PrReviewReport, SanitisedTextHoldsNoTagMentionOrImage) {
  // Outside code, "<" becomes a character reference, "!" before "[" gets a backslash, and "@" is
  // followed by U+2060, an invisible joiner that breaks the mention. An "@" after a letter is an
  // address and stays. A "!" already escaped by one backslash is left alone, but two backslashes
  // escape each other, so a third is added.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<script>x</script>", "&lt;script>x&lt;/script>"},
      {"![img](http://x/a.png)", "\\![img](http://x/a.png)"},
      {"@alice look", "@\u2060alice look"},
      {"mail bob@example.com", "mail bob@example.com"},
      {"(@team)", "(@\u2060team)"},
      // Closed code spans and fenced blocks are copied as they are.
      {"use `<b>` and ``a`b``", "use `<b>` and ``a`b``"},
      {"`![x](y)` @a", "`![x](y)` @\u2060a"},
      {"> q `<b>`\n> ```\n> <i>\n> ```\n<u>", "> q `<b>`\n> ```\n> <i>\n> ```\n&lt;u>"},
      {"    ```\n<img>", "    ```\n&lt;img>"},
      {"``` a`b\n<img>", "``` a`b\n&lt;img>"},
      {"a `x\nb` <c> `d`", "a `x\nb` &lt;c> `d`"},
      {"x\r```\r<raw>\r```\r\n<y>", "x\r```\r<raw>\r```\r\n&lt;y>"},
      {"\u00a0```\n<z>", "\u00a0```\n&lt;z>"},
      {"open `<i> to the end", "open `&lt;i> to the end"},
      {"@user `<b>````", "@\u2060user `&lt;b>````"},
      {"\\![a](b) and \\\\![c](d)", "\\![a](b) and \\\\\\![c](d)"},
      {"```\n<raw>\n```\n<after>", "```\n<raw>\n```\n&lt;after>"},
      {"````\n```\n<in>\n````", "````\n```\n<in>\n````"},
      // A closing fence takes only spaces and tabs after it, and an opener's indentation.
      {"```\n```\v\n```\n<raw>", "```\n```\v\n```\n&lt;raw>"},
      {"```\n```\f\n```\n<raw>", "```\n```\f\n```\n&lt;raw>"},
      {"```\n    ```\n```\n<raw>", "```\n    ```\n```\n&lt;raw>"},
      {"```\n\t```\n```\n<raw>", "```\n\t```\n```\n&lt;raw>"},
      {"```\n   ``` \t\n<raw>", "```\n   ``` \t\n&lt;raw>"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_markdown(c.in), c.out) << c.in;
  const std::string hostile =
      "<img src=x onerror=alert(1)>\n![a](b)\n<details open>\n@root\n`<b>```` x\n\\![a](b.png)\nus re`@<b>`b`a``(b)\n"
      "us re`@<b>`b x>\n    ```\n<i>raw</i>\n```\n```\v\n```\n<u>\n```\n    ```\n```\n<s>";
  // The checks are on the HTML and not on exact text. Escaped tags come out as "&lt;", so any
  // "<b>" found here would be a live element.
  const std::string html = cmark_html(sanitize_markdown(hostile));
  EXPECT_EQ(html.find("<img"), std::string::npos) << html;
  EXPECT_EQ(html.find("<details"), std::string::npos) << html;
  EXPECT_EQ(html.find("<b>"), std::string::npos) << html;
  EXPECT_EQ(html.find("<i>"), std::string::npos) << html;
  // The renderer leaves raw HTML out and says so; sanitised text has none to leave out.
  EXPECT_EQ(html.find("raw HTML omitted"), std::string::npos) << html;
}

// What the cmark-gfm command reads in `md`, as CommonMark and as GitHub reads a comment, that
// could act: raw HTML, an image, or "@name" in text. Empty when nothing can.
std::string live_parts(const std::string& md) {
  const fs::path file = fs::path(::testing::TempDir()) / "sanitised.md";
  // Binary mode keeps carriage returns as they are. The temporary stream is closed at the end of
  // this statement, so the command below reads a complete file. The name is the same for every
  // call, and each call overwrites the last.
  std::ofstream(file, std::ios::binary) << md;
  std::string found;
  for (const std::string extensions :
       {"", " --extension table --extension strikethrough --extension autolink --extension tagfilter --extension "
            "tasklist"}) {
    // The path stands in single quotes for the shell, so the temporary folder's name must not
    // contain one.
    const std::string xml = drav::test::command_output("cmark-gfm -t xml" + extensions + " '" + file.string() + "'");
    // Without this, a missing command would give no XML, nothing would be found in it, and the
    // tests would pass without checking anything.
    if (xml.find("<document") == std::string::npos) return "cmark-gfm printed no document: run scripts/install-deps";
    for (const char* tag : {"<html_block", "<html_inline", "<image"})
      if (xml.find(tag) != std::string::npos) found += std::string(tag) + " in " + xml;
    // Only text nodes are searched for mentions. Code has elements of its own in the XML, so an
    // "@name" inside a code span or block is not reported.
    for (std::size_t at = 0; (at = xml.find("<text", at)) != std::string::npos;) {
      const std::size_t open = xml.find('>', at) + 1;
      const std::size_t close = xml.find("</text>", open);
      const std::string text = xml.substr(open, close - open);
      // The bound is written as i + 1 so that an empty text doesn't underflow. An "@" counts when
      // a letter or digit follows and none comes before, so "bob@example" passes, and so does "@"
      // followed by U+2060. The casts are needed because isalnum is undefined for negative values.
      for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '@' && std::isalnum(static_cast<unsigned char>(text[i + 1])) &&
            (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]))))
          found += "mention in " + text + "\n";
      at = close;
    }
  }
  return found;
}

// A finding's title and body are read inside the comment's list item, not on their own.
TEST(PrReviewReport, AFindingsTextIsInertInsideItsItem) {
  const struct {
    const char* title;
    const char* body;
  } cases[] = {
      {"t", "    <img src=x>"},          // indented code alone, the title paragraph's text in the item
      {"a `", "`<b>` x"},                 // the title's backquote pairs with the body's first
      {"t", "x\n\n    <i>\n    @cat"},  // indented code after a blank line stays code
      {"t", "```\n<pre>\n```\n<raw>"},
  };
  // The whole comment is rendered first and the item cut out of it afterwards, so the text is
  // judged with the title and the indentation around it.
  for (const auto& c : cases) {
    ReviewFinding f = finding("f.rs", 1, FindingSeverity::high, c.title);
    f.body = c.body;
    const std::string md = render_review_markdown(report_with({f}), std::nullopt);
    // The comment's own markers and footer are HTML of its own; the finding lies between them.
    const std::size_t from = md.find("1. **");
    // None of the bodies holds "<sub>", so the first one found is the footer's.
    const std::size_t to = md.find("<sub>");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(live_parts(md.substr(from, to - from)), "") << md;
  }
  // Code in the title and in the body's fence is kept as it is, though the block is indented into
  // the item; only the tag after the fence is escaped.
  ReviewFinding fence = finding("f.rs", 1, FindingSeverity::high, "t `<b>`");
  fence.body = "see\n```\n<pre>\n```\n<raw>";
  EXPECT_NE(render_review_markdown(report_with({fence}), std::nullopt)
                .find("   **t `<b>`**\n   see\n   ```\n   <pre>\n   ```\n   &lt;raw>\n"),
            std::string::npos);
}

// Inputs where guessing at fences and spans line by line disagrees with a Markdown reader.
TEST(PrReviewReport, SanitisedTextIsInertAsCmarkGfmReadsIt) {
  const char* cases[] = {
      "~~~\n```\n~~~\n<raw>",                      // a tilde fence holds a backquote line
      "- a\n  ```\n<raw>",                          // the list item, and its fence, end at column 0
      "`<img src=x>",                                // no closing run: the backquote is literal
      "a `b\n\n<img src=x>` c",                      // a blank line ends the paragraph, and the span
      "```\n```\v\n```\n<raw>",                      // a closing fence takes no vertical tab after it
      "<div>\n```\n\n```\n<raw>\n```",                // escaping the HTML block frees the fence it held
      "a | b\n--|--\n`x | <img src=x>` | @bob",       // a table cell ends at "|" inside backquotes
      "> ```\n> <i>\n<raw>\n",                        // a quote's fence ends with the quote
      "    <a>\n  <b>\n\n\t![i](x)\n@cat",             // indented code, and what follows it
      "x\n  `<y>` ``z``\n    `@w` <v>",               // spans on a paragraph's indented lines
      "[a]: <b>\n![a] ![c](d) \\\\![e](f)",
      "&#64;bob &commat;cat @&#100;og &#x40;&#x65;el",  // character references read as "@" and letters
  };
  for (const char* in : cases) {
    const std::string out = sanitize_markdown(in);
    // An empty result means that neither reading of the text found anything live. Exact output is
    // left open here, so the sanitiser may escape more than it strictly has to.
    EXPECT_EQ(live_parts(out), "") << "in: " << in << "\nout: " << out;
  }
  // The readers agree that these are code, so they stay as they are.
  EXPECT_EQ(sanitize_markdown("- a\n  ```\n  <in>\n  ```\n<out>"), "- a\n  ```\n  <in>\n  ```\n&lt;out>");
  // Inside the tilde fence the backquote line is content and opens nothing, so the block ends at
  // the second tilde line and only what follows is escaped.
  EXPECT_EQ(sanitize_markdown("~~~\n```\n<in>\n~~~\n<out>"), "~~~\n```\n<in>\n~~~\n&lt;out>");
  EXPECT_EQ(sanitize_markdown("x\n  `<y>` <z>"), "x\n  `<y>` &lt;z>");
  // A reader takes NUL for U+FFFD, three bytes; the spans after it are found all the same.
  EXPECT_EQ(sanitize_markdown(std::string("\0 `<b>` <c>", 11)), std::string("\0 `<b>` &lt;c>", 14));
  // A reference that makes a mention is written out, and ordinary ones are left to the reader.
  EXPECT_EQ(sanitize_markdown("&#64;bob &amp; `<c>`"), "&amp;#64;bob &amp;amp; `<c>`");
  // Here a space follows the reference to "@", so no mention can form and the text is returned
  // unchanged, unlike the case above, where even the ordinary reference is written out.
  EXPECT_EQ(sanitize_markdown("a &amp; b &#64; c"), "a &amp; b &#64; c");
}

}  // namespace
}  // namespace drav::pr_review
