#pragma once
// A file of the user's settings that could not be written: the window says so once, naming the
// file and why, until a write of it lands again. The change itself stays in effect meanwhile.
#include <filesystem>
#include <string>
#include <string_view>

#include "drav/core/atomic_file.h"

namespace drav::settings {

// The window notice for a file that could not be saved: its name and the cause in plain words.
std::string unsaved_file_notice(const std::filesystem::path& file, const core::WriteFailure& failure);

// After each write of such a file. A failure not told since the file's last good write queues
// the notice (the window's queued toasts); a good write lets the next failure be told again.
void note_file_saved(std::string_view file_name);
void note_file_unsaved(const std::filesystem::path& file, const core::WriteFailure& failure);

// Called after a notice was queued, from whichever thread wrote (none: nothing), so an idle
// window shows it without waiting for input.
void set_unsaved_file_wake(void (*wake)());

namespace testing {
// Forgets which files were told.
void reset_unsaved_files();
}  // namespace testing

}  // namespace drav::settings
