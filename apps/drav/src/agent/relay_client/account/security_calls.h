#pragma once
// The Security page's relay calls: the password change, the devices signed in, the sign-out of
// the other devices and the sign-in history; with the texts of their rows.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/value_fwd.h"
#include "drav/core/result.h"

namespace drav::relay {

// One device signed in to the account (an element of GET /v1/sessions).
struct SessionInfo {
  std::string id, browser, os, device, ip;
  std::uint64_t created = 0, last_active = 0;  // Unix seconds; 0 unknown
  bool current = false;
};
// One sign-in of the account (an element of GET /v1/login-history).
struct LoginEvent {
  std::uint64_t ts = 0;
  std::string outcome, reason, browser, os, device, ip;
};

// Any value gives a record: members of the wrong kind take their defaults.
SessionInfo session_from_json(const json::Value& v);
LoginEvent login_event_from_json(const json::Value& v);

inline constexpr std::chrono::milliseconds kChangePasswordTimeout{60000};
inline constexpr std::chrono::milliseconds kSessionsTimeout{20000};

// Blocking; each asks whether the relay answers first. The counts are the other devices that
// were signed out.
Result<std::uint64_t> change_password(const std::string& current, const std::string& next);
Result<std::vector<SessionInfo>> fetch_sessions();
Result<std::vector<LoginEvent>> fetch_login_history();
Result<std::uint64_t> sign_out_other_devices();

// The failure text of a refused password change, from its status and body.
std::string change_password_refusal(std::uint16_t status, std::string_view body);

// Row texts.
std::string device_label(std::string_view browser, std::string_view os);
std::string relative_time_text(std::uint64_t now, std::uint64_t time);
// "2023-11-14 22:13 UTC".
std::string utc_timestamp_text(std::uint64_t seconds);
std::string session_details_text(std::string_view browser, std::string_view device, std::string_view ip,
                                 std::uint64_t created);
std::string login_event_details_text(std::uint64_t time, std::string_view browser, std::string_view os,
                                     std::string_view device, std::string_view ip);
struct LoginEventTitle {
  bool failed = false;
  std::string_view mark, title, suffix;  // suffix empty when none
};
LoginEventTitle login_event_title(const LoginEvent& e);

}  // namespace drav::relay
