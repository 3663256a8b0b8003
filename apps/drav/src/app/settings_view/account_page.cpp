#include "app/settings_view/account_page.h"

#include <imgui.h>

#include <algorithm>
#include <memory>

#include "agent/relay_client/account/account_calls.h"
#include "agent/relay_client/account/account_texts.h"
#include "app/account/avatar.h"
#include "app/account/identity.h"
#include "app/account/sign_in_form.h"
#include "app/settings_view/form_widgets.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/widgets.h"
#include "app/window/toasts.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/paint_replay.h"
#include "drav/ui/repaint.h"
#include "drav/ui/rtl_row.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/theme.h"
#include "drav/ui/widgets.h"
#include "version.h"

namespace drav::app {
namespace {


ui::Rgba account_strong() { return ui::themed(ui::rgb(0x17, 0x18, 0x1B), ui::rgb(0xE6, 0xE6, 0xE6)); }
ui::Rgba account_muted() { return ui::themed(ui::rgb(0x5F, 0x61, 0x67), ui::rgb(0x9B, 0x9B, 0x9B)); }
ui::Rgba account_warning() { return ui::themed(ui::rgb(0xAD, 0x21, 0x66), ui::rgb(0xF4, 0x72, 0xB6)); }

void account_gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

void account_line(std::string_view text, ui::FontId font, ui::Rgba colour) {
  ui::FontScope f(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

void raise_request(std::optional<SettingsAction>& action, std::string kind, std::string value = {}) {
  // One request per frame: a later one replaces the pending one.
  action = SettingsAction{settings_action::SettingsRequest{std::move(kind), std::move(value)}};
}

void poll_resend(SettingsView& view) {
  auto polled = finished_account_job(view.resend_verification_job, std::chrono::milliseconds(200));
  if (!polled) return;
  if (!polled->message) view.verification_status = "Couldn't resend the verification email.";
  else if (*polled->message) view.verification_status = "Sent \u2014 check your inbox.";
  else view.verification_status = polled->message->error().message;
}

void start_resend(SettingsView& view) {
  using Outcome = Status;
  if (!relay::start_account_job(view.resend_verification_job, "resend-verification",
                                [] { return relay::resend_verification_email(); },
                                Outcome(fail("Couldn't resend the verification email."))))
    view.verification_status = std::string(relay::kAccountJobStartFailed);
}

void account_badge_row(SettingsView& view) {
  if (view.account) {
    const PlanBadge plan = plan_badge(view.account->plan);
    settings_badge(plan.label, plan.highlighted);
    ImGui::SameLine(0, 6);
    settings_badge(credits_badge_text(view.account->credits_remaining), false);
  } else if (view.account_error) {
    account_line("\u26a0 " + *view.account_error, ui::proportional_font(11.5f), account_warning());
    ImGui::SameLine(0, 8);
    if (hover_text_button("account_retry", "Retry", false, true).clicked) {
      view.account_error.reset();
      view.account_loaded = false;
    }
  } else if (!view.account_loaded) {
    account_line("Loading plan\u2026", ui::proportional_font(11.5f), account_muted());
  }
}

void identity_block(SettingsView& view, const std::string& email, std::optional<SettingsAction>& action) {
  account_gap(14);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float right = top.x + ImGui::GetContentRegionAvail().x;
  const ui::Rect disc{{top.x, top.y}, {top.x + 46, top.y + 46}};
  // The photo stored on this computer, else the initials on the accent disc.
  if (!draw_account_photo(disc)) {
    const std::string initials = account_initials();
    settings_paint([&](ui::Painter& p) {
      p.circle(disc.center(), 23, ui::rgb(0x02, 0x26, 0xFB), {});
      p.text(disc.center(), initials, ui::bold_font(18), ui::rgb(255, 255, 255));
    });
  }
  ImGui::SetCursorScreenPos(ImVec2(disc.max.x + 12, top.y + 2));
  ImGui::BeginGroup();
  account_line(email, ui::bold_font(15), account_strong());
  account_gap(6);
  account_badge_row(view);
  ImGui::EndGroup();
  const float out_w = ui::text_width("Log out", ui::proportional_font(12.5f)) + 28;
  ImGui::SetCursorScreenPos(ImVec2(right - out_w, top.y + 8));
  if (hover_text_button("account_log_out", "Log out", false, true).clicked) raise_request(action, "sign_out");
  ImGui::SetCursorScreenPos(ImVec2(top.x, std::max(disc.max.y, ImGui::GetItemRectMax().y)));
  account_gap(14);
  const bool sending = view.resend_verification_job.in_flight();
  settings_control_row("Email verification",
                       "Didn't get the email? Drav sends another. Already verified accounts are left alone.", 200,
                       [&](ui::RightToLeftRow& row) {
                         const std::string_view label = sending ? "Sending\u2026" : "Resend verification email";
                         row.place({ui::text_width(label, ui::proportional_font(12.5f)) + 28, 30});
                         if (hover_text_button("account_resend", label, false, !sending).clicked) start_resend(view);
                       });
  if (view.verification_status) {
    account_gap(9);
    account_line(*view.verification_status, ui::proportional_font(11.5f), account_muted());
    account_gap(9);
  }
}

void account_version_row() {
  account_gap(18);
  const std::string v(version());
  settings_badge("Drav v" + v, false);
  ImGui::SameLine(0, 6);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("account_copy_version", ImVec2(18, 18));
  const bool hovered = ImGui::IsItemHovered();
  settings_paint([&](ui::Painter& p) {
    ui::paint_copy_glyph(p, hovered ? account_strong() : account_muted(), at.x + 9, at.y + 9, 7, 1.2f);
  });
  if (clicked) {
    ImGui::SetClipboardText(v.c_str());
    push_toast_text("Copied the version");
  }
}

}  // namespace

PlanBadge plan_badge(std::string_view plan) {
  const std::string_view label = account_plan_label(plan);
  return {label, label != "Free" && label != "Admin"};
}

std::string credits_badge_text(std::int64_t credits_remaining) {
  if (credits_remaining < 0) return "Unlimited credits";
  return relay::format_credit_amount(credits_remaining) + " credits";
}

void account_section(SettingsView& view, std::optional<SettingsAction>& action) {
  // The page looks the same frame after frame: what it painted last frame is reused when the
  // same call comes again.
  constexpr std::uint32_t kAccountPaint = 0xacc0u << 16 | 0x7a17u;
  ui::PaintReplay* kept = ui::temp_get<ui::PaintReplay>(kAccountPaint);
  if (!kept) kept = &ui::temp_set(kAccountPaint, ui::PaintReplay{});
  ui::PaintReplayScope replay(*kept);
  settings_page_header("Account", "Who you are signed in as, and the channels Drav can reach you on.");
  const std::optional<std::string>& email = view.account_email;
  if (!email) {
    // The sign-in form itself, at most 420 wide inside a framed box.
    constexpr float kMargin = 22;
    const float inner = std::clamp(ImGui::GetContentRegionAvail().x - 2 * kMargin, 1.0f, 420.0f);
    if (!view.sign_in_form) view.sign_in_form = std::make_shared<AuthForm>();
    SignInOutcome outcome;
    account_card_begin(inner + 2 * kMargin, kMargin);
    ImGui::BeginChild("##account_sign_in", ImVec2(inner, 0), ImGuiChildFlags_AutoResizeY,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    outcome = sign_in_dialog(*view.sign_in_form, false);
    ImGui::EndChild();
    account_card_end(inner + 2 * kMargin, kMargin);
    if (outcome.kind == SignInOutcomeKind::SignedIn) {
      refresh_account_data(view);
      view.sign_in_to_announce.reset();
      raise_request(action, "signed_in", outcome.email);
    }
  } else {
    poll_resend(view);
    identity_block(view, *email, action);
    account_gap(2);
    telegram_approvals_section(view);
    account_gap(2);
    trigger_tokens_section(view);
    account_gap(2);
    result_emails_section(view);
  }
  account_version_row();
}

}  // namespace drav::app
