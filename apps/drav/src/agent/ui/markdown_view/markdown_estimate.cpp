// Heights of Markdown not laid out yet, worked out from its text with the monospace metrics
// the view draws it in: rows of greedy word wrap, the view's line heights and item spacing.
#include <algorithm>
#include <cmath>

#include "agent/ui/markdown_view/markdown.h"
#include "drav/core/unicode.h"

namespace drav::agent {
namespace {

constexpr float kLineFactor = 1.205f;  // the view's line height over its font size

// Greedy word wrap over visible characters, as the text layout does it for glyphs of equal
// advance: a word that overflows moves to a new row, a word longer than a row is cut.
class RowCounter {
 public:
  RowCounter(float wrap, float advance) : advance_(advance) {
    // The most glyphs a row holds, compared as the layout compares them.
    std::size_t n = advance > 0 ? static_cast<std::size_t>(std::max(0.0f, wrap / advance)) : 1u << 30;
    while (n > 0 && static_cast<float>(n) * advance > wrap) --n;
    while (advance > 0 && static_cast<float>(n + 1) * advance <= wrap) ++n;
    columns_ = n;
  }
  std::size_t columns() const { return columns_; }
  // A run known to fit its row from its start.
  void put_fitting(std::size_t visible) { length_ = visible; }
  void put(char c) {
    if (c == ' ') {
      ++length_;
      last_break_ = length_;
      return;
    }
    if (length_ > 0 && length_ >= columns_) {
      widest_ = std::max(widest_, last_break_ > 0 && last_break_ < length_ ? last_break_ : length_);
      ++rows_;
      length_ = last_break_ > 0 && last_break_ < length_ ? length_ - last_break_ : 0;
      last_break_ = 0;
    }
    ++length_;
  }
  int rows() const { return rows_; }
  float width() const { return static_cast<float>(std::max(widest_, length_)) * advance_; }

 private:
  float advance_;
  std::size_t columns_ = 0, length_ = 0, last_break_ = 0, widest_ = 0;
  int rows_ = 1;
};

// Feeds the characters Markdown inline text shows: emphasis marks, link targets, autolink
// brackets and escapes are left out; a line feed reads as a space. One column a character.
void put_visible(std::string_view s, RowCounter& rows) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) == 0x80) continue;  // a code point counts once
    switch (c) {
      case '*':
      case '`':
      case '[':
      case '<':
      case '>':
        continue;
      case '~':
        if (i + 1 < s.size() && s[i + 1] == '~') {
          ++i;
          continue;
        }
        break;
      case '\\':
        if (i + 1 < s.size() && s[i + 1] != '\n') ++i;
        rows.put(s[i]);
        continue;
      case ']':
        if (i + 1 < s.size() && s[i + 1] == '(') {
          const std::size_t close = s.find(')', i + 2);
          if (close != std::string_view::npos) i = close;
        }
        continue;
      case '\n':
      case '\t':
      case '\r': rows.put(' '); continue;
      default: break;
    }
    rows.put(c);
  }
}

int heading_level(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  std::size_t n = 0;
  while (i + n < line.size() && line[i + n] == '#') ++n;
  return n >= 1 && n <= 6 && i + n < line.size() && line[i + n] == ' ' ? static_cast<int>(n) : 0;
}

float heading_size(const MarkdownMetrics& m, int level) {
  static constexpr float kFactor[] = {1.0f, 0.835f, 0.668f, 0.501f, 0.334f, 0.167f};
  const float H = m.size * 1.36f;
  return level <= 1 ? H : m.size + (H - m.size) * kFactor[std::min(level - 1, 5)];
}

// Items stacked as the toolkit stacks them: after each the cursor moves on by its height and
// the spacing, cut to a whole pixel towards zero, so a piece's height depends a little on where
// it starts (above the window's top edge it rounds the other way).
class Flow {
 public:
  explicit Flow(float top) : top_(top), y_(top) {}
  void item(float height, float spacing) { y_ = static_cast<float>(static_cast<long long>(y_ + height + spacing)); }
  float y() const { return y_; }
  // From the top to the last item's bottom.
  float height(float spacing, bool any = true) const { return any ? y_ - spacing - top_ : 0; }

