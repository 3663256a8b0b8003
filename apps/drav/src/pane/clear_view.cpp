/*
 * Clears the block view without deleting blocks: clear_block_view stores the id of the newest
 * block, and first_shown_block looks up the first block past that id whenever it is asked. Blocks
 * added later have higher ids and so show up by themselves.
 */
#include "pane/clear_view.h"

#include <algorithm>
#include <cctype>

#include "pane/text_util.h"

namespace drav::pane {

bool is_clear_command(std::string_view command) {
  std::string_view rest = trim_space(command);
  if (!rest.starts_with("clear")) return false;
  rest.remove_prefix(5);
  if (rest.empty()) return true;
  // `clearx` is another word; `clear -x` goes on with " -x".
  if (rest.front() != ' ' && rest.front() != '\t') return false;
  // Every further word is an option.
  while (!(rest = trim_space(rest)).empty()) {
    if (rest.front() != '-') return false;
    const std::size_t end = rest.find_first_of(" \t");
    const std::string_view word = rest.substr(0, end);
    for (char c : word)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '=')) return false;
    // substr with npos as its start would throw, so the last word leaves an empty rest, which ends
    // the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  return true;
}

void clear_block_view(Pane& pane) {
  if (pane.blocks.empty()) return;
  const std::uint64_t last = pane.blocks.back().id;
  pane.view_cleared_through = last;
  // One end in a hidden block is enough to drop the whole selection.
  auto hidden = [last](const std::optional<block_view::TextPosition>& p) { return p && p->block <= last; };
  if (hidden(pane.selection.anchor) || hidden(pane.selection.head)) {
    pane.selection.anchor.reset();
    pane.selection.head.reset();
    pane.selection.dragging = false;
  }
  if (pane.selected_block && *pane.selected_block <= last) pane.selected_block.reset();
}

std::size_t first_shown_block(const Pane& pane) {
  if (!pane.view_cleared_through) return 0;
  const std::uint64_t last = *pane.view_cleared_through;
  // Blocks are in increasing id order.
  const auto it = std::partition_point(pane.blocks.begin(), pane.blocks.end(),
                                       [last](const shell::CommandBlock& b) { return b.id <= last; });
  // With every block hidden this is blocks.size(), which gives an empty subspan.
  return static_cast<std::size_t>(it - pane.blocks.begin());
}

}  // namespace drav::pane
