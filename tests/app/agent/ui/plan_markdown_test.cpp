// The plan Markdown reader and writer: the line rules, the reader's edge cases, the writer's
// forms, a round trip over generated documents, and cmark-gfm reading the writer's output.
#include <gtest/gtest.h>

#include <cmark-gfm.h>

#include <random>
#include <string>
#include <vector>

#include "agent/ui/plan_editor/plan_document.h"
#include "drav/core/unicode.h"

namespace drav::agent {
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of PlanBlock.
// The int casts make the small fields print as numbers; a std::uint8_t would print as a character.
void PrintTo(const PlanBlock& b, std::ostream* os) {
  *os << "{kind " << int(b.kind.tag) << " level " << int(b.kind.level) << " number " << b.kind.number << " checked "
      << b.kind.checked << " lang '" << b.kind.language << "' path '" << b.kind.path << "' indent " << int(b.indent)
      << " text '" << b.text << "'}";
}
}  // namespace drav::agent

namespace {

using namespace drav::agent;

// Initialises by position, so it depends on the order of the members of PlanBlock: text, kind, a
// zero, indent.
PlanBlock blk(PlanBlockKind k, std::string text, std::uint8_t indent = 0) {
  return PlanBlock{std::move(text), std::move(k), 0, indent};
}
PlanBlockKind K(PlanKind k) { return PlanBlockKind::of(k); }

TEST(PlanMarkdown, LineRules) {
  EXPECT_EQ(parse_plan_heading("## Title ##")->text, "Title");
  EXPECT_EQ(parse_plan_heading("## Title ##")->level, 2);
  EXPECT_EQ(parse_plan_heading("###")->level, 3);
  for (const char* no : {"#Title", "####### x", "#\tx"}) EXPECT_FALSE(parse_plan_heading(no)) << no;
  for (const char* yes : {"---", "- - -", "***", "___", "* * *"}) EXPECT_TRUE(is_plan_divider(yes)) << yes;
  for (const char* no : {"-*-", "--", "-- x"}) EXPECT_FALSE(is_plan_divider(no)) << no;
  // The angle brackets let the path hold a space, and blanks after the closing parenthesis are
  // accepted.
  const auto e = parse_drive_embed("[Drav Drive: My flow](<drive/a b.workflow.json>)  ");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->title, "My flow");
  EXPECT_EQ(e->path, "drive/a b.workflow.json");
  EXPECT_FALSE(parse_drive_embed("[Drav Drive: x]("));
  EXPECT_FALSE(parse_drive_embed("[Drav Drive: x](y"));
  EXPECT_EQ(parse_drive_embed("[Drav Drive: x](<>)")->path, "");
  EXPECT_EQ(code_fence_of("````x")->length, 4u);
  EXPECT_FALSE(code_fence_of("``x"));
  struct Case {
    const char* line;
    PlanKind kind;
    const char* text;
    bool checked;
    std::uint32_t number;
  };
  // A to-do needs a space or the line's end after its box: "- [ ]x" stays a bullet whose text is
  // "[ ]x", while "- [ ]" is an empty to-do. A marker alone on its line, such as "-" or "7.", is
  // an empty item.
  for (const Case& c : {Case{"- [ ]x", PlanKind::Bulleted, "[ ]x", false, 0},
                        Case{"- [ ]", PlanKind::ToDo, "", false, 0},
                        Case{"- [X] done", PlanKind::ToDo, "done", true, 0},
                        Case{"* [x] a", PlanKind::ToDo, "a", true, 0}, Case{"-", PlanKind::Bulleted, "", false, 0},
                        Case{"+ b", PlanKind::Bulleted, "b", false, 0},
                        Case{"12) c", PlanKind::Numbered, "c", false, 12},
                        Case{"7.", PlanKind::Numbered, "", false, 7}}) {
    const auto m = parse_plan_list_marker(c.line);
    // Stops before the optional is dereferenced below.
    ASSERT_TRUE(m) << c.line;
    EXPECT_EQ(m->kind.tag, c.kind) << c.line;
    EXPECT_EQ(m->text, c.text) << c.line;
    EXPECT_EQ(m->kind.checked, c.checked) << c.line;
    EXPECT_EQ(m->kind.number, c.number) << c.line;
  }
  // Ten digits are too many for a list number, and "1.x" lacks the space after its marker.
  EXPECT_FALSE(parse_plan_list_marker("1234567890. x"));
  EXPECT_FALSE(parse_plan_list_marker("1.x"));
  // A final backslash or two final spaces mark a hard break and are taken off the text; one final
  // space does not.
  EXPECT_EQ(plan_line_text("a \\").text, "a");
  EXPECT_TRUE(plan_line_text("a \\").hard_break);
  EXPECT_TRUE(plan_line_text("a  ").hard_break);
  EXPECT_FALSE(plan_line_text("a ").hard_break);
}

