/*
 * Markdown text is cut up here by scanning it line by line, with no drawing and no kept state. A
 * reply is first split into prose, table and code segments; prose is then split into blocks, and a
 * block that reads as a plain list becomes items with a depth and a number. Long code is cut into
 * pieces at line ends. Segments, blocks and code pieces are views into the caller's text, which
 * must outlive them, while list items own their strings because wrapped lines are joined.
 */
#include <algorithm>
#include <array>
#include <utility>

#include "agent/ui/markdown_view/markdown.h"
#include "drav/core/unicode.h"

namespace drav::agent {
namespace {

bool is_blank(std::string_view s) {
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) return core::trim(s).empty();  // other white space needs the Unicode table
    if (b != ' ' && (b < '\t' || b > '\r')) return false;
  }
  return true;
}

std::string_view trim_lead_ws(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

std::string_view trim_trailing_ws(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' ||
                        s.back() == '\f' || s.back() == '\v'))
    s.remove_suffix(1);
  return s;
}

// Line starting at pos: its text without "\n" (and a "\r" before it) and the next line's start.
struct Line {
  std::string_view text;
  std::size_t next;
};
// For pos inside the text, `next` lies past pos, so loops that step by it end; a last line without
// a line feed gives s.size().
Line line_at(std::string_view s, std::size_t pos) {
  std::size_t eol = s.find('\n', pos);
  std::size_t next = eol == std::string_view::npos ? s.size() : eol + 1;
  std::string_view text = s.substr(pos, (eol == std::string_view::npos ? s.size() : eol) - pos);
  if (text.ends_with('\r')) text.remove_suffix(1);
  return {text, next};
}

// The marker of a list line (after leading white space): its length and the written number.
struct Marker {
  std::size_t length = 0;
  bool ordered = false;
  unsigned number = 0;
};
// The length includes the one space required after the mark: "12. x" gives length 4, number 12.
// The size check keeps the reads of t[d] and t[d + 1] in range.
std::optional<Marker> list_marker(std::string_view t, std::size_t max_digits) {
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ') return Marker{2, false, 0};
  std::size_t d = 0;
  while (d < t.size() && t[d] >= '0' && t[d] <= '9') ++d;
  if (d == 0 || d > max_digits || t.size() < d + 2) return std::nullopt;
  if ((t[d] != '.' && t[d] != ')') || t[d + 1] != ' ') return std::nullopt;
  unsigned long long n = 0;
  // Nineteen digits are the most that surely fit 64 bits. read_simple_list allows 9 digits, so its
  // numbers also survive the narrowing to unsigned.
  for (std::size_t i = 0; i < d && i < 19; ++i) n = n * 10 + static_cast<unsigned>(t[i] - '0');
  return Marker{d + 2, true, static_cast<unsigned>(n)};
}

}  // namespace

std::vector<MarkdownSegment> split_markdown_segments(std::string_view text) {
  std::vector<MarkdownSegment> out;
  // Start of the text not yet handed out. Pipe lines stay part of it until flush_table claims them
  // as a table.
  std::size_t prose_start = 0;
  bool in_code = false;
  std::string_view language;
  std::size_t body_start = 0;
  bool collecting = false;
  std::size_t table_start = 0, table_count = 0;

  auto prose = [&](std::size_t from, std::size_t to) {
    std::string_view s = text.substr(from, to - from);
    if (!is_blank(s)) out.push_back({MarkdownSegment::Kind::Prose, s, {}});
  };
  auto flush_table = [&](std::size_t end) {
    prose(prose_start, table_start);
    out.push_back({MarkdownSegment::Kind::Table, text.substr(table_start, end - table_start), {}});
    prose_start = end;
  };

  std::size_t pos = 0;
  while (pos < text.size()) {
    const Line line = line_at(text, pos);
    if (in_code) {
      // A closing fence must start in the first column with nothing but white space after it; an
      // indented fence or "```cpp" stays in the body. The body keeps the line feed before the
      // fence.
      if (trim_trailing_ws(line.text) == "```") {
        out.push_back({MarkdownSegment::Kind::Code, text.substr(body_start, pos - body_start), language});
        in_code = false;
        prose_start = line.next;
      }
      pos = line.next;
      continue;
    }
    const std::string_view lead = trim_lead_ws(line.text);
    if (lead.starts_with('|')) {
      if (collecting) {
        ++table_count;
      } else {
        collecting = true;
        table_start = pos;
        table_count = 1;
      }
      pos = line.next;
      continue;
    }
    if (collecting) {
      // A lone pipe line stays prose, since prose_start has not moved. The flush has to come
      // before the fence test below, which cuts its prose from the prose_start set here.
      if (table_count >= 2) flush_table(pos);
      collecting = false;
    }
    if (line.text.starts_with("```")) {
      prose(prose_start, pos);
      in_code = true;
      language = core::trim(line.text.substr(3));
      body_start = line.next;
    }
    pos = line.next;
  }
  // Text that ends inside a fence still yields a code segment, with an empty body if nothing
  // follows the opening line.
  if (in_code) {
    out.push_back({MarkdownSegment::Kind::Code, text.substr(body_start), language});
  } else if (collecting && table_count >= 2) {
    flush_table(text.size());
  } else {
    prose(prose_start, text.size());
  }
  return out;
}

