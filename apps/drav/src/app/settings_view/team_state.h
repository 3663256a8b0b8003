#pragma once
// The Team page's state inside the settings window's view state: the team record, the fetch
// and the one action in flight, the forms and the two-click confirmations.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agent/relay_client/account/account_job.h"
#include "agent/relay_client/account/team_calls.h"
#include "drav/core/channel.h"

namespace drav::app {

using relay::TeamInfo;

namespace team_outcome {
struct Notice {
  std::string text;
  bool ok = false;
};
struct InviteLink {
  std::int64_t expires_at = 0;
  std::string url;
};
struct Checkout {
  std::string text;
};
}  // namespace team_outcome
using TeamActionOutcome = std::variant<team_outcome::Notice, team_outcome::InviteLink, team_outcome::Checkout>;
using TeamFetchMessage = std::variant<TeamInfo, std::string>;  // the record, or why it failed

// One of the user's own tab configs offered for sharing.
struct OwnTabConfig {
  std::string name, file_name, toml;
};

struct TeamPageState {
  std::optional<std::int64_t> seats_edit;
  std::optional<TeamInfo> info;
  std::optional<core::Receiver<TeamFetchMessage>> fetch_slot;
  std::optional<core::Receiver<TeamActionOutcome>> action_slot;
  std::string new_team_name;
  std::string join_link_text;
  std::optional<std::string> load_error;
  std::optional<std::string> notice;
  bool notice_ok = false;
  std::optional<std::string> new_invite_url;
  std::int64_t new_invite_expires_at = 0;
  std::optional<std::string> confirm_remove;
  std::int64_t create_seats = 2;
  bool fetch_started = false;
  bool annual = false;
  bool confirm_leave = false;
  // The team-shared section's fields.
  relay::AccountJob<std::vector<OwnTabConfig>> own_tab_configs_job;
  std::optional<std::vector<OwnTabConfig>> own_tab_configs;
  std::optional<std::string> remove_confirm_id;
  std::string shared_profile_name;
  std::string shared_profile_model;
  bool shared_profile_edits = false;
  bool shared_profile_commands = false;
};

inline void reset_team_page_state(TeamPageState& state) { state = TeamPageState{}; }

}  // namespace drav::app
