#include "agent/relay_client/pdf/pdf_html.h"
#include "agent/relay_client/pdf/pdf_highlight.h"

#include <gtest/gtest.h>

#include <random>

#include "pdf_checks.h"
#include "support/temp_home.h"

using namespace drav;
using relay::markdown_to_html;

namespace {

std::string body_of(const std::string& page) {
  auto start = page.find("<body>");
  auto end = page.rfind("</body>");
  return page.substr(start + 6, end - start - 6);
}

std::string html_body(const std::string& md, const std::filesystem::path& base = "/nonexistent") {
  return body_of(markdown_to_html(md, "T", base));
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng() & 0xFF);
  return s;
}

}  // namespace

TEST(MarkdownToHtml, StylesheetHasItsRulesInOrder) {
  EXPECT_EQ(relay::PDF_PAGE_CSS.size(), 2625u);
  EXPECT_TRUE(relay::PDF_PAGE_CSS.starts_with("@page{margin:18mm 16mm}*{box-sizing:border-box}body{"));
  EXPECT_TRUE(relay::PDF_PAGE_CSS.ends_with(
      ".img-skip{color:#94a3b8;font-size:8.5pt;font-style:italic;border:1px dashed #cbd5e1;"
      "border-radius:4px;padding:1px 6px}"));
  EXPECT_NE(relay::PDF_PAGE_CSS.find("blockquote.callout-error{border-left-color:#dc2626;background:#fef2f2;"
                                     "color:#991b1b}"),
            std::string::npos);
}

TEST(MarkdownToHtml, PageFrameEscapesTheTitle) {
  std::string page = markdown_to_html("hi", "A & <B>", "/");
  std::string head = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>A &amp; &lt;B&gt;</title><style>";
  EXPECT_TRUE(page.starts_with(head + std::string(relay::PDF_PAGE_CSS) + "</style></head><body>")) << page.substr(0, 200);
  EXPECT_TRUE(page.ends_with("<p>hi</p>\n</body></html>"));
}

TEST(MarkdownToHtml, TableChipsInBodyCellsOnly) {
  std::string body = html_body(
      "| PASS | Result |\n|---|---|\n| x | PASS |\n| y | \u26a0\ufe0f flaky on arm |\n| z | three plain words |\n"
      "| w | \u2705 " + std::string(31, 'a') + " |\n");
  EXPECT_NE(body.find("<th>PASS</th>"), std::string::npos) << body;
  EXPECT_NE(body.find("<td><span class=\"chip chip-green\">PASS</span></td>"), std::string::npos) << body;
  EXPECT_NE(body.find("<td><span class=\"chip chip-amber\">\u26a0\ufe0f flaky on arm</span></td>"), std::string::npos);
  EXPECT_NE(body.find("<td>three plain words</td>"), std::string::npos);
  // 33 characters: never a chip, even with a leading symbol.
  EXPECT_NE(body.find("<td>\u2705 " + std::string(31, 'a') + "</td>"), std::string::npos);
}

