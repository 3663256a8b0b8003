#pragma once
// One tab config file: a named TOML template of a pane layout with parameters.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::app {

enum class PaneType : std::uint8_t { Terminal, Agent, Cloud };
enum class SplitDirection : std::uint8_t { Horizontal, Vertical };
enum class ParamType : std::uint8_t { Text, Branch, Repo };

struct PaneNode {
  std::string id{};
  std::optional<PaneType> type{};
  std::optional<SplitDirection> split{};
  std::optional<std::vector<std::string>> children{};
  std::optional<bool> is_focused{};
  std::optional<std::string> directory{};
  std::optional<std::vector<std::string>> commands{};
  std::optional<std::string> shell{};
  friend bool operator==(const PaneNode&, const PaneNode&) = default;
};

struct Param {
  std::optional<std::string> description;
  std::optional<std::string> default_value;  // the key `default`
  ParamType type = ParamType::Text;
  friend bool operator==(const Param&, const Param&) = default;
};

struct TabConfig {
  std::string name;
  std::optional<std::string> title;
  std::optional<std::uint64_t> color;
  std::vector<PaneNode> panes;
  std::map<std::string, Param> params;
  std::optional<std::filesystem::path> path;  // set by the loader, never read from the file
  friend bool operator==(const TabConfig&, const TabConfig&) = default;
};

struct TabConfigError {
  std::string message;                // the whole error text, header and source lines included
  std::optional<std::uint32_t> line;  // 1-based
  std::optional<std::uint32_t> column;
};

// Reads the text of one file; a file is read whole or not at all.
std::expected<TabConfig, TabConfigError> parse_tab_config(std::string_view text);

}  // namespace drav::app
