/*
 * Reads the front matter at the head of a Markdown file, a small indentation-based subset of YAML,
 * into keys with text, list or map values. split_front_matter finds the fences, split_lines turns
 * the block into line views, and map_of takes the keys at the shallowest level. Each key's deeper
 * lines go to block_value, which picks the value's form and calls block_list or map_of again for
 * nested blocks. Parsing reports no errors: lines that fit no form are skipped. The views point
 * into the caller's text, which must outlive the parse.
 */
#include "library/frontmatter.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <span>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::library {
namespace {

// A line of the block as a view into the text being parsed, with its blank and content tests
// done once: the parse walks each line once per level, and copies only keys and values.
struct Ln {
  // Counts leading spaces only; a leading tab stays in the text.
  std::uint32_t indent = 0;
  std::string_view text;
  bool blank = true;
  // False for blank lines and for comments. A comment is therefore neither blank nor content, and
  // the two flags are not opposites.
  bool content = false;
};
using Run = std::span<const Ln>;
using Lines = std::vector<Ln>;

Ln make_line(std::uint32_t indent, std::string_view text) {
  const std::string_view t = core::trim(text);
  return {indent, text, t.empty(), !t.empty() && t.front() != '#'};
}

Lines view_lines(const std::vector<FrontMatterLine>& lines) {
  Lines out;
  out.reserve(lines.size());
  for (const FrontMatterLine& line : lines) out.push_back(make_line(line.indent, line.text));
  return out;
}

bool blank(const FrontMatterLine& line) { return core::trim(line.text).empty(); }

// The space matters: "-5" or "-x" is ordinary text, not a list item.
bool is_item_line(std::string_view text) { return text == "-" || text.starts_with("- "); }

// The lines after `at` up to the next non-blank line at or above `level`; trailing blanks dropped.
std::size_t take_child_lines(Run lines, std::size_t at, std::uint32_t level, Run& out) {
  // With "a:" at indent 0, "x" at 2, a blank line and "b: 1" at 0, a call for the first line gives
  // out just "x" and returns 3, the index of "b: 1". The caller resumes there, so the dropped
  // blank is not visited again.
  std::size_t end = at + 1;
  while (end < lines.size() && (lines[end].blank || lines[end].indent > level)) ++end;
  std::size_t keep = end;
  while (keep > at + 1 && lines[keep - 1].blank) --keep;
  out = lines.subspan(at + 1, keep - at - 1);
  return end;
}

// Shifts the lines left by the smallest indent among non-blank ones, keeping their relative depth.
// Blank lines have no say in the minimum and may be shallower, hence the clamp to 0.
void dedent_in_place(Lines& lines) {
  std::uint32_t least = std::numeric_limits<std::uint32_t>::max();
  for (const Ln& line : lines)
    if (!line.blank) least = std::min(least, line.indent);
  if (least == std::numeric_limits<std::uint32_t>::max() || least == 0) return;
  for (Ln& line : lines) line.indent = line.indent > least ? line.indent - least : 0;
}

Lines dedent(Run lines) {
  Lines out(lines.begin(), lines.end());
  dedent_in_place(out);
  return out;
}

// A key given again replaces the earlier entry and moves to the end: the entries in the order of
// each key's last occurrence.
void keep_last_of_each_key(std::vector<FrontMatterEntry>& entries) {
  const std::size_t n = entries.size();
  if (n < 2) return;
  // A few keys, the common case, need no allocation.
  std::array<bool, 16> few{};
  // This test and the n <= 16 below must agree with the size of few, or the quadratic branch and
  // the storage would no longer match.
  std::unique_ptr<bool[]> many(n > few.size() ? new bool[n]() : nullptr);
  bool* drop = many ? many.get() : few.data();
  bool any = false;
  if (n <= 16) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j)
        if (entries[i].first == entries[j].first) {
          drop[i] = any = true;
          break;
        }
  } else {
    // Sorted by key, then place: in each run of one key all but the last place go.
    std::vector<std::pair<std::string_view, std::size_t>> order;
    order.reserve(n);
    for (std::size_t i = 0; i < n; ++i) order.emplace_back(entries[i].first, i);
    // Pairs compare by key and then by index, so the last of a run is the latest occurrence. The
    // keys are views into entries, which is why nothing is moved until the marking is done.
    std::sort(order.begin(), order.end());
    for (std::size_t k = 0; k + 1 < n; ++k)
      if (order[k].first == order[k + 1].first) drop[order[k].second] = any = true;
  }
  if (!any) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!drop[i]) {
      // Skipping i == out avoids moving an entry onto itself, which could empty it.
      if (out != i) entries[out] = std::move(entries[i]);
      ++out;
    }
  entries.resize(out);
}