TEST(PlanMarkdown, Escapes) {
  struct Case {
    const char* line;
    const char* escaped;
  };
  // For a number the backslash goes before the dot, since Markdown has no escape for a digit: "12.
  // text" becomes "12\. text". "1.5 litres" is no list marker and stays as it is. Leading spaces
  // are kept, with the backslash after them.
  for (const Case& c : {Case{"12. text", "12\\. text"}, Case{"# not a heading", "\\# not a heading"},
                        Case{"2. not a list", "2\\. not a list"}, Case{"  > q", "  \\> q"}, Case{"| t", "\\| t"},
                        Case{"```", "\\```"}, Case{"---", "\\---"}, Case{"- [ ] x", "\\- [ ] x"},
                        Case{"[Drav Drive: x](<y>)", "\\[Drav Drive: x](<y>)"}, Case{"plain", "plain"},
                        Case{"", ""}, Case{"1.5 litres", "1.5 litres"}}) {
    EXPECT_EQ(escape_plan_line(c.line), c.escaped) << c.line;
  }
  // Only the kind is checked here. The reader leaves the backslash in the text, which is why
  // normalised() below expects escaped paragraphs.
  const auto back = parse_plan_markdown(plan_markdown({blk(K(PlanKind::Paragraph), "# not a heading")}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].kind.tag, PlanKind::Paragraph);
}

