#pragma once
// Exporting one conversation to a zip bundle: the dialog's state and window, the worker that
// writes the bundle, and the notice for each outcome.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "drav/core/channel.h"

namespace drav::app {

enum class ExportResultKind : std::uint8_t { Done, Cancelled, NotSaved, ReadFailed, WriteFailed };

struct ExportResult {
  ExportResultKind kind = ExportResultKind::Cancelled;
  std::filesystem::path bundle;  // Done
  std::uint64_t bytes = 0;       // Done
  std::string error;             // ReadFailed, WriteFailed
  friend bool operator==(const ExportResult&, const ExportResult&) = default;
};

inline constexpr const char* kNothingToExport = "Nothing to export yet \u2014 this conversation has not been saved.";

std::string export_result_message(const ExportResult& result);

struct ExportOptions {
  bool mask_secrets = true;    // secret-looking strings become [REDACTED]
  bool replace_paths = true;   // absolute paths and the home folder are masked
  friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

enum class ExportPhase : std::uint8_t { Idle, Exporting, Finished };

struct ExportDialogState {
  std::filesystem::path conversation_file;
  std::string bundle_name;
  std::filesystem::path destination;  // the folder the bundle goes to
  std::optional<core::Receiver<ExportResult>> worker;
  ExportPhase phase = ExportPhase::Idle;
  std::optional<ExportResult> status;
  ExportOptions options;
  bool ignore_backdrop_click = true;  // the click that opened the dialog
  bool close_request = false;
};

// The title when it is not blank, else the file's stem, else "conversation".
std::string default_bundle_name(const std::optional<std::string>& title, const std::filesystem::path& file);
// Downloads in the home folder when it exists, else the home folder, else the current one.
std::filesystem::path default_export_folder();
// A file name from the bundle name that cannot leave the folder: separators, control bytes
// and a leading dot are replaced; ".zip" is added.
std::string bundle_file_name(const std::string& bundle_name);

ExportDialogState prepare_export_dialog(const std::filesystem::path& conversation_file,
                                        const std::optional<std::string>& title);

// Reads the conversation file and writes the bundle into `folder` under a free name; blocks.
ExportResult export_conversation(const std::filesystem::path& conversation_file, const std::filesystem::path& folder,
                                 const std::string& bundle_name, const ExportOptions& options);

// Starts the export thread; its one result arrives on the returned receiver.
core::Receiver<ExportResult> spawn_export_worker(std::filesystem::path conversation_file, std::filesystem::path folder,
                                                 std::string bundle_name, ExportOptions options);

// A delivered result drops the receiver, becomes the dialog's status and is returned.
std::optional<ExportResult> poll_export_worker(ExportDialogState& state);

enum class ExportAnswerKind : std::uint8_t { Nothing, Close, Start, Reveal, Copy };
struct ExportAnswer {
  ExportAnswerKind kind = ExportAnswerKind::Nothing;
  ExportOptions options;        // Start
  std::filesystem::path path;   // Reveal, Copy
};

// The modal export window for one frame.
ExportAnswer show_export_window(ExportDialogState& state);

}  // namespace drav::app
