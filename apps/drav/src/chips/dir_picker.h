#pragma once
// The working-folder picker above a folder chip: the folder's subfolders with a search box, the
// parent folder, the system folder dialog and "Reveal in file manager". It reports the choice;
// the caller changes folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "agent/state/composer_state.h"
#include "drav/core/channel.h"
#include "drav/ui/painter.h"

namespace drav::chips {

using agent::FolderDialogAnswer;

struct DirPickerState {
  std::optional<core::Receiver<FolderDialogAnswer>> dialog;
  std::string query;
  std::vector<std::string> entries;
  std::optional<std::string> error;
  std::optional<std::filesystem::path> listed;
  std::size_t highlighted = 0;
  bool focus_query = false;
};

struct DirPickerOutcome {
  enum class Kind : std::uint8_t { Nothing, Closed, Parent, Folder, Reveal, ChooseWithDialog };
  Kind kind = Kind::Nothing;
  std::string name;  // Folder
};

inline constexpr std::size_t kDirPickerRows = 500;

// The sorted names of the folder's subfolders (links followed, dot names kept), or the error.
std::variant<std::vector<std::string>, std::string> list_subfolders(const std::filesystem::path& folder);
void open_dir_picker(DirPickerState& state, const std::filesystem::path& folder);
bool dir_listing_is_stale(const DirPickerState& state, const std::filesystem::path& folder);

// One row as built from the state.
struct DirPickerRow {
  enum class Kind : std::uint8_t { Parent, Folder, Message };
  Kind kind = Kind::Message;
  std::string text;
};
std::vector<DirPickerRow> dir_picker_rows(const DirPickerState& state, bool has_parent);

DirPickerOutcome draw_dir_picker_list(std::uint64_t id_seed, ui::Rect anchor, const std::filesystem::path& folder,
                                      DirPickerState& state);

// The label the block shows and the command the shell runs for a subfolder or a dialog's path;
// the name reaches the shell as one quoted word.
std::pair<std::string, std::string> cd_command_for_folder(std::string_view name);
std::pair<std::string, std::string> dialog_cd_commands(const std::filesystem::path& chosen);

// The system folder dialog on a worker (DRAV_TEST_PICK_FOLDER stands in for it).
core::Receiver<FolderDialogAnswer> spawn_pick_folder_dialog(const std::filesystem::path& folder);
void pick_folder_dialog(core::Sender<FolderDialogAnswer> tx, std::filesystem::path folder);
// Polls the dialog once: the (label, command) of a chosen folder; toasts a failure or a cancel.
std::optional<std::pair<std::string, std::string>> choose_folder_with_dialog(
    std::optional<core::Receiver<FolderDialogAnswer>>& dialog);

}  // namespace drav::chips
