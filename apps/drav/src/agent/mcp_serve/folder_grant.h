#pragma once
// What the user's "Other apps" grants allow in a folder.
#include <filesystem>
#include <vector>

#include "settings/settings_record.h"

namespace drav::mcp_serve {

struct FolderAccess {
  bool edit = false;
  bool run = false;
  bool operator==(const FolderAccess&) const = default;
};

// The grants whose folder holds `folder` (both canonical, compared by whole components).
FolderAccess folder_grant_access(const std::vector<settings::McpFolderGrant>& grants, const std::filesystem::path& folder);

}  // namespace drav::mcp_serve
