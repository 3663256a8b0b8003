#pragma once
// The Drive's objects for the plan editor's picker: every workflow, prompt, notebook,
// environment set and rules file in the Drive root and two folder levels below it.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace drav::agent {

struct DriveObject {
  std::filesystem::path path;
  std::string name;        // the file name without its kind suffix
  std::string kind_label;  // "workflow", "prompt", "notebook", "env" or "rules"
  bool operator==(const DriveObject&) const = default;
};

// The kind label of a Drive file name by its suffix; empty for other files.
std::string_view drive_kind_label(std::string_view file_name);

// The objects under root in walk order; symbolic links are not followed and unreadable folders
// give fewer objects.
std::vector<DriveObject> list_drive_objects(const std::filesystem::path& root);
// The same over the user's Drive, created when missing.
std::vector<DriveObject> list_drive_objects();

}  // namespace drav::agent
