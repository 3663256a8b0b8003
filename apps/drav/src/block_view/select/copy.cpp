/*
 * Builds the clipboard text for a selection that may span several blocks. selection_copy_text
 * walks the blocks from start to end and passes each command and each visible output line to
 * SelectedRowAppender, which trims the two end rows and joins the rows with line feeds. The walk
 * relies on blocks in ascending id order and on start not lying after end.
 */
#include "block_view/select/copy.h"

#include <algorithm>

#include "drav/core/utf8.h"

namespace drav::block_view {

namespace {

bool is_row(const TextPosition& p, std::uint64_t block, bool is_output_row,
            std::uint64_t row_index) {
  // A position without a row stands for the command, so row_index matters for output rows alone.
  if (p.block != block || p.row.has_value() != is_output_row) return false;
  return !is_output_row || *p.row == row_index;
}

// Agent-written blocks show Markdown, not rows of output.
bool is_agent_block(const shell::CommandBlock& b) {
  return std::string_view(b.command).starts_with("\xF0\x9F\xA4\x96");
}

}  // namespace

void SelectedRowAppender::append_selected_row(std::string_view row_text, std::uint64_t block,
                                              bool is_output_row, std::uint64_t row_index) {
  std::size_t from = 0;
  std::size_t to = row_text.size();
  // Character positions become byte offsets. A selection from 1 to 4 within "hello" copies "ell".
  // The clamp keeps a huge position from wrapping where size_t is narrower than 64 bits.
  if (is_row(start_, block, is_output_row, row_index))
    from = core::char_byte_offset(row_text, static_cast<std::size_t>(
                                                std::min<std::uint64_t>(start_.ch, SIZE_MAX)));
  if (is_row(end_, block, is_output_row, row_index))
    to = core::char_byte_offset(row_text, static_cast<std::size_t>(
                                              std::min<std::uint64_t>(end_.ch, SIZE_MAX)));
  // The line feed comes before the empty check, so an empty row still yields a blank line. A flag
  // is used because the first row may itself be empty.
  if (!first_row_) out_.push_back('\n');
  first_row_ = false;
  if (to <= from) return;
  // Rows are nearly always valid text: append them as they are, mending only the rare rest.
  const std::string_view piece = row_text.substr(from, to - from);
  if (core::is_valid_utf8(piece))
    out_.append(piece);
  else
    out_.append(core::from_utf8_lossy(piece));
}

std::string selection_copy_text(const std::vector<shell::CommandBlock>& blocks,
                                const BlockFilters& block_filters, const TextPosition& start,
                                const TextPosition& end) {
  SelectedRowAppender rows(start, end);
  std::size_t estimate = 0;
  for (const auto& b : blocks)
    if (b.id >= start.block && b.id <= end.block) estimate += b.command.size() + b.output.size() + 1;
  rows.reserve(estimate);
  for (const auto& b : blocks) {
    if (b.id < start.block) continue;
    if (b.id > end.block) break;
    bool is_start = b.id == start.block;
    bool is_end = b.id == end.block;
    // A selection that starts in the output leaves the command out; one that ends in the command
    // stops before the output.
    if (!(is_start && start.row)) rows.append_selected_row(b.command, b.id, false, 0);
    if (is_end && !end.row) break;
    if (!b.output.empty() && !is_agent_block(b)) {
      shell::StyledLines built;
      const shell::StyledLines* lines = nullptr;
      if (b.lines) {
        lines = &*b.lines;
      } else {
        built = shell::ansi_to_styled_lines(b.output);
        lines = &built;
      }
      const std::size_t n = lines->size();
      std::uint64_t first = (is_start && start.row) ? *start.row : 0;
      std::uint64_t last_excl = n;
      // The end row is included, hence the added one, and it is cut to the lines that exist.
      if (is_end && end.row) last_excl = std::min<std::uint64_t>(*end.row + 1, n);
      const BlockFilter* filter = nullptr;
      if (auto it = block_filters.find(b.id); it != block_filters.end() && !it->second.text.empty())
        filter = &it->second;
      std::optional<core::Regex> pattern;
      if (filter) pattern = build_filter_regex(*filter);
      for (std::uint64_t i = first; i < last_excl; ++i) {
        const std::string_view text = lines->text(static_cast<std::size_t>(i));
        // Lines hidden by the block's filter aren't copied. i still counts unfiltered lines, as
        // the selection's row numbers do.
        if (filter && !line_matches_filter(text, *filter, pattern ? &*pattern : nullptr)) continue;
        rows.append_selected_row(text, b.id, true, i);
      }
    }
    if (is_end) break;
  }
  return rows.take();
}

}  // namespace drav::block_view
