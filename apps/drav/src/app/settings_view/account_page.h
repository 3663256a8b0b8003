#pragma once
// The Account page of the settings window: who is signed in, the plan and credit badges, the
// verification resend, log out and the version row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings_view/settings_view.h"
#include "drav/ui/repaint.h"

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

// The job's finished poll (a message, or closed without one); nothing while it is idle, and
// while it runs another frame is asked for after `wait`.
template <class T>
std::optional<relay::AccountJobPoll<T>> finished_account_job(relay::AccountJob<T>& slot,
                                                             std::chrono::milliseconds wait) {
  auto polled = relay::poll_account_job(slot);
  if (polled.state == relay::AccountJobState::Idle) return std::nullopt;
  if (polled.state == relay::AccountJobState::Pending) {
    ui::request_repaint_after(wait);
    return std::nullopt;
  }
  ui::request_repaint_after(std::chrono::milliseconds(0));
  return polled;
}

void account_section(SettingsView& view, std::optional<SettingsAction>& action);
void result_emails_section(SettingsView& view);
void trigger_tokens_section(SettingsView& view);
void telegram_approvals_section(SettingsView& view);
// Whether settings.json holds a consent to the Telegram terms this build asks for.
bool telegram_consent_current();
// Stores [now, terms version] as the local consent.
void record_telegram_consent();
std::string test_email_status(const agent::ResultEmailOutcome& outcome);

}  // namespace drav::app
