#pragma once
// The Account page of the settings window: who is signed in, the plan and credit badges, the
// verification resend, log out and the version row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings_view/settings_view.h"

namespace drav::agent {
struct ResultEmailOutcome;
}

namespace drav::app {

struct PlanBadge {
  std::string_view label;
  bool highlighted = false;
};
// Exact plan names only: "Pro" reads as "Free".
PlanBadge plan_badge(std::string_view plan);
// "Unlimited credits" below zero, else "1,234 credits".
std::string credits_badge_text(std::int64_t credits_remaining);

void account_section(SettingsView& view, std::optional<SettingsAction>& action);
void result_emails_section(SettingsView& view);
std::string test_email_status(const agent::ResultEmailOutcome& outcome);

}  // namespace drav::app
