#pragma once
// The Drive's objects as a scan of its folders finds them.
#include <filesystem>
#include <string>
#include <vector>

namespace drav::agent {

struct DriveObject {
  std::filesystem::path path;
  std::string name;  // drive_display_name
  std::string kind;  // "workflow", "prompt", "notebook", "env" or "rules"
};

// Appends the objects of `folder` in directory order, entering sub-folders while `depth` (0 for
// the root) is below 2; files of no known kind are skipped, an unreadable folder adds nothing.
void scan_drive_objects(const std::filesystem::path& folder, int depth, std::vector<DriveObject>& list);

}  // namespace drav::agent
