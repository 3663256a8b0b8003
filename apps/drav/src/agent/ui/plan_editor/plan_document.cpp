/*
 * Turns Markdown text into a flat list of plan blocks and writes such a list back as Markdown.
 * parse_plan_markdown tries the block forms on each line in a fixed order and falls back to
 * paragraph text, while the small line parsers expect leading space to be stripped already. The
 * writer reuses those parsers through escape_plan_line to find text that would read back as a
 * block, so reader and writer have to change together. Nesting is an indent number on each block,
 * not a tree, and number_plan_lists derives the list numbers from it in both directions.
 */
#include "agent/ui/plan_editor/plan_document.h"

#include <algorithm>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent {

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Counts a tab as four columns wherever it stands, so a space followed by a tab gives 5. The
// result is compared with other widths and is not a byte offset into the line.
std::size_t indent_width(std::string_view line) {
  std::size_t w = 0;
  for (char c : line) {
    if (c == ' ') w += 1;
    else if (c == '\t') w += 4;
    else break;
  }
  return w;
}

bool is_blank(std::string_view s) { return core::trim(s).empty(); }

void append_replaced(std::string& out, std::string_view s, char from, char to) {
  for (char c : s) out.push_back(c == from ? to : c);
}

// Calls f for every piece of s split at "\n", empty pieces kept.
template <class F>
void for_each_piece(std::string_view s, F&& f) {
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) {
      // The flag marks the last piece. Empty input still makes one call, with an empty last piece,
      // so callers write their marker or prefix even for a block without text.
      f(s.substr(start), true);
      return;
    }
    f(s.substr(start, nl - start), false);
    start = nl + 1;
  }
}

// A written line's own final backslash would read back as a hard-break mark and be dropped:
// doubled, one stays.
void keep_final_backslash(std::string& out) {
  if (!out.empty() && out.back() == '\\') out.push_back('\\');
}

}  // namespace

bool is_list_kind(PlanKind k) { return k == PlanKind::Bulleted || k == PlanKind::Numbered || k == PlanKind::ToDo; }
// A Drive embed still stores its title in the text field, although it does not count as
// text-bearing.
bool is_text_bearing(PlanKind k) { return k != PlanKind::Divider && k != PlanKind::DriveEmbed; }
bool is_verbatim(PlanKind k) { return k == PlanKind::Code || k == PlanKind::Command || k == PlanKind::Table; }

std::optional<CodeFence> code_fence_of(std::string_view line) {
  if (line.empty() || (line[0] != '`' && line[0] != '~')) return std::nullopt;
  const char c = line[0];
  std::size_t n = 0;
  while (n < line.size() && line[n] == c) ++n;
  if (n < 3) return std::nullopt;
  return CodeFence{c, n};
}

std::optional<PlanHeading> parse_plan_heading(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == '#') ++n;
  if (n < 1 || n > 6) return std::nullopt;
  // "#tag" is ordinary text, while "##" alone is a heading with empty text.
  if (n < line.size() && line[n] != ' ') return std::nullopt;
  std::string_view text = core::trim(line.substr(n));
  // Removes a closing run of hashes: "Title ##" becomes "Title". Only the last " #" is looked at,
  // so "Title # #" keeps its first hash, and "C #1" stays whole because its tail is not all
  // hashes.
  if (const std::size_t at = text.rfind(" #"); at != std::string_view::npos) {
    const std::string_view tail = text.substr(at + 1);
    if (std::all_of(tail.begin(), tail.end(), [](char c) { return c == '#'; }))
      text = core::trim_end(text.substr(0, at));
  }
  return PlanHeading{std::uint8_t(n), text};
}

bool is_plan_divider(std::string_view line) {
  char kind = 0;
  std::size_t count = 0;
  for (const auto cp : core::code_points(line)) {
    if (core::is_white_space(cp.value)) continue;
    const char32_t c = cp.value;
    if (c != U'-' && c != U'*' && c != U'_') return false;
    // The first mark fixes the kind, so "- - -" and "***" are dividers but "-*-" is not.
    if (kind == 0) kind = char(c);
    else if (kind != char(c)) return false;
    ++count;
  }
  return count >= 3;
}