 private:
  float top_, y_;
};

struct Extent {
  float height = 0, width = 0;
};

// A run of lines drawn as one paragraph at `size`, wrapped at `wrap`.
Extent paragraph(std::string_view text, float size, float wrap, const MarkdownMetrics& m) {
  RowCounter rows(std::max(20.0f, wrap), m.advance * size / m.size);
  if (text.size() <= rows.columns()) {
    // It fits one row whatever marks it hides; its width counts them all.
    rows.put_fitting(text.size());
    return {size * kLineFactor, rows.width()};
  }
  put_visible(text, rows);
  return {static_cast<float>(rows.rows()) * size * kLineFactor, rows.width()};
}

std::string_view skip_list_marker(std::string_view t) {
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ') return t.substr(2);
  std::size_t d = 0;
  while (d < t.size() && t[d] >= '0' && t[d] <= '9') ++d;
  if (d > 0 && d + 1 < t.size() && (t[d] == '.' || t[d] == ')') && t[d + 1] == ' ') return t.substr(d + 2);
  return t;
}

}  // namespace

MarkdownExtent estimate_block_extent(std::string_view block, const MarkdownMetrics& m, float top) {
  const float sp = m.spacing;
  if (auto items = simple_list_of_block(block)) {
    // Our own list: rows with no spacing, 0.3 of the text size between them.
    Flow flow(top);
    float width = 0;
    for (std::size_t i = 0; i < items->size(); ++i) {
      const MarkdownListItem& item = (*items)[i];
      const float indent = (2.0f * static_cast<float>(item.depth) + 1) * m.size;
      const float wrap = std::max(40.0f, std::min(m.avail - indent, m.width));
      RowCounter rows(std::max(20.0f, wrap), m.advance);
      rows.put('*');  // the marker and its space
      rows.put(' ');
      if (item.ordered)
        for (unsigned n = item.number; n >= 10; n /= 10) rows.put('0');
      put_visible(item.text, rows);
      if (i > 0) flow.item(0.3f * m.size, 0);
      flow.item(static_cast<float>(rows.rows()) * m.size * kLineFactor, 0);
      width = std::max(width, indent + rows.width());
    }
    return {flow.height(0), width};
  }
  // Otherwise the view's items: headings, paragraphs (lines joined) and list items, one each.
  Flow flow(top);
  float width = 0;
  int items = 0;
  std::size_t unit_start = std::string_view::npos, unit_end = 0;
  float unit_indent = 0;
  bool unit_quote = false;
  auto close_unit = [&] {
    if (unit_start == std::string_view::npos) return;
    const Extent e = paragraph(block.substr(unit_start, unit_end - unit_start), m.size, m.width - unit_indent, m);
    flow.item(e.height, sp);
    width = std::max(width, unit_indent + e.width);
    ++items;
    unit_start = std::string_view::npos;
  };
  std::size_t pos = 0;
  while (pos <= block.size()) {
    std::size_t eol = block.find('\n', pos);
    if (eol == std::string_view::npos) eol = block.size();
    std::string_view line = block.substr(pos, eol - pos);
    std::size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) ++lead;
    std::string_view t = line.substr(lead);
    const std::size_t at = pos;
    pos = eol + 1;
    if (t.empty() || t.find_first_not_of(" \t\r") == std::string_view::npos) {
      close_unit();
      continue;
    }
    if (const int level = heading_level(t)) {
      close_unit();
      const float size = heading_size(m, level);
      const Extent e = paragraph(t.substr(static_cast<std::size_t>(level) + 1), size, m.width, m);
      flow.item(e.height, sp);
      width = std::max(width, e.width);
      ++items;
      continue;
    }
    if (t.starts_with("---") || t.starts_with("***") || t.starts_with("___")) {
      close_unit();
      flow.item(8, sp);
      ++items;
      continue;
    }
    const std::string_view rest = skip_list_marker(t);
    const bool quote = t.starts_with('>');
    if (quote && unit_quote && unit_start != std::string_view::npos) {
      unit_end = eol;  // the quote's paragraph goes on
      continue;
    }
    if (rest.size() != t.size() || quote) {
      close_unit();
      // A list item's text sits after its marker; a quote after its bar.
      unit_indent = quote ? 10.0f : 4 * m.advance + 4;
      unit_quote = quote;
      unit_start = at + lead + (t.size() - rest.size());
      unit_end = eol;
      continue;
    }
    if (unit_start == std::string_view::npos) {
      unit_indent = 0;
      unit_quote = false;
      unit_start = at + lead;
    }
    unit_end = eol;
  }
  close_unit();
  return {flow.height(sp, items > 0), std::min(width, m.width)};
}