// White space trimmed from the front; a line starting with a printable ASCII byte (most do)
// skips the Unicode table.
std::string_view trim_line_start(std::string_view text) {
  const auto b = text.empty() ? 0u : static_cast<unsigned char>(text[0]);
  return b > ' ' && b < 0x80 ? text : core::trim_start(text);
}

// Only the start of the text is looked at, so a whole block can be passed. The digit count is
// unlimited here, but read_simple_list turns down a block opening with a ten-digit number.
bool is_list_item_line(std::string_view text) {
  return list_marker(trim_line_start(text), std::string_view::npos).has_value();
}

bool is_heading_line(std::string_view text) {
  std::string_view t = trim_line_start(text);
  std::size_t n = 0;
  while (n < t.size() && t[n] == '#') ++n;
  return n >= 1 && n <= 6 && n < t.size() && t[n] == ' ';
}

// An indented line after a blank one stays in its block: "a\n\n  b\n\nc" gives "a\n\n  b" and "c".
std::vector<std::string_view> split_markdown_blocks(std::string_view source) {
  std::vector<std::size_t> starts{0};
  bool previous_blank = false;
  std::size_t pos = 0;
  while (pos < source.size()) {
    const Line line = line_at(source, pos);
    const bool blank = is_blank(line.text);
    // `!blank` must be tested before line.text[0], as an empty line has no first character.
    if (previous_blank && !blank && pos > 0 && line.text[0] != ' ' && line.text[0] != '\t') starts.push_back(pos);
    previous_blank = blank;
    pos = line.next;
  }
  std::vector<std::string_view> blocks;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : source.size();
    std::string_view b = core::trim_end(source.substr(starts[k], end - starts[k]));
    if (!is_blank(b)) blocks.push_back(b);
  }
  return blocks;
}

int block_gap_multiple(std::string_view previous, std::string_view block) {
  const bool list = is_list_item_line(block);
  const bool prev_list = is_list_item_line(previous);
  // A list sits tight under a paragraph (0) but not under a heading (1). Whatever follows a list
  // gets 2, another list included.
  if (list && !prev_list && !is_heading_line(previous)) return 0;
  if (prev_list || is_heading_line(block)) return 2;
  return 1;
}

