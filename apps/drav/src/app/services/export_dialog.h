#pragma once
// Exporting one conversation to a zip bundle: the dialog's record and window, the worker that
// writes the archive, and the notice for each outcome.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/channel.h"

namespace drav::app {

enum class ExportResultKind : std::uint8_t { Exported, Cancelled, NotSaved, ReadFailed, WriteFailed };

struct ExportResult {
  ExportResultKind kind = ExportResultKind::Cancelled;
  std::filesystem::path path;       // Exported
  std::uint64_t archive_bytes = 0;  // Exported
  std::uint64_t items = 0;          // Exported
  std::string detail;               // ReadFailed, WriteFailed
  friend bool operator==(const ExportResult&, const ExportResult&) = default;
};

inline constexpr const char* kNothingToExport = "Nothing to export yet \u2014 this conversation has not been saved.";

std::string export_result_message(const ExportResult& result);

enum class ExportState : std::uint8_t { Options, Writing, Done };

struct ExportDialog {
  std::optional<core::Receiver<ExportResult>> receiver;
  std::filesystem::path path;
  std::string title;
  ExportState state = ExportState::Options;
  std::optional<ExportResult> result;  // Done
  bool mask_secrets = false;
  bool replace_paths = false;
  bool just_opened = true;
};

enum class ExportActionKind : std::uint8_t { None, Close, Confirm, Reveal, CopyPath };
struct ExportAction {
  ExportActionKind kind = ExportActionKind::None;
  bool mask_secrets = false;   // Confirm
  bool replace_paths = false;  // Confirm
  std::filesystem::path path;  // Reveal: the folder; CopyPath: the archive
};

// The title when it is not blank, else the file's stem, else "conversation".
std::string export_dialog_title(const std::optional<std::string>& title, const std::filesystem::path& file);
ExportDialog open_export_dialog(const std::filesystem::path& conversation_file, const std::optional<std::string>& title);

// Letters and digits stay; every other character becomes one space.
std::string blank_non_alphanumeric(std::string_view text);
// "drav-conversation-{slug}-{YYYY}-{MM}-{DD}.zip" for the title and the UTC day of `epoch`.
std::string suggested_export_name(std::string_view title, std::uint64_t epoch);

struct SaveAnswer {
  enum class Kind : std::uint8_t { Chosen, Cancelled, Unavailable } kind = Kind::Cancelled;
  std::filesystem::path path;  // Chosen
};
using SaveDialogFn = std::function<SaveAnswer(const std::string& suggested_name)>;
// zenity's save dialog, starting in the Downloads folder; closing it is Cancelled.
SaveAnswer zenity_export_save_dialog(const std::string& suggested_name);

// The whole export, blocking: reads, builds, asks where (DRAV_TEST_EXPORT_TO skips the dialog),
// writes under a free name and logs. Runs on the worker thread only.
ExportResult export_conversation(const std::filesystem::path& conversation_file, bool mask_secrets,
                                 bool replace_paths, const SaveDialogFn& save_dialog = zenity_export_save_dialog);

// The archive's bytes: every entry deflated and dated 1980-01-01 00:00, in the map's order.
std::optional<std::string> zip_export_entries(const std::map<std::string, std::string>& entries);

// Moves the temporary into a free name of the target's folder; a name taken meanwhile moves it
// to the next one. Runs between choosing a name and writing it (tests race it there).
using ChosenNameHook = std::function<void(const std::filesystem::path&)>;
void set_export_chosen_name_hook_for_tests(ChosenNameHook hook);

// Starts the worker; its one result arrives on the returned receiver.
core::Receiver<ExportResult> spawn_export_worker(std::filesystem::path conversation_file, bool mask_secrets,
                                                 bool replace_paths);

// A delivered result drops the receiver, moves the dialog to Done and is returned.
std::optional<ExportResult> poll_export_worker(ExportDialog& dialog);

// The pieces of the window, each drawing its part and answering its action.
bool export_primary_button(std::string_view label);
bool export_secondary_button(std::string_view label);
ExportAction export_options_panel(ExportDialog& dialog);
void export_confirm_buttons(const ExportDialog& dialog, ExportAction& action);
ExportAction export_result_view(const ExportResult& result);
void export_result_buttons(const ExportResult& result, ExportAction& action);
// The window's contents for one frame: the action asked for.
ExportAction export_dialog(ExportDialog& dialog);
// The veil, the framed window at the screen's centre and the closing rules; `escape` is this
// frame's Escape press, taken early by the frame.
ExportAction show_export_window(ExportDialog& dialog, bool escape);

}  // namespace drav::app
