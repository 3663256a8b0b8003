#pragma once
// The text a selection across command blocks reads as on screen.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "block_view/filter.h"
#include "block_view/select/text_position.h"
#include "drav/shell/block.h"

namespace drav::block_view {

using BlockFilters = std::map<std::uint64_t, BlockFilter>;

// Cuts each selected row to the selection and joins the pieces with line feeds.
class SelectedRowAppender {
 public:
  SelectedRowAppender(const TextPosition& start, const TextPosition& end)
      : start_(start), end_(end) {}
  void append_selected_row(std::string_view row_text, std::uint64_t block, bool is_output_row,
                           std::uint64_t row_index);
  std::string take() { return std::move(out_); }
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  TextPosition start_;
  TextPosition end_;
  bool first_row_ = true;
  std::string out_;
};

// Blocks by increasing id; start and end already in order.
std::string selection_copy_text(const std::vector<shell::CommandBlock>& blocks,
                                const BlockFilters& block_filters, const TextPosition& start,
                                const TextPosition& end);

}  // namespace drav::block_view