// Accepts "|", ">-" or "|2+", while ">= 5" stays plain text. Only the first character is passed on
// to block_scalar; the marks after it have no effect.
bool block_scalar_head(std::string_view v) {
  if (v.empty() || (v.front() != '|' && v.front() != '>')) return false;
  return std::all_of(v.begin() + 1, v.end(), [](char c) { return c == '+' || c == '-' || (c >= '0' && c <= '9'); });
}

// Where a quoted value's closing quote is, or npos.
std::size_t closing_quote(std::string_view v) {
  // The caller guarantees that v is not empty and starts with a quote. Inside single quotes a
  // doubled quote stands for one, so in 'it''s' the closing one is at index 6, not 3.
  if (v.front() == '\'') {
    for (std::size_t i = 1; i < v.size(); ++i) {
      if (v[i] != '\'') continue;
      if (i + 1 < v.size() && v[i + 1] == '\'') {
        ++i;
        continue;
      }
      return i;
    }
    return std::string_view::npos;
  }
  for (std::size_t i = 1; i < v.size(); ++i) {
    // A backslash takes the next character with it, so an escaped quote does not close the value.
    if (v[i] == '\\') {
      ++i;
      continue;
    }
    if (v[i] == '"') return i;
  }
  return std::string_view::npos;
}

FrontMatterValue text_value(std::string s) { return FrontMatterValue{std::move(s)}; }

FrontMatterValue block_value(std::string_view inline_text, Run children);
FrontMatter map_of(Run lines);

FrontMatterValue block_scalar(char style, Run children) {
  const Lines lines = dedent(children);
  std::string out;
  // Literal style keeps line breaks and relative indentation, written back as spaces since the
  // views exclude it. Lines starting with # are text here, not comments.
  if (style == '|') {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i) out += '\n';
      out.append(lines[i].indent, ' ');
      out += lines[i].text;
    }
    out.resize(core::trim_end(out).size());
    return text_value(std::move(out));
  }
  // Folded style joins lines with a space and turns a run of blank lines into one break: a, b,
  // blank, c gives "a b", a line feed, then "c".
  bool pending_break = false;
  for (const Ln& line : lines) {
    if (line.blank) {
      if (!out.empty()) pending_break = true;
      continue;
    }
    if (!out.empty()) out += pending_break ? '\n' : ' ';
    pending_break = false;
    out += core::trim(line.text);
  }
  return text_value(std::move(out));
}

FrontMatterValue block_list(Run lines) {
  FrontMatterValue::List list;
  for (std::size_t i = 0; i < lines.size();) {
    if (!lines[i].content || !is_item_line(lines[i].text)) {
      ++i;
      continue;
    }
    const std::string_view item = core::trim(lines[i].text.substr(1));
    Run children;
    const std::size_t next = take_child_lines(lines, i, lines[i].indent, children);
    // No key in the item: its value is the inline text, or the nested block when only the dash is
    // there.
    if (!split_key_value(item)) {
      list.items.push_back(block_value(item, children));
    } else {
      Lines run;
      run.reserve(children.size() + 1);
      // An item that opens a map has its first key on the dash line. Counting the dash and its
      // space as indentation lines that key up with the rest: for "- a: 1" followed by "  b: 2",
      // both sit at 2 and map_of sees two sibling keys.
      run.push_back(make_line(lines[i].indent + 2, item));
      run.insert(run.end(), children.begin(), children.end());
      dedent_in_place(run);
      list.items.push_back(FrontMatterValue{FrontMatterValue::Map{map_of(run)}});
    }
    i = next;
  }
  return FrontMatterValue{std::move(list)};
}