TEST(PlanMarkdown, ReaderEdgeCases) {
  auto kinds = [](const std::vector<PlanBlock>& bs) {
    std::vector<PlanKind> out;
    for (const auto& b : bs) out.push_back(b.kind.tag);
    return out;
  };
  // Numbers after the first are counted, not read, so three items written "1." come back as 1, 2,
  // 3.
  const auto n = parse_plan_markdown("1. a\n1. b\n1. c");
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0].kind.number, 1u);
  EXPECT_EQ(n[1].kind.number, 2u);
  EXPECT_EQ(n[2].kind.number, 3u);
  EXPECT_EQ(plan_markdown(n), "1. a\n2. b\n3. c");
  // The bullet ends the numbered run: the first run starts at its written 3, and the one after the
  // bullet starts again at 1.
  const auto m = parse_plan_markdown("3. a\n- b\n1. c");
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].kind.number, 3u);
  EXPECT_EQ(m[2].kind.number, 1u);
  // A deeper item does not break the outer count, so "b" is number 2 although "x" stands between.
  const auto nested = parse_plan_markdown("1. a\n    1. x\n1. b");
  ASSERT_EQ(nested.size(), 3u);
  EXPECT_EQ(nested[1].indent, 1);
  EXPECT_EQ(nested[2].kind.number, 2u);

  EXPECT_EQ(kinds(parse_plan_markdown("---\n\n* * *\n\n___")),
            (std::vector{PlanKind::Divider, PlanKind::Divider, PlanKind::Divider}));
  EXPECT_EQ(kinds(parse_plan_markdown("--")), std::vector{PlanKind::Paragraph});
  EXPECT_EQ(kinds(parse_plan_markdown("1234567890. x")), std::vector{PlanKind::Paragraph});
  EXPECT_EQ(kinds(parse_plan_markdown("#Title")), std::vector{PlanKind::Paragraph});
  // A fence that is never closed runs to the end of the input, and blank lines and "# y" inside it
  // stay code.
  const auto unclosed = parse_plan_markdown("```py\nx = 1\n\n# y");
  ASSERT_EQ(unclosed.size(), 1u);
  EXPECT_EQ(unclosed[0].kind, PlanBlockKind::code("py"));
  EXPECT_EQ(unclosed[0].text, "x = 1\n\n# y");
  // The command language is matched without regard to case and written back in lower case.
  const auto cmd = parse_plan_markdown("```COMMAND\nls\n```");
  ASSERT_EQ(cmd.size(), 1u);
  EXPECT_EQ(cmd[0].kind.tag, PlanKind::Command);
  EXPECT_EQ(plan_markdown(cmd), "```command\nls\n```");
  EXPECT_EQ(plan_markdown({blk(PlanBlockKind::todo(true), "done")}), "- [x] done");
  // A blank line inside a paragraph's text cannot survive writing, because it ends the paragraph
  // for the reader.
  const auto two = parse_plan_markdown(plan_markdown({blk(K(PlanKind::Paragraph), "a\n\nb")}));
  EXPECT_EQ(kinds(two), (std::vector{PlanKind::Paragraph, PlanKind::Paragraph}));
  EXPECT_EQ(parse_plan_markdown("\r\n  \r\n- a\r\n- b\r\n").size(), 2u);
  EXPECT_EQ(parse_plan_markdown("- a\r\n")[0].text, "a");
  EXPECT_TRUE(parse_plan_markdown(" \n\t\n").empty());
  // A list item's continuation after a blank line, indented, stays in the item.
  EXPECT_EQ(parse_plan_markdown("- a\n\n  b")[0].text, "a\nb");
  // A plain line end inside an item or quote is read as a space; only a hard break becomes a
  // newline in the text.
  EXPECT_EQ(parse_plan_markdown("- a\nb")[0].text, "a b");
  EXPECT_EQ(parse_plan_markdown("> a\n> b")[0].text, "a b");
  // The first line without a leading "|" ends the table, so "after" is a block of its own.
  EXPECT_EQ(parse_plan_markdown("| a |\n|---|\n| b |\nafter").size(), 2u);
}