std::optional<DriveEmbedLine> parse_drive_embed(std::string_view line) {
  static constexpr std::string_view kPrefix = "[Drav Drive: ";
  line = core::trim_end(line);
  if (!starts_with(line, kPrefix)) return std::nullopt;
  // The title ends at the first "](", but the target runs to the line's final bracket, so a path
  // may itself contain round brackets. "[Drav Drive: A](<x/y>)" gives title "A" and path "x/y".
  const std::size_t mid = line.find("](", kPrefix.size());
  if (mid == std::string_view::npos) return std::nullopt;
  const std::string_view rest = line.substr(mid + 2);
  if (rest.empty() || line.back() != ')') return std::nullopt;
  std::string_view target = rest.substr(0, rest.size() - 1);
  if (core::char_count(target) >= 2 && target.front() == '<' && target.back() == '>')
    target = target.substr(1, target.size() - 2);
  return DriveEmbedLine{line.substr(kPrefix.size(), mid - kPrefix.size()), target};
}

std::optional<PlanListMarker> parse_plan_list_marker(std::string_view line) {
  if (starts_with(line, "- ") || starts_with(line, "* ") || starts_with(line, "+ ")) {
    const std::string_view rest = line.substr(2);
    for (const auto& [box, checked] : {std::pair{"[ ]", false}, std::pair{"[x]", true}, std::pair{"[X]", true}}) {
      if (!starts_with(rest, box)) continue;
      // A bare "- [ ]" is a to-do with empty text. A box followed directly by other text, as in "-
      // [x]done", matches neither test and becomes a bullet whose text is "[x]done".
      if (line.size() == 5) return PlanListMarker{PlanBlockKind::todo(checked), rest.substr(3)};
      if (rest.size() > 3 && rest[3] == ' ') return PlanListMarker{PlanBlockKind::todo(checked), rest.substr(4)};
    }
    return PlanListMarker{PlanBlockKind::of(PlanKind::Bulleted), rest};
  }
  const std::string_view end_trimmed = core::trim_end(line);
  if (end_trimmed == "-" || end_trimmed == "*" || end_trimmed == "+")
    return PlanListMarker{PlanBlockKind::of(PlanKind::Bulleted), {}};
  std::size_t d = 0;
  while (d < line.size() && is_ascii_digit(line[d])) ++d;
  // Nine digits at most keep the sum below within 32 bits: 999999999 still fits.
  if (d < 1 || d > 9) return std::nullopt;
  std::uint32_t number = 0;
  for (std::size_t i = 0; i < d; ++i) number = number * 10 + std::uint32_t(line[i] - '0');
  const std::string_view rest = line.substr(d);
  if (starts_with(rest, ". ") || starts_with(rest, ") "))
    return PlanListMarker{PlanBlockKind::numbered(number), rest.substr(2)};
  const std::string_view r = core::trim_end(rest);
  if (r == "." || r == ")") return PlanListMarker{PlanBlockKind::numbered(number), {}};
  return std::nullopt;
}

PlanLineText plan_line_text(std::string_view line) {
  // Only one backslash is removed, so a pair written by keep_final_backslash comes back as one.
  // The line still counts as a hard break, which matters only if another line is joined to it.
  if (!line.empty() && line.back() == '\\')
    return {core::trim_end(line.substr(0, line.size() - 1)), true};
  const bool two = line.size() >= 2 && line.substr(line.size() - 2) == "  ";
  return {core::trim_end(line), two};
}

std::string escape_plan_line(std::string_view line) {
  const std::string_view s = core::trim_start(line);
  if (s.empty()) return std::string(line);
  const std::size_t lead = line.size() - s.size();
  std::size_t digits = 0;
  while (digits < s.size() && is_ascii_digit(s[digits])) ++digits;
  std::string out(line);
  // Markdown lets a backslash escape punctuation but not digits, so "1. x" becomes "1\. x",
  // whereas "# x" becomes "\# x". An escaped line no longer matches any of these tests, so writing
  // it again adds no second backslash.
  if (digits > 0 && parse_plan_list_marker(s)) {
    out.insert(lead + digits, 1, '\\');
    return out;
  }
  if (parse_plan_heading(s) || parse_plan_list_marker(s) || is_plan_divider(s) || code_fence_of(s) ||
      s.front() == '>' || s.front() == '|' || parse_drive_embed(s)) {
    out.insert(lead, 1, '\\');
  }
  return out;
}

