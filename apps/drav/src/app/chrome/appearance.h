#pragma once
// The window following the settings each frame (zoom, font size), the update check's result
// with its notices, the account menu's last-checked age, and the install-now exit.
#include <functional>
#include <optional>
#include <string>

#include "app/window/frame_state.h"

namespace drav::app {

// Limited to 0.8 … 1.5; not a number or infinite counts as 1.0.
float zoom_from_setting(float zoom);
// The context's zoom is set only when it is more than 0.01 away.
bool zoom_needs_applying(float current, float wanted);
// Limited to 12 … 20.
float font_size_from_setting(float size);

// The desktop's light or dark preference for the "system" theme. Asking the desktop may
// block, so it is asked on a worker at most every 5 seconds; the last answer is returned.
std::optional<bool> desktop_prefers_light_cached(double now_seconds);
// Tests answer for the desktop; empty restores the real question.
void set_desktop_theme_source(std::function<std::optional<bool>()> source);

// The billing preferences save's notice.
std::string billing_save_notice(bool saved);

// "just now", "{n} minute{s} ago", "{n} hour{s} ago", "{n} day{s} ago"; a negative age is 0.
std::string last_checked_text(double age_seconds);

// The notice a finished check shows, only when the user asked for it.
std::optional<std::string> update_result_notice(const UpdateStatus& status, bool manual);

// Takes a finished check: the status replaces the old one, the last check is now, the
// manual flag is cleared. Answers the notice to show at once, if any.
struct LastUpdateCheck {
  bool done = false;
  double at = 0;
};
std::optional<std::string> take_update_result(FrameWindowState& window, LastUpdateCheck& last, UpdateStatus result,
                                              double now);

// The steps of leaving for the installer, in the order they run.
struct InstallExit {
  std::function<void()> save_conversations;       // every open conversation written out
  std::function<void(double seconds)> flush_checkpoints;  // the checkpoint writer, waited for at most this long
  std::function<bool()> launch_installer;
  std::function<void()> kill_process_trees;
  std::function<void(int)> exit;
};
inline constexpr double kCheckpointFlushSeconds = 0.5;
// The installer starts first; when it cannot, nothing else runs and false comes back. Otherwise
// unsaved work is written, the queued process trees end and the process ends with 0.
bool install_now_and_exit(const InstallExit& steps);

}  // namespace drav::app