// The order of the tests decides the meaning. Quotes come first so that a # or bracket inside them
// stays text; the trailing comment is cut next, so "| # note" is still seen as a block scalar.
FrontMatterValue block_value(std::string_view inline_text, Run children) {
  std::string_view v = core::trim(inline_text);
  if (!v.empty() && (v.front() == '\'' || v.front() == '"')) {
    const std::size_t close = closing_quote(v);
    // Whatever follows the closing quote, such as a comment, is dropped. With no closing quote the
    // whole text is kept.
    if (close != std::string_view::npos) v = v.substr(0, close + 1);
    return text_value(unquote_front_matter_value(v));
  }
  // A space is required before the #, so "blue # note" gives "blue" while "c#" is left whole.
  if (const std::size_t hash = v.find(" #"); hash != std::string_view::npos) v = core::trim_end(v.substr(0, hash));
  if (block_scalar_head(v)) return block_scalar(v.front(), children);
  if (v.starts_with('[')) {
    while (v.starts_with('[')) v.remove_prefix(1);
    while (v.ends_with(']')) v.remove_suffix(1);
    // "[a, 'b, c']" gives the two items "a" and "b, c"; "[]" gives an empty list rather than empty
    // text.
    FrontMatterValue::List list;
    for (std::string& item : flow_list_items(v)) list.items.push_back(text_value(std::move(item)));
    return FrontMatterValue{std::move(list)};
  }
  if (!v.empty()) {
    std::string out = unquote_front_matter_value(v);
    // Deeper lines below a plain value continue it, joined by single spaces.
    for (const Ln& child : children) {
      if (child.blank) continue;
      out += ' ';
      out += core::trim(child.text);
    }
    return text_value(std::move(out));
  }
  const Lines lines = dedent(children);
  // With nothing on the key's line, the first line that is neither blank nor a comment decides
  // between list and map. If there is none, the value is empty text.
  const auto first = std::find_if(lines.begin(), lines.end(), [](const Ln& l) { return l.content; });
  if (first == lines.end()) return text_value({});
  if (is_item_line(first->text)) return block_list(lines);
  return FrontMatterValue{FrontMatterValue::Map{map_of(lines)}};
}

FrontMatter map_of(Run lines) {
  // The shallowest content line sets the level of this map's keys. Deeper lines are reached only
  // through the key above them; those that belong to no key are skipped.
  std::uint32_t level = std::numeric_limits<std::uint32_t>::max();
  for (const Ln& line : lines)
    if (line.content) level = std::min(level, line.indent);
  FrontMatter fm;
  if (level == std::numeric_limits<std::uint32_t>::max()) return fm;
  fm.reserve(static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const Ln& l) { return l.content && l.indent == level; })));
  for (std::size_t i = 0; i < lines.size();) {
    if (!lines[i].content || lines[i].indent != level) {
      ++i;
      continue;
    }
    auto kv = split_key_value(lines[i].text);
    if (!kv) {
      ++i;
      continue;
    }
    Run children;
    const std::size_t next = take_child_lines(lines, i, level, children);
    fm.emplace_back(std::move(kv->first), block_value(kv->second, children));
    i = next;
  }
  keep_last_of_each_key(fm);
  return fm;
}

// The block's lines split at line feeds, trailing carriage returns removed, spaces counted.
Lines split_lines(std::string_view block) {
  Lines out;
  // One more than the line feeds is an upper bound; a block ending in a line feed adds no empty
  // last line.
  out.reserve(static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n')) + 1);
  while (!block.empty()) {
    const std::size_t nl = block.find('\n');
    std::string_view line = block.substr(0, nl);
    block = nl == std::string_view::npos ? std::string_view() : block.substr(nl + 1);
    while (line.ends_with('\r')) line.remove_suffix(1);
    std::uint32_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    out.push_back(make_line(indent, line.substr(indent)));
  }
  return out;
}

}  // namespace

// The same rule as dedent_in_place, for lines that own their text: indents 2, 4 and a blank at 0
// become 0, 2 and 0.
std::vector<FrontMatterLine> dedent_lines(const std::vector<FrontMatterLine>& lines) {
  std::uint32_t least = std::numeric_limits<std::uint32_t>::max();
  for (const FrontMatterLine& line : lines)
    if (!blank(line)) least = std::min(least, line.indent);
  if (least == std::numeric_limits<std::uint32_t>::max()) least = 0;
  std::vector<FrontMatterLine> out = lines;
  for (FrontMatterLine& line : out) line.indent = line.indent > least ? line.indent - least : 0;
  return out;
}