MarkdownExtent estimate_prose_extent(std::string_view prose, const MarkdownMetrics& m, float top) {
  if (core::trim(prose).empty()) return {};
  const std::vector<std::string_view> blocks = split_markdown_blocks(prose);
  Flow flow(top);
  float width = 0;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (k > 0) {
      const float gap = static_cast<float>(block_gap_multiple(blocks[k - 1], blocks[k])) * m.size - m.spacing;
      if (gap > 0) flow.item(gap, m.spacing);
    }
    const MarkdownExtent e = estimate_block_extent(blocks[k], m, flow.y());
    flow.item(e.height, m.spacing);
    width = std::max(width, e.width);
  }
  return {flow.height(m.spacing, !blocks.empty()), width};
}

MarkdownExtent estimate_code_extent(std::string_view raw_body, bool has_language, float code_size,
                                    const MarkdownMetrics& m, float top) {
  const std::string_view body = code_block_body(raw_body);
  // Each piece is laid out on its own; one ending in a line feed has an empty last row.
  float rows = 0;
  std::size_t widest = 0;
  for (std::string_view piece : split_code_chunks(body)) {
    rows += 1;
    std::size_t line = 0;
    for (char c : piece) {
      if (c == '\n') {
        rows += 1;
        widest = std::max(widest, line);
        line = 0;
      } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
        ++line;
      }
    }
    widest = std::max(widest, line);
  }
  const float sp = m.spacing;
  const float code_width = static_cast<float>(widest) * m.advance * code_size / m.size;
  const float area = m.width;
  const float child = rows * code_size + (code_width > area - 24 ? m.scrollbar : 0) + 2;
  const float header = std::max(has_language ? m.label_height : 0.0f, m.copy_icon_height);
  Flow flow(top);
  for (const float h : {2.0f, 6.0f, header, 2.0f, child, 10.0f, 6.0f, 2.0f}) flow.item(h, sp);
  return {flow.height(sp), area};
}

MarkdownExtent estimate_table_extent(std::string_view table, const MarkdownMetrics& m, float top) {
  std::size_t lines = 0, widest = 0, line = 0;
  for (char c : table) {
    if (c == '\n') {
      ++lines;
      widest = std::max(widest, line);
      line = 0;
    } else {
      ++line;
    }
  }
  if (line > 0) ++lines;
  widest = std::max(widest, line);
  const float rows = static_cast<float>(lines > 1 ? lines - 1 : lines);  // less the delimiter row
  const float inner = rows * (m.size * kLineFactor + 6) + 2;
  // The table's own area is as tall as what it measured, its scroll bar included.
  Flow area(top);
  area.item(inner, m.spacing);
  Flow flow(top);
  flow.item(area.y() - top + m.scrollbar + 2, m.spacing);
  flow.item(8, m.spacing);
  return {flow.height(m.spacing), std::min(m.width, static_cast<float>(widest) * m.advance)};
}

}  // namespace drav::agent
