#pragma once
// The Team page of the settings window and the worker jobs of its team requests: the record's
// fetch, the seven actions, the one-action-at-a-time start and the page's texts.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/settings_view/settings_view.h"
#include "drav/ui/font_id.h"

namespace drav::app {

// The jobs' bodies, blocking; each gives its one outcome.
TeamFetchMessage fetch_team_job();
TeamActionOutcome revoke_team_invite_job();
TeamActionOutcome create_team_invite_job();
TeamActionOutcome update_team_seats_job(std::int64_t seats);
TeamActionOutcome create_team_job(const std::string& name, std::int64_t seats, bool annual);
TeamActionOutcome leave_team_job();
TeamActionOutcome join_team_job(const std::string& token);
TeamActionOutcome remove_team_member_job(const std::string& email);

// Once per frame on the account pages: starts the read unless one was started, is in flight,
// or nobody is signed in.
void start_team_fetch(TeamPageState& state);
using TeamJob = std::function<TeamActionOutcome()>;
// Refused (false, the job dropped) while an action is in flight.
bool start_team_action(TeamPageState& state, TeamJob job);

// Applies the fetch's message when it arrived; every account page does, so that the page list
// shows Team as soon as the record says teams are on.
void take_team_fetch(TeamPageState& state);
// Applies the fetch's and the action's messages that arrived (the page's first steps).
void take_team_outcomes(SettingsView& view);

struct TeamStatusLabel {
  std::string_view text;
  bool highlighted = false;
};
TeamStatusLabel team_status_label(std::string_view status);
std::string team_price_text(std::int64_t seats, bool annual, const relay::TeamOffer& offer);
std::string team_credits_description(const relay::TeamPool& pool);
// The text cut in its middle with "…" to fit the width at the font.
std::string elide_middle(std::string_view text, ui::FontId font, float width);

struct SeatBounds {
  std::int64_t lower = 0, upper = 0, value = 0;
};
// The admin's seats row: the members or min_seats up to max_seats, the edited value clamped.
SeatBounds admin_seat_bounds(const relay::TeamDetails& team, const relay::TeamOffer& offer,
                             std::optional<std::int64_t> seats_edit);

void team_page(SettingsView& view);

}  // namespace drav::app