std::optional<std::vector<MarkdownListItem>> read_simple_list(std::string_view block) {
  // One open nesting level: its indent, and the last number given out in it, if any.
  struct Level {
    std::size_t indent;
    std::optional<unsigned> running;
  };
  std::vector<Level> levels;
  std::vector<MarkdownListItem> items;
  items.reserve(static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n')) + 1);
  std::size_t pos = 0;
  while (pos < block.size()) {
    const Line line = line_at(block, pos);
    pos = line.next;
    if (is_blank(line.text)) continue;
    const std::string_view trimmed = trim_lead_ws(line.text);
    const std::size_t indent = line.text.size() - trimmed.size();
    auto marker = list_marker(trimmed, 9);
    if (!marker) {
      // Lines opening another kind of block, even between items, send the whole block to the
      // Markdown view. Other unmarked lines continue the item before: "- a\n  b" becomes "a b".
      static constexpr std::array<std::string_view, 7> kStops = {"#", ">", "|", "<", "---", "***", "___"};
      for (auto s : kStops)
        if (trimmed.starts_with(s)) return std::nullopt;
      if (items.empty()) return std::nullopt;
      items.back().text += ' ';
      items.back().text += trimmed;
      continue;
    }
    // Finds the item's level, allowing one column of difference. Indents 0, 2, 4, 2 give depths 0,
    // 1, 2, 1: the last pops the level at 4 and matches the one at 2. A popped level loses its
    // count, so a later nested list starts from its own number.
    for (;;) {
      if (levels.empty()) {
        levels.push_back({indent, std::nullopt});
        break;
      }
      const std::size_t top = levels.back().indent;
      if (indent + 1 >= top && indent <= top + 1) break;
      if (indent > top + 1) {
        levels.push_back({indent, std::nullopt});
        break;
      }
      levels.pop_back();
    }
    MarkdownListItem item;
    item.ordered = marker->ordered;
    item.text = std::string(trim_lead_ws(trimmed.substr(marker->length)));
    item.depth = static_cast<unsigned>(levels.size() - 1);
    if (item.text.size() > 2 &&
        (item.text.starts_with("[ ]") || item.text.starts_with("[x]") || item.text.starts_with("[X]")))
      return std::nullopt;
    if (item.ordered) {
      // Only the first number written at a level counts; "3. 3. 9." is numbered 3, 4, 5. Bullets
      // in between leave the count alone.
      auto& running = levels.back().running;
      item.number = running ? *running + 1 : marker->number;
      running = item.number;
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Fences are ruled out first because read_simple_list would join an unmarked fence line to the
// item's text.
std::optional<std::vector<MarkdownListItem>> simple_list_of_block(std::string_view block) {
  if (!is_list_item_line(block) || block.find("```") != std::string_view::npos ||
      block.find("~~~") != std::string_view::npos)
    return std::nullopt;
  auto items = read_simple_list(block);
  if (!items || items->empty()) return std::nullopt;
  return items;
}

// Without the backslash the Markdown view would read "3. text" as a list of its own.
std::string list_item_markdown(const MarkdownListItem& item) {
  std::string marker = item.ordered ? std::to_string(item.number) + "\\." : std::string("•");
  return marker + " " + item.text;
}

std::vector<std::string_view> split_code_chunks(std::string_view code) {
  if (code.size() <= kCodeChunkBytes) return {code};
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start < code.size()) {
    std::size_t end = code.size();
    if (start + kCodeChunkBytes < code.size()) {
      // The search starts a full chunk in, so only the last piece can be shorter. With no line
      // feed left, the rest becomes one piece, however long.
      const std::size_t nl = code.find('\n', start + kCodeChunkBytes);
      if (nl != std::string_view::npos) end = nl + 1;
    }
    pieces.push_back(code.substr(start, end - start));
    start = end;
  }
  return pieces;
}

std::string_view code_language_alias(std::string_view language) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kAliases = {{
      {"jsx", "js"}, {"tsx", "ts"}, {"zsh", "sh"}, {"rust", "rs"}, {"bash", "sh"}, {"yaml", "yml"},
      {"shell", "sh"}, {"python", "py"}, {"console", "sh"}, {"markdown", "md"}, {"javascript", "js"},
      {"typescript", "ts"},
  }};
  // The match is exact and case-sensitive: "Python" comes back as it is.
  for (const auto& [word, lang] : kAliases)
    if (word == language) return lang;
  return language;
}

// A blank last line survives: "x\n\n" becomes "x\n".
std::string_view code_block_body(std::string_view body) {
  if (body.ends_with('\n')) body.remove_suffix(1);
  return body;
}

// False when nothing was copied, and again from exactly 1.5 s on.
bool code_just_copied(std::optional<double> copied_at, double now) {
  return copied_at && now - *copied_at < 1.5;
}

}  // namespace drav::agent