void number_plan_lists(const std::vector<PlanBlock>& blocks, std::vector<std::optional<std::uint32_t>>& out) {
  std::optional<std::uint32_t> counters[8];
  out.assign(blocks.size(), std::nullopt);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const PlanBlock& b = blocks[i];
    // Deeper indents share the last slot, which keeps the index inside the eight counters.
    const std::size_t level = std::min<std::size_t>(b.indent, 7);
    switch (b.kind.tag) {
      case PlanKind::Numbered: {
        // Only the first item of a run uses its stored number: items holding 3, 7 and 7 at one
        // level come out as 3, 4 and 5. Clearing the deeper counters makes a nested list under the
        // next item start again from its own number.
        const std::uint32_t n = counters[level] ? *counters[level] + 1 : b.kind.number;
        out[i] = n;
        counters[level] = n;
        for (std::size_t l = level + 1; l < 8; ++l) counters[l].reset();
        break;
      }
      case PlanKind::Bulleted:
      case PlanKind::ToDo:
        // Ends numbering at this level and deeper but leaves shallower counters alone, so a
        // numbered list goes on after nested bullets. Any kind that is not a list item ends the
        // numbering at every level.
        for (std::size_t l = level; l < 8; ++l) counters[l].reset();
        break;
      default:
        for (auto& c : counters) c.reset();
    }
  }
}

std::vector<std::optional<std::uint32_t>> number_plan_lists(const std::vector<PlanBlock>& blocks) {
  std::vector<std::optional<std::uint32_t>> out;
  number_plan_lists(blocks, out);
  return out;
}

std::size_t code_fence_length(std::string_view text, char fence) {
  std::size_t longest = 0;
  for_each_piece(text, [&](std::string_view line, bool) {
    const std::string_view s = core::trim_start(line);
    std::size_t n = 0;
    while (n < s.size() && s[n] == fence) ++n;
    longest = std::max(longest, n);
  });
  // The parser closes a block on a line made of at least as many fence characters as opened it, so
  // the fence must be longer than any run that starts a line of the text. A body with a line of
  // three backquotes gets four.
  return std::max<std::size_t>(3, longest + 1);
}

