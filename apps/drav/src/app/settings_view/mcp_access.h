#pragma once
// The Profiles page's section "Other apps (MCP server)": the folders other applications' tasks
// may edit in or run commands in without asking, kept as `mcp_folders`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_record.h"

namespace drav::app {

struct SettingsView;

// The section's last add or removal outcome.
struct McpNotice {
  std::string text;
  bool error = false;
  friend bool operator==(const McpNotice&, const McpNotice&) = default;
};

// A full path by this system's rules: a leading "/".
bool is_absolute_posix_path(std::string_view path);
// A full path by Windows rules: a drive letter and a root (C:\x), or a share or device prefix.
bool is_absolute_windows_path(std::string_view path);

// "Add folder" on `typed`: appends the grant and empties `typed`, or refuses and keeps it.
// True when the list changed.
bool add_mcp_folder(std::vector<settings::McpFolderGrant>& folders, std::string& typed,
                    std::optional<McpNotice>& notice, bool (*is_absolute)(std::string_view) = is_absolute_posix_path);
// "Remove" on grant `index`.
void remove_mcp_folder(std::vector<settings::McpFolderGrant>& folders, std::size_t index,
                       std::optional<McpNotice>& notice);

void mcp_access_section(SettingsView& view, bool& changed);

}  // namespace drav::app
