#pragma once
// The approval card's unified diff of a write or patch, the changed-line counts every change
// reports, and the earlier state of a local file for the preview.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/convo/chat_item.h"

namespace drav::relay {

inline constexpr std::size_t kPreviewRows = 400;
inline constexpr std::size_t kPreviewLineChars = 400;
inline constexpr std::size_t kPreviewSearchLines = 40'000;
inline constexpr std::size_t kPreviewMaxSteps = 1'000;
inline constexpr std::uint64_t kPreviewBaseBytes = 8'388'608;

struct PreviewRow {
  std::string text;
  std::optional<std::uint32_t> line;
  std::uint8_t kind = 0;  // 0 hunk header, 1 context, 2 added, 3 removed
  bool operator==(const PreviewRow&) const = default;
};

struct EditPreview {
  std::string path;
  std::vector<PreviewRow> rows;
  std::uint64_t omitted = 0;
  std::uint32_t added = 0;
  std::uint32_t removed = 0;
  bool is_new = false;
};

EditPreview build_edit_preview(std::string_view path, const std::optional<std::string_view>& earlier,
                               std::string_view now);

struct LineDiffCounts {
  std::vector<agent::DiffLine> lines;  // at most 61
  std::uint32_t added = 0;
  std::uint32_t removed = 0;
};
LineDiffCounts line_diff_counts(std::string_view earlier, std::string_view now);

namespace preview_base {
struct NoEarlierFile {};
struct Unusable {};
}  // namespace preview_base
using PreviewBase = std::variant<preview_base::NoEarlierFile, preview_base::Unusable, std::string>;
PreviewBase read_preview_base(const std::filesystem::path& path);

// Lines as both comparisons split them: a CR before the LF belongs to the ending.
std::vector<std::string_view> split_diff_lines(std::string_view text);

}  // namespace drav::relay
