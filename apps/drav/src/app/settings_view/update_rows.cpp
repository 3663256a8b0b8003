/*
 * Turns the state of an update check into a sentence and a colour, and draws them beside a channel
 * badge under the beta switch. beta_updates_row ties the pieces together: it runs the switch
 * first, so the badge, sentence and note below it already follow a flip made in the same frame.
 * Nothing is kept here between frames; the switch value, the note and the pending action all
 * belong to the caller.
 */
#include "app/settings_view/update_rows.h"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/settings_view/painted_text.h"
#include "app/settings_view/settings_view.h"
#include "app/settings_view/widgets.h"
#include "drav/ui/widgets.h"
#include "version.h"

namespace drav::app {
namespace {

std::string_view channel_word(bool beta) { return beta ? "Beta" : "Stable"; }

}  // namespace

std::string update_check_progress_text(bool beta, const UpdateStatus& status, std::string_view running) {
  const std::string_view channel = channel_word(beta);
  switch (status.state) {
    case UpdateState::UpToDate: return fmt::format("Drav {} is the latest version on the {} channel", running, channel);
    case UpdateState::Offer:
      return fmt::format("{} is available on the {} channel \u2014 open the menu to install", status.version, channel);
    case UpdateState::Failed: return fmt::format("Couldn't check the {} channel \u2014 {}", channel, status.error);
    // Before the first check has been asked for, one is about to start.
    case UpdateState::None:
    case UpdateState::Checking: break;
  }
  // Reached by None and Checking, which leave the switch by break; with beta true it reads
  // "Checking the Beta channel…".
  return fmt::format("Checking the {} channel\u2026", channel);
}

ui::Rgba update_status_colour(const UpdateStatus& status) {
  switch (status.state) {
    case UpdateState::Offer: return ui::themed(ui::rgb(15, 110, 42), ui::rgb(180, 250, 114));
    case UpdateState::Failed: return ui::themed(ui::rgb(173, 33, 102), ui::rgb(244, 114, 182));
    default: return ui::themed(ui::rgb(95, 97, 103), ui::rgb(155, 155, 155));
  }
}

void update_channel_line(bool beta, const UpdateStatus& status, ui::Rgba colour) {
  const std::string badge = fmt::format("{} channel", channel_word(beta));
  const float y = ImGui::GetCursorPosY();
  settings_badge(badge, beta);
  ImGui::SameLine(0, 8);
  // The 11.5-point line sits on the badge's centre.
  ImGui::SetCursorPosY(y + (19 - [] {
                              ui::FontScope f(ui::proportional_font(11.5f));
                              return ImGui::GetTextLineHeight();
                            }()) * 0.5f);
  const std::string line = update_check_progress_text(beta, status, version());
  painted_line(line, 11.5f, colour, ui::text_width(line, ui::proportional_font(11.5f)));
}

void beta_updates_row(bool& beta_updates, const UpdateStatus& status, std::string& channel_note, bool& changed,
                      std::optional<SettingsAction>& action) {
  // The toggle writes beta_updates in place, so the old value is kept to detect a flip and its
  // direction.
  const bool was = beta_updates;
  settings_toggle_row("Receive beta updates", "Beta builds arrive as soon as they are tagged, days before promotion.",
                      beta_updates, false);
  if (beta_updates != was) {
    changed = true;
    // was is true when the user leaves beta, the one case that needs the note; joining beta drops
    // a note left from before.
    if (was) channel_note = kReturnToStableNote;
    else channel_note.clear();
    // Replaces an action already waiting in the caller's optional.
    action = SettingsAction{settings_action::RestartUpdateCheck{}};
  }
  ImGui::Dummy(ImVec2(0, 9));
  update_channel_line(beta_updates, status, update_status_colour(status));
  if (!channel_note.empty()) {
    ImGui::Dummy(ImVec2(0, 4));
    painted_wrapped(channel_note, 11.5f, settings_colour::muted_text());
  }
  ImGui::Dummy(ImVec2(0, 9));
}

}  // namespace drav::app