// First cuts the text into lines, then walks them once. Fences and tables consume several lines on
// their own; the other branches take one line and may join it to the block before, guided by
// prev_blank and prev_hard. An early branch hides the later ones, so moving a test changes what
// some lines become.
std::vector<PlanBlock> parse_plan_markdown(std::string_view text) {
  std::vector<std::string_view> lines;
  {
    std::size_t start = 0;
    // A final newline adds no empty line, and empty text gives no lines at all. The carriage
    // return is dropped only where a newline follows it.
    while (start < text.size()) {
      std::size_t nl = text.find('\n', start);
      const bool last = nl == std::string_view::npos;
      if (last) nl = text.size();
      std::string_view line = text.substr(start, nl - start);
      if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.push_back(line);
      start = nl + 1;
    }
  }
  std::vector<PlanBlock> blocks;
  bool prev_blank = true;
  bool prev_hard = false;
  // Holds the indent widths of the open list levels, in growing order; an item's level is its
  // position here. Blank lines leave it alone, so a list with gaps between its items keeps its
  // nesting.
  std::vector<std::size_t> stack;
  auto add = [&](PlanBlockKind kind, std::string text_) {
    blocks.push_back(PlanBlock{std::move(text_), std::move(kind), 0, 0});
    stack.clear();
    prev_blank = false;
    prev_hard = false;
  };

  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    const std::size_t width = indent_width(line);
    const std::string_view s = core::trim_start(line);
    if (is_blank(line)) {
      prev_blank = true;
      prev_hard = false;
      ++i;
      continue;
    }
    if (const auto fence = code_fence_of(s)) {
      const std::string_view info = core::trim(s.substr(fence->length));
      std::string body;
      bool first = true;
      ++i;
      // Without a closing fence, the block takes everything up to the end of the text.
      while (i < lines.size()) {
        const std::string_view t = core::trim(lines[i]);
        if (t.size() >= fence->length && std::all_of(t.begin(), t.end(), [&](char c) { return c == fence->ch; })) {
          ++i;
          break;
        }
        std::string_view code = lines[i];
        // Removes at most the opening fence's own indent, and only spaces: under a fence indented
        // by 2, a line with four leading spaces keeps two.
        std::size_t strip = 0;
        while (strip < width && strip < code.size() && code[strip] == ' ') ++strip;
        code.remove_prefix(strip);
        if (!first) body.push_back('\n');
        body.append(code);
        first = false;
        ++i;
      }
      // The word is matched in any letter case, so a code block whose language is "command" reads
      // back as a Command block.
      if (core::ascii_lower(info) == "command") add(PlanBlockKind::of(PlanKind::Command), std::move(body));
      else add(PlanBlockKind::code(std::string(info)), std::move(body));
      continue;
    }
    if (s.front() == '|') {
      std::string rows(core::trim(s));
      ++i;
      while (i < lines.size()) {
        const std::string_view t = core::trim_start(lines[i]);
        if (t.empty() || t.front() != '|') break;
        rows.push_back('\n');
        rows.append(core::trim(t));
        ++i;
      }
      add(PlanBlockKind::of(PlanKind::Table), std::move(rows));
      continue;
    }
    ++i;
    if (const auto h = parse_plan_heading(s)) {
      add(PlanBlockKind::heading(h->level), std::string(h->text));
      continue;
    }
    // Has to come before the list test, since "- - -" and "* * *" also begin with a bullet marker.
    if (is_plan_divider(s)) {
      add(PlanBlockKind::of(PlanKind::Divider), {});
      continue;
    }
    if (const auto e = parse_drive_embed(s)) {
      add(PlanBlockKind::embed(std::string(e->path)), std::string(e->title));
      continue;
    }
    if (const auto m = parse_plan_list_marker(s)) {
      while (!stack.empty() && stack.back() > width) stack.pop_back();
      std::size_t level;
      if (!stack.empty() && stack.back() == width) {
        level = stack.size() - 1;
      } else {
        stack.push_back(width);
        level = stack.size() - 1;
      }
      const PlanLineText lt = plan_line_text(m->text);
      // Levels past 6 are flattened to 6. Unlike the other branches, this one leaves the stack in
      // place so that the next item can nest under it.
      blocks.push_back(PlanBlock{std::string(lt.text), m->kind, 0, std::uint8_t(std::min<std::size_t>(level, 6))});
      prev_hard = lt.hard_break;
      prev_blank = false;
      continue;
    }
    if (s.front() == '>') {
      std::string_view q = s.substr(1);
      if (!q.empty() && q.front() == ' ') q.remove_prefix(1);
      const PlanLineText lt = plan_line_text(q);
      // Adjacent quote lines form one block, joined by a space, or by a newline after a hard
      // break. A blank line between them starts a new quote.
      if (!blocks.empty() && blocks.back().kind.tag == PlanKind::Quote && !prev_blank) {
        blocks.back().text.push_back(prev_hard ? '\n' : ' ');
        blocks.back().text.append(lt.text);
      } else {
        blocks.push_back(PlanBlock{std::string(lt.text), PlanBlockKind::of(PlanKind::Quote), 0, 0});
      }
      prev_hard = lt.hard_break;
      stack.clear();
      prev_blank = false;
      continue;
    }
    const PlanLineText lt = plan_line_text(s);
    PlanBlock* b = blocks.empty() ? nullptr : &blocks.back();
    // Paragraph lines always keep their line breaks, with or without a hard break; the writer
    // relies on this and adds no break marks to them.
    if (b && b->kind.tag == PlanKind::Paragraph && !prev_blank) {
      b->text.push_back('\n');
      b->text.append(lt.text);
    } else if (b && is_list_kind(b->kind.tag) && (!prev_blank || width >= 2)) {
      b->text.push_back(prev_blank || prev_hard ? '\n' : ' ');
      b->text.append(lt.text);
    } else {
      blocks.push_back(PlanBlock{std::string(lt.text), PlanBlockKind::of(PlanKind::Paragraph), 0, 0});
      stack.clear();
    }
    prev_hard = lt.hard_break;
    prev_blank = false;
  }
  const auto numbers = number_plan_lists(blocks);
  // Stores the counted numbers, so a source list written 1, 1, 1 holds 1, 2, 3. They were all
  // worked out before the first overwrite, so the change does not feed back into the count.
  for (std::size_t k = 0; k < blocks.size(); ++k)
    if (blocks[k].kind.tag == PlanKind::Numbered && numbers[k]) blocks[k].kind.number = *numbers[k];
  return blocks;
}