TEST(PlanMarkdown, WriterForms) {
  struct Case {
    std::vector<PlanBlock> blocks;
    const char* written;
  };
  // Each indent level is written as four spaces. "C #" gets an extra closing hash, because the
  // reader strips one. A fence is longer than the longest run of its character that opens a code
  // line: five backquotes give a fence of six, while the "```" in the middle of "a ``` b" leaves
  // it at three. A language holding a backquote takes a tilde fence, as Markdown allows no
  // backquote after a backquote fence.
  const std::vector<Case> cases = {
      {{blk(K(PlanKind::Bulleted), "a\nb")}, "- a  \n  b"},
      {{blk(K(PlanKind::Quote), "a\nb")}, "> a  \n> b"},
      {{blk(K(PlanKind::Bulleted), "x"), blk(K(PlanKind::Bulleted), "y", 2)}, "- x\n        - y"},
      {{blk(K(PlanKind::Bulleted), "x"), blk(K(PlanKind::Paragraph), "p")}, "- x\n\np"},
      {{blk(PlanBlockKind::heading(3), "a\nb")}, "### a b"},
      {{blk(PlanBlockKind::heading(2), "C #")}, "## C # #"},
      {{blk(PlanBlockKind::embed("d/x.rules.md"), "Rules")}, "[Drav Drive: Rules](<d/x.rules.md>)"},
      {{blk(K(PlanKind::Divider), "")}, "---"},
      {{blk(PlanBlockKind::numbered(4), "n")}, "4. n"},
      {{blk(PlanBlockKind::code("sh"), "echo")}, "```sh\necho\n```"},
      // The fence outgrows every backquote run that opens a line of the code.
      {{blk(PlanBlockKind::code("md"), "```\nx\n  `````")}, "``````md\n```\nx\n  `````\n``````"},
      {{blk(K(PlanKind::Command), "a ``` b")}, "```command\na ``` b\n```"},
      {{blk(PlanBlockKind::code("x`y"), "~~~\n```")}, "~~~~x`y\n~~~\n```\n~~~~"},
  };
  for (const Case& c : cases) EXPECT_EQ(plan_markdown(c.blocks), c.written) << c.written;
  // The reader allows an item only one level below the item before it, so eight spaces after an
  // unindented item give indent 1, not 2.
  const auto back = parse_plan_markdown("- x\n        - y");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].indent, 1);
  const auto lines = parse_plan_markdown("- a  \n  b");
  EXPECT_EQ(lines[0].text, "a\nb");
  // A line's own final backslash survives the reader's hard-break rule.
  for (const PlanBlock& b : {blk(K(PlanKind::Paragraph), "path C:\\\ndir\\"), blk(K(PlanKind::Bulleted), "a\\\nb\\"),
                             blk(K(PlanKind::Quote), "q\\")}) {
    // Without care in the writer, a final backslash would be taken as a hard break and vanish from
    // the text.
    const auto back = parse_plan_markdown(plan_markdown({b}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].text, b.text);
  }
}

// ---- generated documents -------------------------------------------------------------------

const std::vector<std::string> kTokens = {"plain", "```", "~~~~", "|", "#", "1.", ">", "- [ ]",
                                          "[Drav Drive: x](<y>)", "**b**", "`c`", "é", "word", "2)", "* x"};

// Random source for the generated documents. The engine's sequence is fixed by the C++ standard
// but that of std::uniform_int_distribution is not, so the same seed can give other documents with
// another standard library.
struct Gen {
  std::mt19937 rng;
  explicit Gen(unsigned seed) : rng(seed) {}
  // Gives 0 to n - 1. n must be at least 1, since 0 would wrap round to the largest std::size_t.
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }
  std::string line(bool may_lead_with_token) {
    // A list item's first line is written unescaped behind its marker, so it starts with the
    // harmless "item"; other lines may start with any token.
    std::string s = may_lead_with_token ? kTokens[below(kTokens.size())] : "item";
    for (std::size_t k = below(4); k > 0; --k) s += " " + kTokens[below(kTokens.size())];
    return s;
  }
  // Gives 1 to max lines, as below(max) adds at most max - 1. Lines after the first may always
  // lead with a token, which tests the escaping of continuation lines.
  std::string lines(std::size_t max, bool first_free) {
    std::string s = line(first_free);
    for (std::size_t k = below(max); k > 0; --k) s += "\n" + line(true);
    return s;
  }
  std::string code() {
    std::string s;
    for (std::size_t k = below(4); k > 0; --k) {
      // The below(9) that picks from this array must match its length.
      const char* parts[] = {"```", "````", "  ```", "~~~~", "x = 1", "", "| a |", "# c", "    indented"};
      // An empty part drawn first leaves s empty, so the next part gets no newline either: "" then
      // "x = 1" gives just "x = 1". The code therefore never starts with a blank line, though it
      // can end with one.
      if (!s.empty() || k != 0) s += (s.empty() ? "" : "\n");
      s += parts[below(9)];
    }
    return s;
  }
};

