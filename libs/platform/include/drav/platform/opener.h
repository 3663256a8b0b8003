#pragma once
// Handing a path to the desktop's file manager (xdg-open) on a background thread, and the
// wording of opener failures.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/result.h"
#include "drav/platform/command.h"

namespace drav::platform {

inline constexpr const char* kFileManagerProgram = "xdg-open";

using ToastFn = std::function<void(std::string)>;

// A small process-wide list of notifications for the window to show; the frame loop takes
// them. Usable from any thread.
// Once a push fails while holding the list's lock the list is marked broken: later pushes
// are dropped and takes return nothing.
void push_toast(std::string text);
std::vector<std::string> take_toasts();
// Marks the list broken, as a failed append does; for the failure path's tests.
void mark_toast_list_broken();
bool toast_list_broken();

// How a finished (or unstartable) opener run went.
struct OpenerOutcome {
  std::optional<Error> start_error;
  ExitStatus status;
};

// Nothing, or the notification for a failed opener run. A start failure is always reported;
// a non-zero exit status only without `accept_any_exit_status`.
std::optional<std::string> open_with_system_opener(std::string_view target, std::string_view program,
                                                   const OpenerOutcome& outcome, bool accept_any_exit_status);

// The name notifications use for a path: its last component, else the whole path.
std::string reveal_display_text(const std::filesystem::path& path);

// DRAV_DISABLE_EXTERNAL_OPEN holds valid UTF-8 that is not blank.
bool external_open_disabled();

// What the file manager is given: a folder itself; for anything else its parent folder, so
// a file is shown rather than opened.
std::filesystem::path file_manager_target(const std::filesystem::path& path);

// Runs `program` on the path to its end and queues the wording of a failure.
void reveal_worker(std::filesystem::path path, std::string display, std::string program, const ToastFn& toast);

// Returns at once; the outcome reaches the user only as a notification.
void reveal_in_file_manager(const std::filesystem::path& path, ToastFn toast = push_toast);

// Hands the file itself (made absolute) to the same opener, which opens it with the
// application registered for it. Returns at once, like reveal_in_file_manager.
void open_with_default_app(const std::filesystem::path& path, ToastFn toast = push_toast);

}  // namespace drav::platform
