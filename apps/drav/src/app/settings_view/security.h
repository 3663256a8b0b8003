#pragma once
// The Security page: the password card, the devices signed in and the sign-in history.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings_view/settings_view.h"

namespace drav::app {

void security_page(SettingsView& view);

// Takes the answers of the four slots, asks for repaints while any waits and starts the list
// fetches whose loaded flag is clear. Each frame of the signed-in page, before the cards.
void drive_security_block(SecurityBlock& block);

// The line under the password boxes: the mismatch first, then the length rule; none when fine.
std::optional<std::string_view> password_validation_line(const std::string& next, const std::string& confirm);
// The "Change Password" button's rule.
bool password_change_allowed(const SecurityBlock& block);
// The success text of a change that signed out `revoked` other devices.
std::string password_changed_text(std::uint64_t revoked);
// A status beginning "Password changed" is a success.
bool password_status_is_success(std::string_view status);

void change_password_form(SecurityBlock& block, float width);
void active_sessions_section(SecurityBlock& block, float width, std::uint64_t now);
void login_history_section(SecurityBlock& block, float width, std::uint64_t now);

}  // namespace drav::app
