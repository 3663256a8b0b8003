#pragma once
// Agent Markdown cut into prose, fenced code and tables; prose cut into blocks; simple lists
// laid out by us. The drawing entries sit at the end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::agent {

struct MarkdownSegment {
  enum class Kind : std::uint8_t { Prose, Table, Code };
  Kind kind = Kind::Prose;
  std::string_view text;      // Prose and Table: the slice; Code: the body
  std::string_view language;  // Code only
  bool operator==(const MarkdownSegment&) const = default;
};
std::vector<MarkdownSegment> split_markdown_segments(std::string_view text);

bool is_list_item_line(std::string_view text);
bool is_heading_line(std::string_view text);

// Blocks of a prose segment: a new one starts at a line after a blank line that does not
// start with a space or tab; trailing white space trimmed, blank blocks dropped.
std::vector<std::string_view> split_markdown_blocks(std::string_view source);
// Gap before block k > 0, in multiples of the text size: 0, 1 or 2.
int block_gap_multiple(std::string_view previous, std::string_view block);

struct MarkdownListItem {
  bool ordered = false;
  unsigned number = 0;
  std::string text;
  unsigned depth = 0;
  bool operator==(const MarkdownListItem&) const = default;
};
// Nothing when the block is no simple list and goes to the Markdown view whole.
std::optional<std::vector<MarkdownListItem>> read_simple_list(std::string_view block);
// The block as drawn by the list path: a list item line with no fence in it, read as a list.
std::optional<std::vector<MarkdownListItem>> simple_list_of_block(std::string_view block);
// "•" or the number with an escaped period, then the text.
std::string list_item_markdown(const MarkdownListItem& item);

// Code pieces of at least 4,096 bytes, cut just after a line feed.
inline constexpr std::size_t kCodeChunkBytes = 4096;
std::vector<std::string_view> split_code_chunks(std::string_view code);
// The fence word as the highlighter knows it ("typescript" → "ts"); others unchanged.
std::string_view code_language_alias(std::string_view language);
// One final line feed dropped.
std::string_view code_block_body(std::string_view body);
// The copy button's state: just copied for 1.5 s after a copy.
bool code_just_copied(std::optional<double> copied_at, double now);

// What the guessed height of text not laid out yet depends on.
struct MarkdownMetrics {
  float size = 12;       // body text size
  float advance = 7.2f;  // monospace advance at `size`
  float spacing = 0;     // vertical item spacing
  float width = 600;     // width a prose block wraps at
  float avail = 600;     // content region width, which list rows indent from
  float scrollbar = 14;
  float label_height = 11, copy_icon_height = 13;  // a code block's header row
};
struct MarkdownExtent {
  float height = 0, width = 0;
};
// Close guesses of the extent each piece takes when drawn with its top at screen height `top`:
// exact for rows of plain ASCII text, near it for inline marks the view hides.
MarkdownExtent estimate_block_extent(std::string_view block, const MarkdownMetrics& metrics, float top);
MarkdownExtent estimate_prose_extent(std::string_view prose, const MarkdownMetrics& metrics, float top);
// `code_size`: the font size of the code's rows (highlighted code takes the text size, code in
// no known language the style's).
MarkdownExtent estimate_code_extent(std::string_view raw_body, bool has_language, float code_size,
                                    const MarkdownMetrics& metrics, float top);
MarkdownExtent estimate_table_extent(std::string_view table, const MarkdownMetrics& metrics, float top);

class MarkdownViewCache;

// linkify_text memoised per frame under the source text.
std::shared_ptr<const std::string> linkified_source(std::string_view source);

// Drawing (GUI thread, inside a toolkit window).
void draw_assistant_markdown(std::string_view text, std::uint64_t conversation_salt, std::size_t item_index,
                             MarkdownViewCache& cache);
void draw_markdown_table(MarkdownViewCache& cache, std::string_view text, std::uint64_t id_salt);
void draw_markdown_prose(MarkdownViewCache& cache, std::string_view text, std::uint64_t id_salt,
                         std::size_t segment);
void draw_code_block(std::string_view language, std::string_view body, std::uint64_t id_salt, std::size_t segment);
void draw_table_segment(MarkdownViewCache& cache, std::string_view text, std::uint64_t id_salt, std::size_t segment);

}  // namespace drav::agent
