#pragma once
// The Security page's block of the settings window's state; the GUI thread alone touches it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/relay_client/account/account_job.h"
#include "agent/relay_client/account/security_calls.h"
#include "drav/core/result.h"

namespace drav::app {

// A change's answer: the other devices signed out, or the failure text. (A plain struct: GCC 12
// warns falsely when an expected of an integer goes through a channel.)
struct RevokeOutcome {
  bool ok = false;
  std::uint64_t revoked = 0;
  std::string error;
};

struct SecurityBlock {
  std::string password_current, password_new, password_confirm;
  bool show_passwords = false;
  std::optional<std::string> password_status;
  relay::AccountJob<RevokeOutcome> password_job;
  std::vector<relay::SessionInfo> sessions;
  bool sessions_loaded = false;
  std::optional<std::string> sessions_error;
  relay::AccountJob<Result<std::vector<relay::SessionInfo>>> sessions_job;
  relay::AccountJob<RevokeOutcome> sign_out_others_job;
  std::vector<relay::LoginEvent> login_events;
  bool login_history_loaded = false;
  std::optional<std::string> login_history_error;
  relay::AccountJob<Result<std::vector<relay::LoginEvent>>> login_history_job;
};

// Wipes the three passwords and drops everything else; a late answer of a dropped job is lost.
void reset_security_block(SecurityBlock& block);

}  // namespace drav::app
