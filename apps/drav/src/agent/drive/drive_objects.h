#pragma once
// The Drive folder: its root and first-use starters, the kind of a path by its file name,
// display and file names, "edited …" ages, workflow arguments, the team mirror test, and the
// scan of every object in the root and two folder levels below it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace drav::core {
class Clock;
}

namespace drav::agent {

enum class DriveKind : std::uint8_t { Folder = 0, Workflow = 1, Prompt = 2, Notebook = 3, EnvSet = 4, Rules = 5, None = 255 };

struct DriveObject {
  std::filesystem::path path;
  std::string name;        // the file name without its kind suffix
  std::string kind_label;  // "workflow", "prompt", "notebook", "env" or "rules"
  // Classified once by the scan, so whoever opens the object need not read its name again.
  DriveKind kind = DriveKind::None;
  bool operator==(const DriveObject&) const = default;
};
using DriveObjectRef = DriveObject;

// The Drive root, seeded with the starter objects when it is missing; the starter prompts are
// handed the root once per process. Never fails.
std::filesystem::path ensure_drive_starters();

DriveKind drive_kind_of_path(const std::filesystem::path& path);
// Kind by the file name's suffix alone (never Folder).
DriveKind drive_kind_of_name(std::string_view file_name);
// "workflow", "prompt", "notebook", "env", "rules"; empty for Folder and None.
std::string_view drive_kind_label(DriveKind kind);
// The label of a file name by its suffix; empty for other files.
std::string_view drive_kind_label(std::string_view file_name);
// The kind id of a shared item: "drive_workflow", …, "rules"; empty for Folder and None.
std::string_view drive_kind_id(DriveKind kind);
// The object kind of a shared item's kind id; None for any other id.
DriveKind drive_kind_of_id(std::string_view id);
std::string_view drive_kind_suffix(DriveKind kind);

std::string drive_display_name(const std::filesystem::path& path);
// Trimmed, every '/' as '-', "Untitled" when nothing is left.
std::string sanitize_object_name(std::string_view title);
// The characters a file name may not hold (\ : * ? " < > |) as '-'.
std::string safe_path_name(std::string_view text);
// "<stem><suffix>", else "<stem> 2<suffix>", "<stem> 3<suffix>", … : the first that does not exist.
std::filesystem::path free_drive_path(const std::filesystem::path& folder, std::string_view stem,
                                      std::string_view suffix);
std::filesystem::path unique_notebook_path(const std::filesystem::path& folder);

// "edited 3 min ago" and the like, from the file's modification time; empty when the file
// cannot be examined.
std::string edited_ago_text(const std::filesystem::path& path);
std::string edited_ago_text(const std::filesystem::path& path, const core::Clock& clock);

// The {argument} names of a command in order of first appearance, without repeats.
std::vector<std::string> workflow_arguments(std::string_view command);

// The command cut into plain runs and the placeholders workflow_arguments accepts, the latter
// as bare names without their braces; a brace group that is no name stays plain text.
struct CommandSpan {
  std::string text;
  bool placeholder = false;
  bool operator==(const CommandSpan&) const = default;
};
std::vector<CommandSpan> workflow_command_spans(std::string_view command);

// Whether three consecutive components of the path read accounts, anything, team-shared.
bool is_team_shared_drive_path(const std::filesystem::path& path);

// One folder's folders and objects in listing order, each with its display name and kind (a
// folder's label is empty). Links are left out, as they might lead out of the Drive; so are
// other files and entries that cannot be read. The scan and the Drive tab both list through it.
std::vector<DriveObject> drive_folder_entries(const std::filesystem::path& folder);

// Every object in the root and in folders up to two levels below it, in listing order.
std::vector<DriveObject> list_drive_objects();
std::vector<DriveObject> list_drive_objects(const std::filesystem::path& root);
void collect_drive_objects(const std::filesystem::path& folder, int depth, std::vector<DriveObject>& out);

}  // namespace drav::agent
