#pragma once
// A tab config resolved into a layout tree for one base folder and set of values.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/tabs/tab_config.h"

namespace drav::app {

enum class LayoutError : std::uint8_t { NoPanes, TooFewPanes, SelfReference, TooDeep, TooMany };
std::string layout_error_text(LayoutError e);

inline constexpr std::size_t kMaxSplitDepth = 16;
inline constexpr std::size_t kMaxLayoutNodes = 256;

struct LayoutNode;
struct LayoutSplit {
  bool horizontal = true;  // side by side
  std::vector<LayoutNode> children;
};
struct LayoutPane {
  // The folder's native text: a layout is built whole each time a tab opens, and a path copy
  // per pane costs more than the rest of the resolution; the pane turns it into a path.
  std::string folder;
  std::optional<std::string> command;
  bool focused = false;
  PaneType kind = PaneType::Terminal;
};
struct LayoutNode {
  std::variant<LayoutPane, LayoutSplit> node;
};

struct TabLayout {
  std::optional<std::uint64_t> color;
  std::optional<std::string> title;
  LayoutNode root;
};

using ParamValues = std::map<std::string, std::string>;

std::expected<TabLayout, LayoutError> layout_from_tab_config(const TabConfig& config,
                                                             const std::filesystem::path& base,
                                                             const ParamValues& values);

// Replaces every {{name}} by its value, raw.
std::string fill_placeholders(const std::string& text, const ParamValues& values);
// As fill_placeholders, but each value is quoted for the POSIX shell, so it stays one word.
std::string fill_placeholders_for_shell(const std::string& text, const ParamValues& values);

// HOME when set and valid text, else USERPROFILE, else ".".
std::filesystem::path home_dir_from_env();

// (name, default) for every parameter with a default other than "~".
std::vector<std::pair<std::string, std::string>> param_defaults(const TabConfig& config);

}  // namespace drav::app