// The value is a view into text with its leading space still on, so the caller must keep text
// alive and trim. Nothing is returned for list items, empty keys and lines without a key.
std::optional<std::pair<std::string, std::string_view>> split_key_value(std::string_view text) {
  const std::string_view t = core::trim_start(text);
  if (is_item_line(t)) return std::nullopt;
  if (!t.empty() && (t.front() == '\'' || t.front() == '"')) {
    // A quoted key ends at the next quote of the same kind, with no escapes, and may itself
    // contain ": ".
    const std::size_t close = t.find(t.front(), 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view after = core::trim_start(t.substr(close + 1));
    if (!after.starts_with(':')) return std::nullopt;
    return std::pair{std::string(t.substr(1, close - 1)), after.substr(1)};
  }
  // The first colon followed by a space separates, so "title: a: b" has the key "title", and "at
  // 12:30" has none. A colon at the very end, as in "steps:", gives an empty value.
  std::size_t sep = t.find(": ");
  if (sep == std::string_view::npos) {
    if (!t.ends_with(':')) return std::nullopt;
    sep = t.size() - 1;
  }
  const std::string_view key = core::trim(t.substr(0, sep));
  if (key.empty()) return std::nullopt;
  return std::pair{std::string(key), t.substr(sep + 1)};
}

std::string unquote_front_matter_value(std::string_view text) {
  const std::string_view t = core::trim(text);
  // A lone quote would otherwise pass as both the opening and the closing one, and size - 2 would
  // wrap around.
  if (t.size() <= 1) return std::string(t);
  if (t.front() == '"' && t.back() == '"') {
    const std::string_view inner = t.substr(1, t.size() - 2);
    std::string out;
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] != '\\') {
        out += inner[i];
        continue;
      }
      if (++i == inner.size()) break;
      // Just n and t have a special meaning; any other escaped character stands for itself, which
      // covers the quote and the backslash.
      out += inner[i] == 'n' ? '\n' : inner[i] == 't' ? '\t' : inner[i];
    }
    return out;
  }
  if (t.front() == '\'' && t.back() == '\'') {
    const std::string_view inner = t.substr(1, t.size() - 2);
    std::string out;
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
      out += inner[i];
      if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
    }
    return out;
  }
  return std::string(t);
}

std::vector<std::string> flow_list_items(std::string_view inside) {
  std::vector<std::string> items;
  char quote = 0;
  std::size_t start = 0;
  // Empty pieces are dropped, so "a,,b" or a trailing comma adds no item. A quoted empty string is
  // not an empty piece and is kept as an empty item.
  auto take = [&](std::size_t end) {
    const std::string_view piece = core::trim(inside.substr(start, end - start));
    if (!piece.empty()) items.push_back(unquote_front_matter_value(piece));
  };
  for (std::size_t i = 0; i < inside.size(); ++i) {
    const char c = inside[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ',') {
      take(i);
      start = i + 1;
    }
  }
  // The last item has no comma after it and is taken here.
  take(inside.size());
  return items;
}

FrontMatterValue parse_front_matter_block(std::string_view inline_text, const std::vector<FrontMatterLine>& children) {
  return block_value(inline_text, view_lines(children));
}

FrontMatter parse_front_matter_map(const std::vector<FrontMatterLine>& lines) { return map_of(view_lines(lines)); }

// Copies each line's text, so the result does not depend on the block.
std::vector<FrontMatterLine> front_matter_lines(std::string_view block) {
  std::vector<FrontMatterLine> out;
  for (const Ln& line : split_lines(block)) out.push_back({line.indent, std::string(line.text)});
  return out;
}

SplitMarkdown split_front_matter(std::string_view text) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.size() > 2 && text.starts_with(kBom)) text.remove_prefix(kBom.size());
  text = core::trim_start(text);
  SplitMarkdown out;
  // This stays the body when there is no opening fence or no closing one, so an unfinished block
  // is shown as text and no keys are read from it.
  out.body = text;
  std::size_t pos = 0;
  if (text.starts_with("---\n"))
    pos = 4;
  else if (text.starts_with("---\r\n"))
    pos = 5;
  else
    return out;
  const std::size_t block_start = pos;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    while (line.ends_with('\r')) line.remove_suffix(1);
    // The fence must be the whole line with no indentation or trailing spaces; only carriage
    // returns are ignored.
    if (line == "---" || line == "...") {
      // For "---\nname: a\n---\n\nHi" the block starts at 4 and the closing line at 12, so the
      // eight characters between are parsed and the body is "Hi".
      out.front_matter = map_of(split_lines(text.substr(block_start, pos - block_start)));
      out.has_front_matter = true;
      std::size_t body = end;
      while (body < text.size() && (text[body] == '\r' || text[body] == '\n')) ++body;
      out.body = text.substr(body);
      return out;
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

const FrontMatterValue* front_matter_find(const FrontMatter& fm, std::string_view key) {
  for (const FrontMatterEntry& e : fm)
    if (e.first == key) return &e.second;
  return nullptr;
}

// A missing key, a list or map, and blank text all give nothing, so callers need one test to fall
// back.
std::optional<std::string> front_matter_get(const FrontMatter& fm, std::string_view key) {
  const FrontMatterValue* v = front_matter_find(fm, key);
  if (!v || !v->text()) return std::nullopt;
  const std::string_view t = core::trim(*v->text());
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::string first_content_line(std::string_view text) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // Headings are skipped only when the # is the first character of the line.
    if (core::trim(line).empty() || line.front() == '#') continue;
    return std::string(core::truncate_chars(line, 140));
  }
  return {};
}

}  // namespace drav::library