std::string plan_markdown(const std::vector<PlanBlock>& blocks) {
  const auto numbers = number_plan_lists(blocks);
  std::string out;
  const PlanBlock* previous = nullptr;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const PlanBlock& b = blocks[i];
    // An empty paragraph (the editor's fresh line) writes nothing, not even its blank line.
    if (b.kind.tag == PlanKind::Paragraph && b.text.empty()) continue;
    // Blocks other than list neighbours need the blank line, or two paragraphs would be read back
    // as one. The comparison is with the last block written, not with a skipped empty paragraph.
    if (previous) out += is_list_kind(b.kind.tag) && is_list_kind(previous->kind.tag) ? "\n" : "\n\n";
    previous = &b;
    auto list_item = [&](std::string_view marker) {
      std::string indentation;
      for (int k = 0; k < b.indent; ++k) indentation += "    ";
      // Later lines are aligned under the text after the marker: 2 columns for "- ", 4 for "12. ",
      // 6 for "- [ ] ". The two spaces ending the line before them make the parser restore a
      // newline instead of a space.
      const std::size_t pad = core::char_count(marker);
      out += indentation;
      out += marker;
      for_each_piece(b.text, [&, first = true](std::string_view line, bool last) mutable {
        if (first) {
          out += line;
          first = false;
        } else {
          out += "  \n";
          out += indentation;
          out.append(pad, ' ');
          // A later line that starts like a block of its own would read back as one.
          out += escape_plan_line(line);
        }
        if (last) keep_final_backslash(out);
      });
    };
    switch (b.kind.tag) {
      case PlanKind::Heading: {
        const std::size_t start = out.size();
        out.append(std::max<std::size_t>(1, std::min<std::size_t>(b.kind.level, 6)), '#');
        out += ' ';
        // A heading takes up one line, so line breaks in its text become spaces and are not
        // restored on reading.
        append_replaced(out, b.text, '\n', ' ');
        // A text ending in " #" would read back without it: a closing sequence keeps it.
        const std::string_view line = std::string_view(out).substr(start);
        const std::string_view want = core::trim(line.substr(line.find(' ') + 1));
        if (const auto h = parse_plan_heading(line); h && h->text != want) out += " #";
        break;
      }
      case PlanKind::Paragraph:
        for_each_piece(b.text, [&](std::string_view line, bool last) {
          out += escape_plan_line(line);
          // Done for each line because nothing is written after it but the newline. In lists and
          // quotes only the last line needs it, as the earlier ones end in two spaces.
          keep_final_backslash(out);
          if (!last) out += '\n';
        });
        break;
      case PlanKind::Bulleted: list_item("- "); break;
      case PlanKind::Numbered: list_item(std::to_string(numbers[i].value_or(1)) + ". "); break;
      case PlanKind::ToDo: list_item(b.kind.checked ? "- [x] " : "- [ ] "); break;
      case PlanKind::Quote:
        for_each_piece(b.text, [&](std::string_view line, bool last) {
          out += "> ";
          out += line;
          if (!last) out += "  \n";
          else keep_final_backslash(out);
        });
        break;
      case PlanKind::Code:
      case PlanKind::Command: {
        // A language holding a backquote would run into a backquote fence: tildes then.
        const char c = b.kind.language.find('`') == std::string::npos ? '`' : '~';
        const std::string fence(code_fence_length(b.text, c), c);
        out += fence;
        out += b.kind.tag == PlanKind::Command ? std::string_view("command") : std::string_view(b.kind.language);
        out += '\n';
        // A carriage return ending a line is read as part of the line end, so none is written.
        for_each_piece(b.text, [&](std::string_view line, bool last) {
          while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
          out += line;
          if (!last) out += '\n';
        });
        out += '\n';
        out += fence;
        break;
      }
      case PlanKind::DriveEmbed:
        out += "[Drav Drive: ";
        out += b.text;
        // The angle brackets are removed again by parse_drive_embed, so the path itself is written
        // unchanged.
        out += "](<";
        out += b.kind.path;
        out += ">)";
        break;
      case PlanKind::Divider: out += "---"; break;
      case PlanKind::Table: out += b.text; break;
    }
  }
  // There is no newline after the last block, and a list with nothing but empty paragraphs gives
  // an empty string.
  return out;
}

}  // namespace drav::agent
