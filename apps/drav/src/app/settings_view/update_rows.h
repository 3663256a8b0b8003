#pragma once
// The Features page's "Updates" rows: the beta switch, the channel line and its note.
#include <optional>
#include <string>
#include <string_view>

#include "app/window/frame_state.h"
#include "drav/ui/color.h"

namespace drav::app {

struct SettingsAction;

// The update check's line for a channel (true for beta); `running` is this build's version.
std::string update_check_progress_text(bool beta, const UpdateStatus& status, std::string_view running);
// Green for an offer, the warning colour for a failure, muted otherwise; by theme.
ui::Rgba update_status_colour(const UpdateStatus& status);

inline constexpr std::string_view kReturnToStableNote =
    "You'll return to stable at the next stable release. Drav only ever updates forward, so this build stays "
    "until a stable version is newer than it \u2014 nothing is downgraded or removed.";

// The badge "{} channel" and the status line, side by side.
void update_channel_line(bool beta, const UpdateStatus& status, ui::Rgba colour);
// A flip sets `changed`, sets or clears the note and puts RestartUpdateCheck in `action`.
void beta_updates_row(bool& beta_updates, const UpdateStatus& status, std::string& channel_note, bool& changed,
                      std::optional<SettingsAction>& action);

}  // namespace drav::app