TEST(MarkdownToHtml, StatusLinesGetALabelAndAChip) {
  struct Case {
    const char* md;
    const char* html;
  } cases[] = {
      {"Status: failed.", "<p>Status: <span class=\"chip chip-red\">failed.</span></p>"},
      {"Severity:  High", "<p>Severity: <span class=\"chip chip-red\">High</span></p>"},
      {"Build status: failed.", "<p>Build status: failed.</p>"},
      {"**Status:** failed", "<p><strong>Status:</strong> failed</p>"},
      {"Status: it went badly", "<p>Status: it went badly</p>"},
      {"Verdict: \U0001F7E2 go", "<p>Verdict: <span class=\"chip chip-green\">\U0001F7E2 go</span></p>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(html_body(c.md), std::string(c.html) + "\n") << c.md;
  }
}

TEST(MarkdownToHtml, StatusChipKindTable) {
  struct Case {
    std::string text;
    std::optional<relay::ChipColor> kind;
  } cases[] = {
      {"PASS", relay::ChipColor::Green},      {"  done!  ", relay::ChipColor::Green},
      {"Failing:", relay::ChipColor::Red},    {"p0", relay::ChipColor::Red},
      {"p1", relay::ChipColor::Amber},        {"minor", relay::ChipColor::Blue},
      {"\u2139 see notes", relay::ChipColor::Blue}, {"\u2717 broken build", relay::ChipColor::Red},
      {"\U0001F7E1", relay::ChipColor::Amber}, {"passes", std::nullopt},
      {"ok ok", std::nullopt},                {"", std::nullopt},
      {"\u274C" + std::string(32, 'x'), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(relay::status_chip_kind(c.text), c.kind) << c.text;
}

TEST(MarkdownToHtml, CalloutClassesFromTheQuoteStart) {
  struct Case {
    const char* md;
    const char* tag;
  } cases[] = {
      {"> Fixed in the last build", "<blockquote class=\"callout-success\">"},
      {"> The error is fixed now", "<blockquote class=\"callout-error\">"},
      {"> Caution: hot", "<blockquote class=\"callout-warn\">"},
      {"> \u26a0 careful", "<blockquote class=\"callout-warn\">"},
      {"> Just a note", "<blockquote>"},
      // Past the first 48 characters (markup included) nothing counts.
      {"> " "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa error", "<blockquote>"},
      {"> ERROR in caps", "<blockquote class=\"callout-error\">"},
  };
  for (const Case& c : cases) {
    std::string body = html_body(c.md);
    EXPECT_TRUE(body.starts_with(c.tag)) << c.md << " -> " << body;
  }
  std::string nested = html_body("> Warning outer\n>\n> > success inner\n");
  EXPECT_NE(nested.find("<blockquote class=\"callout-warn\">"), std::string::npos) << nested;
  EXPECT_NE(nested.find("<blockquote class=\"callout-success\">"), std::string::npos) << nested;
}

// The colour that the page's stylesheet gives a highlight class, as "#rrggbb", with its font
// declarations when there are any.
std::string class_look(const std::string& page, const std::string& cls) {
  const std::string rule = "pre.code ." + cls + "{";
  auto at = page.find(rule);
  if (at == std::string::npos || at > page.find("</style>")) return "no rule for " + cls;
  at += rule.size();
  return page.substr(at, page.find('}', at) - at);
}

// The look of the element that holds `text` exactly: the class of the innermost span, or of
// the code element when the text is bare.
std::string look_of(const std::string& page, const std::string& text) {
  auto at = page.find(">" + text + "<");
  if (at == std::string::npos) at = page.find(">" + text);
  if (at == std::string::npos) return "no " + text;
  // A text right after a closed span is bare, so the code element around it gives its look.
  auto open = page.rfind('<', at);
  if (page.compare(open, 2, "</") == 0) open = page.rfind("<code", at);
  auto cls = page.find("class=\"", open);
  if (cls == std::string::npos || cls > at) return "no class";
  cls += 7;
  return class_look(page, page.substr(cls, page.find('"', cls) - cls));
}

// Colours of the "base16-ocean.dark" theme file: foreground, support types, numbers.
TEST(MarkdownToHtml, CodeBlocksAreHighlightedOnTheDarkPanel) {
  const std::string page = markdown_to_html("```json,title\n{\"a\": 1} <x>\nnext\n```\n\n    indented & more\n", "T",
                                            "/nonexistent");
  const std::string body = body_of(page);
  const auto pre = body.find("<pre class=\"code\"><code class=\"");
  ASSERT_NE(pre, std::string::npos) << body;
  const std::string json = body.substr(pre, body.find("</code></pre>", pre) - pre);
  // The token before the comma picks the JSON syntax: the key is a property name (a support
  // type), 1 a number; the block's plain text is the theme's foreground.
  EXPECT_EQ(look_of(page, "a"), "color:#ebcb8b") << page;
  EXPECT_EQ(look_of(page, "1"), "color:#d08770") << page;
  const auto cls = json.find("<code class=\"") + 13;
  EXPECT_EQ(class_look(page, json.substr(cls, json.find('"', cls) - cls)), "color:#c0c5ce") << json;
  // Every byte of the code is there once the tags are taken out, escaped.
  std::string text;
  for (std::size_t i = 0; i < json.size();) {
    if (json[i] == '<') {
      i = json.find('>', i) + 1;
      continue;
    }
    text += json[i++];
  }
  EXPECT_EQ(text, "{\"a\": 1} &lt;x&gt;\nnext\n");
  // An indented block has no language: plain text in the theme's foreground.
  EXPECT_EQ(look_of(page, "indented &amp; more\n"), "color:#c0c5ce") << body;
  // A language no syntax knows is plain text too.
  const std::string unknown = markdown_to_html("```nosuchlang\nx < y\n```\n", "T", "/nonexistent");
  EXPECT_EQ(look_of(unknown, "x &lt; y\n"), "color:#c0c5ce") << unknown;
}

// Each distinct look is one rule of the page's stylesheet, however many blocks and lines use it,
// and a long block prints as a run of code elements that together hold every line once.
TEST(MarkdownToHtml, CodeLooksAreClassesDefinedOnce) {
  std::string code;
  for (int i = 0; i < 100; ++i) code += "int v" + std::to_string(i) + " = " + std::to_string(i) + "; // note\n";
  const std::string page = markdown_to_html("```cpp\n" + code + "```\n\n```cpp\nint z = 7;\n```\n", "T", "/nonexistent");
  const std::string css = page.substr(0, page.find("</style>"));
  const std::string body = body_of(page);
  EXPECT_EQ(body.find("style="), std::string::npos) << body.substr(0, 400);
  for (std::size_t at = css.find("pre.code .hl"); at != std::string::npos; at = css.find("pre.code .hl", at + 1)) {
    const std::string name = css.substr(at + 10, css.find('{', at) - at - 10);
    EXPECT_EQ(css.find("pre.code ." + name + "{", at + 1), std::string::npos) << name << " defined twice";
    EXPECT_NE(body.find("class=\"" + name + "\""), std::string::npos) << name << " unused";
  }
  EXPECT_EQ(look_of(page, "7"), "color:#d08770");
  std::string lines;
  std::size_t elements = 0;
  const auto first = body.find("<pre class=\"code");
  EXPECT_EQ(body.compare(first, 29, "<pre class=\"code split\"><div>"), 0) << body.substr(first, 40);
  const std::string block = body.substr(first, body.find("</pre>", first) - first);
  for (std::size_t at = block.find("<code"); at != std::string::npos; at = block.find("<code", at + 1)) ++elements;
  for (std::size_t i = 0; i < block.size();) {
    if (block[i] == '<') {
      i = block.find('>', i) + 1;
      continue;
    }
    lines += block[i++];
  }
  EXPECT_EQ(lines, code);
  EXPECT_GT(elements, 1u);
}

TEST(MarkdownToHtml, PageBuildStopsOnCancelAndLimit) {
  std::string md = "```cpp\n";
  for (int i = 0; i < 200; ++i) md += "int v = " + std::to_string(i) + ";\n";
  md += "```\n";
  std::atomic<bool> cancel{true};
  relay::PageBuildEnd end = relay::PageBuildEnd::Built;
  EXPECT_FALSE(relay::markdown_to_html_within(md, "T", "/nonexistent", {&cancel, std::chrono::seconds(25)}, end));
  EXPECT_EQ(end, relay::PageBuildEnd::Cancelled);
  cancel = false;
  EXPECT_FALSE(relay::markdown_to_html_within(md, "T", "/nonexistent", {&cancel, std::chrono::milliseconds(-1)}, end));
  EXPECT_EQ(end, relay::PageBuildEnd::TimedOut);
  auto built = relay::markdown_to_html_within(md, "T", "/nonexistent", {&cancel, std::chrono::seconds(25)}, end);
  ASSERT_TRUE(built);
  EXPECT_EQ(end, relay::PageBuildEnd::Built);
  EXPECT_EQ(*built, markdown_to_html(md, "T", "/nonexistent"));
}

TEST(MarkdownToHtml, RawHtmlKeepsOnlyHeadingsAndImages) {
  test::TempDir dir;
  test::write_bytes(dir / "pic.png", "PNGDATA");
  struct Case {
    std::string md;
    std::string html;
  } cases[] = {
      {"<script>alert(1)</script>\n", ""},
      {"<div><h2>A <em>b</em></h2></div>\n", "<h2>A b</h2>\n"},
      {"<div>\n<h1> Top &amp; </h1><h3>three</h3><h1>again</h1>\n</div>\n", "<h1>Top &amp;amp;</h1><h1>again</h1><h3>three</h3>\n"},
      {"<p><img src='pic.png'></p>\n", "<img src=\"data:image/png;base64,UE5HREFUQQ==\" alt=\"\">\n"},
      {"text <b>bold</b> end\n", "<p>text bold end</p>\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(body_of(markdown_to_html(c.md, "T", dir.path())), c.html) << c.md;
  }
}

TEST(MarkdownToHtml, AttributeValues) {
  struct Case {
    const char* tag;
    const char* name;
    const char* value;
  } cases[] = {
      {"<img SRC=\"a b.png\" alt='x'>", "src", "a b.png"}, {"<img src='q.png>", "src", "q.png>"},
      {"<img src=plain.png>", "src", "plain.png"},         {"<img src=a.png alt=hi>", "alt", "hi"},
      {"<img src = 'x.png'>", "src", ""},                  {"<img alt=\"\">", "src", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(relay::html_attr_value(c.tag, c.name), c.value) << c.tag;
}

TEST(MarkdownToHtml, ImagesEmbedUpToTheLimit) {
  test::TempDir dir;
  std::string two_mb = random_bytes(2'000'000, 7);
  test::write_bytes(dir / "big.png", two_mb);
  test::write_bytes(dir / "huge.png", random_bytes(4'000'000, 8));
  test::write_bytes(dir / "pic.bmp", "BM");
  // The base64 of the page is compared with coreutils' own.
  test::Captured b64 = test::capture("base64 -w0 " + test::shell_quote((dir / "big.png").string()));
  ASSERT_EQ(b64.status, 0);

  std::string body = body_of(markdown_to_html("![The *big* \"one\"](big.png)", "T", dir.path()));
  EXPECT_EQ(body, "<p><img src=\"data:image/png;base64," + b64.output + "\" alt=\"The big &quot;one&quot;\"></p>\n");

  struct Case {
    std::string md;
    std::string html;
  } cases[] = {
      {"![x](huge.png)", "<span class=\"img-skip\">[x \u2014 image not found]</span>"},
      {"![](missing.png)", "<span class=\"img-skip\">[ \u2014 image not found]</span>"},
      {"![](https://example.com/a.png)", "<span class=\"img-skip\">[external image \u2014 external image not embedded]</span>"},
      {"![pic](pic.bmp)", "<span class=\"img-skip\">[pic \u2014 unsupported image type]</span>"},
      {"![a<b](//cdn/x.png)", "<span class=\"img-skip\">[a&lt;b \u2014 external image not embedded]</span>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(body_of(markdown_to_html(c.md, "T", dir.path())), "<p>" + c.html + "</p>\n") << c.md;
  }
}

TEST(MarkdownToHtml, TasksFootnotesAndStrikethroughRender) {
  std::string body = html_body("- [x] done\n- [ ] open\n\n~~gone~~ and a note[^n].\n\n[^n]: The note.\n");
  EXPECT_NE(body.find("<input type=\"checkbox\" checked=\"\" disabled=\"\" /> done"), std::string::npos) << body;
  EXPECT_NE(body.find("<del>gone</del>"), std::string::npos);
  EXPECT_NE(body.find("class=\"footnotes\""), std::string::npos);
  EXPECT_NE(body.find("The note."), std::string::npos);
}

TEST(MarkdownToHtml, Base64MatchesTheStandardAlphabet) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
  for (const Case& c : cases) EXPECT_EQ(relay::base64_encode(c.in), c.out);
}

// Looks that are a colour alone also get a highlight rule, for the browsers that colour code by
// ranges; a look with a font style gets none, and its spans are marked so that they stay spans.
TEST(MarkdownToHtml, HighlightRulesOnlyForColourAloneLooks) {
  const std::string page = markdown_to_html("```markdown\nplain **strong** text\n```\n", "T", "/nonexistent");
  const std::string css = page.substr(0, page.find("</style>"));
  const auto strong = page.find(">strong<");
  ASSERT_NE(strong, std::string::npos) << page;
  const auto open = page.rfind("<span class=\"", strong);
  ASSERT_NE(open, std::string::npos);
  const std::string cls = page.substr(open + 13, page.find('"', open + 13) - open - 13);
  EXPECT_NE(class_look(page, cls).find("font-weight:bold"), std::string::npos) << class_look(page, cls);
  const std::string marked = "<span class=\"" + cls + "\" data-f>";
  EXPECT_EQ(page.compare(open, marked.size(), marked), 0) << page.substr(open, 40);
  EXPECT_EQ(css.find("::highlight(" + cls + ")"), std::string::npos) << css;
  // The foreground is a colour alone: it has its rule.
  EXPECT_NE(css.find("::highlight(hl0){color:#c0c5ce}"), std::string::npos) << css;
  // A page without code carries no script.
  EXPECT_EQ(markdown_to_html("no code", "T", "/").find("<script"), std::string::npos);
}

// The built-in maker's colours for a block long enough to be coloured on several threads are
// the ones the lines get coloured one after another, also where a comment and a raw string run
// over many lines across the places the block is cut for the threads.
TEST(MarkdownToHtml, BuiltInMakersCodeColoursEqualLineByLine) {
  std::string code;
  for (int i = 0; i < 3000; ++i) {
    code += "int f" + std::to_string(i) + "(const char* s) { return s[0] == 'x' ? " + std::to_string(i) + " : -1; }\n";
    if (i % 400 == 7) code += "/* a comment\nover lines\n";
    if (i % 400 == 9) code += "*/ auto r = R\"(raw\nstill raw\n)\";\n";
  }
  code += "no line feed at the end";
  const auto got = relay::colorize_code("cpp", code);
  relay::CodeHighlighter hl(std::string_view("cpp"));
  std::vector<std::vector<typeset::CodeSpan>> want;
  for (std::size_t pos = 0; pos < code.size();) {
    const std::size_t nl = code.find('\n', pos);
    const std::size_t end = nl == std::string::npos ? code.size() : nl + 1;
    want.push_back(hl.line_spans(std::string_view(code).substr(pos, end - pos)));
    pos = end;
  }
  ASSERT_EQ(got.size(), want.size());
  std::size_t coloured = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size()) << "line " << i;
    for (std::size_t k = 0; k < want[i].size(); ++k) {
      EXPECT_EQ(got[i][k].text, want[i][k].text) << "line " << i;
      EXPECT_EQ(got[i][k].rgb, want[i][k].rgb) << "line " << i << ": " << want[i][k].text;
      EXPECT_EQ(got[i][k].bold, want[i][k].bold);
      EXPECT_EQ(got[i][k].italic, want[i][k].italic);
      coloured += want[i][k].rgb.has_value();
    }
  }
  EXPECT_GT(coloured, 3000u);  // the block is coloured, not plain
}