std::vector<PlanBlock> generate(Gen& g) {
  std::vector<PlanBlock> out;
  for (std::size_t n = 1 + g.below(8); n > 0; --n) {
    // The cast needs the kinds to be numbered 0 to 10, one for each case below. With a further
    // kind, this bound has to grow or the kind is never generated.
    const PlanKind k = PlanKind(g.below(11));
    const bool after_list = !out.empty() && is_list_kind(out.back().kind.tag);
    switch (k) {
      case PlanKind::Heading:
        out.push_back(blk(PlanBlockKind::heading(std::uint8_t(1 + g.below(6))), g.line(true)));
        break;
      case PlanKind::Paragraph: out.push_back(blk(K(k), g.lines(3, true))); break;
      case PlanKind::Bulleted:
      case PlanKind::Numbered:
      case PlanKind::ToDo: {
        // An item may go one level deeper than the list item just before it, and starts at 0 after
        // anything else. A deeper one would be pulled back by the reader and fail the comparison.
        // After an item with indent 2 the limit is 3, so below(4) picks 0 to 3; the cap is 6.
        const int max_indent = after_list ? out.back().indent + 1 : 0;
        const auto indent = std::uint8_t(g.below(std::size_t(std::min(max_indent, 6)) + 1));
        // Other readers let only a list starting at 1 interrupt a line.
        PlanBlockKind kind = k == PlanKind::Numbered ? PlanBlockKind::numbered(1)
                             : k == PlanKind::ToDo   ? PlanBlockKind::todo(g.below(2) == 1)
                                                     : K(k);
        out.push_back(blk(kind, g.lines(2, false), indent));
        break;
      }
      case PlanKind::Quote: out.push_back(blk(K(k), g.lines(3, true))); break;
      case PlanKind::Code: out.push_back(blk(PlanBlockKind::code(g.below(2) ? "cpp" : ""), g.code())); break;
      case PlanKind::Command: out.push_back(blk(K(k), g.code())); break;
      case PlanKind::DriveEmbed:
        out.push_back(blk(PlanBlockKind::embed("drive/f" + std::to_string(g.below(9)) + ".rules.md"),
                          "Flow " + std::to_string(g.below(99))));
        break;
      case PlanKind::Divider: out.push_back(blk(K(k), "")); break;
      case PlanKind::Table: {
        // Every row starts with "|", which keeps the rows in one table for the reader. The first
        // row and the later ones differ in their cells, as the text is kept raw.
        std::string rows = "| " + g.line(true) + " |";
        for (std::size_t r = g.below(3); r > 0; --r) rows += "\n| " + g.line(true) + " | x |";
        out.push_back(blk(K(k), rows));
        break;
      }
    }
  }
  return out;
}

// The documented normalisations: display numbers, escaped paragraph and continuation lines,
// one-line headings without closing hashes.
std::vector<PlanBlock> normalised(std::vector<PlanBlock> bs) {
  // The result runs parallel to bs, with a value for blocks that have a number. Generated items
  // all carry 1, so the counted numbers replace those before comparing.
  const auto numbers = number_plan_lists(bs);
  for (std::size_t i = 0; i < bs.size(); ++i) {
    PlanBlock& b = bs[i];
    if (b.kind.tag == PlanKind::Numbered) b.kind.number = numbers[i].value_or(1);
    // Splits at newlines and escapes each line on its own. With keep_first, "item\n# word" becomes
    // "item\n\# word"; without it the first line goes through the escape too.
    auto escape_lines = [](const std::string& t, bool keep_first) {
      std::string out;
      std::size_t start = 0;
      bool first = true;
      while (true) {
        const std::size_t nl = t.find('\n', start);
        const std::string line = t.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        out += first && keep_first ? line : escape_plan_line(line);
        // Checked after the line is added, so the last line is kept and gets no newline.
        if (nl == std::string::npos) break;
        out += '\n';
        start = nl + 1;
        first = false;
      }
      return out;
    };
    // Each paragraph line opens a line of the output, so all are escaped; a list item's first line
    // sits behind its marker and is not. Quote, code and table text gets no change here and must
    // come back exactly.
    if (b.kind.tag == PlanKind::Paragraph) b.text = escape_lines(b.text, false);
    if (is_list_kind(b.kind.tag)) b.text = escape_lines(b.text, true);
    if (b.kind.tag == PlanKind::Heading) {
      std::replace(b.text.begin(), b.text.end(), '\n', ' ');
      b.text = std::string(drav::core::trim(b.text));
    }
  }
  return bs;
}

// What cmark-gfm saw: code texts and heading levels from the top level of the document in order,
// and the number of list items at any depth outside quotes.
struct CmarkView {
  std::vector<std::string> code;
  std::vector<int> headings;
  std::size_t items = 0;
};

CmarkView read_with_cmark(const std::string& md) {
  CmarkView v;
  cmark_node* doc = cmark_parse_document(md.data(), md.size(), CMARK_OPT_DEFAULT);
  // Walks only the direct children of the document. Quoted text can hold tokens such as "#" or
  // "```" that cmark reads as headings or code inside the quote, and those are no blocks of the
  // plan.
  for (cmark_node* n = cmark_node_first_child(doc); n; n = cmark_node_next(n)) {
    // The literal belongs to the node, so it is copied before the document is freed.
    if (cmark_node_get_type(n) == CMARK_NODE_CODE_BLOCK) v.code.emplace_back(cmark_node_get_literal(n));
    if (cmark_node_get_type(n) == CMARK_NODE_HEADING) v.headings.push_back(cmark_node_get_heading_level(n));
  }
  cmark_iter* it = cmark_iter_new(doc);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it);
    // The iterator visits an item on entry and on exit; counting entries alone counts it once.
    if (ev != CMARK_EVENT_ENTER || cmark_node_get_type(n) != CMARK_NODE_ITEM) continue;
    // A quote line such as "> * x" is a list to cmark but only text to the plan, so items with a
    // quote among their ancestors are left out.
    bool in_quote = false;
    for (cmark_node* p = cmark_node_parent(n); p; p = cmark_node_parent(p))
      in_quote |= cmark_node_get_type(p) == CMARK_NODE_BLOCK_QUOTE;
    if (!in_quote) ++v.items;
  }
  cmark_iter_free(it);
  cmark_node_free(doc);
  return v;
}

TEST(PlanMarkdown, RoundTripOfGeneratedDocuments) {
  // One generator serves all rounds, so a round depends on those before it and cannot be repeated
  // alone. The failure messages print the Markdown for that reason.
  Gen g(20261219);
  for (int round = 0; round < 10000; ++round) {
    const std::vector<PlanBlock> blocks = generate(g);
    const std::string md = plan_markdown(blocks);
    const std::vector<PlanBlock> back = parse_plan_markdown(md);
    const std::vector<PlanBlock> want = normalised(blocks);
    // Sizes must match before the loop indexes both vectors.
    ASSERT_EQ(back.size(), want.size()) << md;
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(back[i], want[i]) << "block " << i << " of\n" << md;
    // A second pass changes nothing.
    ASSERT_EQ(plan_markdown(back), plan_markdown(parse_plan_markdown(plan_markdown(back)))) << md;

    const CmarkView cm = read_with_cmark(md);
    std::vector<std::string> code;
    std::vector<int> headings;
    std::size_t items = 0;
    for (const PlanBlock& b : blocks) {
      // cmark ends a code literal with a newline. An empty code block is thus expected as "\n",
      // one blank line between its fences. Commands count too, being fenced blocks.
      if (b.kind.tag == PlanKind::Code || b.kind.tag == PlanKind::Command) code.push_back(b.text + "\n");
      if (b.kind.tag == PlanKind::Heading) headings.push_back(b.kind.level);
      if (is_list_kind(b.kind.tag)) ++items;
    }
    ASSERT_EQ(cm.code, code) << md;
    // A divider written right under a paragraph would turn that paragraph into a heading for
    // cmark, and would show up here as an extra level.
    ASSERT_EQ(cm.headings, headings) << md;
    ASSERT_EQ(cm.items, items) << md;
  }
}

}  // namespace
