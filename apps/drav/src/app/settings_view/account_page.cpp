/*
 * Draws the Account page by one of two routes. Without an account email it shows the sign-in form
 * in a framed card; with one it shows the identity block and the Telegram, trigger-token and
 * result-email sections. The version row closes both. SettingsView holds the state that lasts
 * between frames, and clicks that the settings window must act on leave through the optional
 * action. Background jobs are polled while the page is drawn, so their answers reach the view
 * during a draw. account_section wraps the signed-in route in a reuse check keyed on a digest of
 * what that page shows.
 */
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
#include "agent/remote/remote.h"
#include "drav/ui/draw_reuse.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/paint_replay.h"
#include "drav/ui/repaint.h"
#include "drav/ui/rtl_row.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/theme.h"
#include "drav/ui/widgets.h"
#include "drav/ui/zoom.h"
#include "version.h"

namespace drav::app {
namespace {


// The colour roles are functions and not constants, so each call asks the theme anew and a theme
// switch shows on the next draw.
ui::Rgba account_strong() { return ui::themed(ui::rgb(0x17, 0x18, 0x1B), ui::rgb(0xE6, 0xE6, 0xE6)); }
ui::Rgba account_muted() { return ui::themed(ui::rgb(0x5F, 0x61, 0x67), ui::rgb(0x9B, 0x9B, 0x9B)); }
ui::Rgba account_warning() { return ui::themed(ui::rgb(0xAD, 0x21, 0x66), ui::rgb(0xF4, 0x72, 0xB6)); }

// ImGui adds the style's item spacing around this empty item, so the visible gap can be larger
// than h.
void account_gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// Both ends of the text are handed over, so the view needs no terminating zero. The colour push
// and pop must stay paired, or the colour leaks into whatever is drawn next.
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

// An idle or running job gives nothing and leaves the status alone; a running one also asks for
// another frame in 200 ms. A finished job has three outcomes: closed without a message, a success,
// or an error whose own text is shown.
void poll_resend(SettingsView& view) {
  auto polled = finished_account_job(view.resend_verification_job, std::chrono::milliseconds(200));
  if (!polled) return;
  if (!polled->message) view.verification_status = "Couldn't resend the verification email.";
  else if (*polled->message) view.verification_status = "Sent \u2014 check your inbox.";
  else view.verification_status = polled->message->error().message;
}

// A start that fails is reported at once through the status line. A start that succeeds leaves the
// old status in place until poll_resend overwrites it with the new answer.
void start_resend(SettingsView& view) {
  using Outcome = Status;
  if (!relay::start_account_job(view.resend_verification_job, "resend-verification",
                                [] { return relay::resend_verification_email(); },
                                Outcome(fail("Couldn't resend the verification email."))))
    view.verification_status = std::string(relay::kAccountJobStartFailed);
}

// The order of the tests matters: an account that is present hides any error, and an error hides
// the loading text. With the load finished and neither of them set, the row stays empty. Retry
// starts no fetch here; it clears the error and the loaded flag, which brings the loading text
// back.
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
  // The corner and the right edge are taken before anything is drawn, because the disc, the text
  // column and the button are all placed from them by absolute position.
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
  // The group keeps the badge row aligned under the email; without it the second line would start
  // at the window's left edge.
  ImGui::BeginGroup();
  account_line(email, ui::bold_font(15), account_strong());
  account_gap(6);
  account_badge_row(view);
  ImGui::EndGroup();
  // The button has to be measured before it can end at the right edge: a label 45 wide gives 73,
  // so it starts 73 left of that edge.
  const float out_w = ui::text_width("Log out", ui::proportional_font(12.5f)) + 28;
  ImGui::SetCursorScreenPos(ImVec2(right - out_w, top.y + 8));
  if (hover_text_button("account_log_out", "Log out", false, true).clicked) raise_request(action, "sign_out");
  // Absolute placement has moved the cursor, so it goes back to the left edge, under the disc or
  // the last item, whichever reaches lower.
  ImGui::SetCursorScreenPos(ImVec2(top.x, std::max(disc.max.y, ImGui::GetItemRectMax().y)));
  account_gap(14);
  // Read once before the row, so the label, its measured width and the button's last flag agree
  // within the frame.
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
  // The position is saved before the button moves the cursor. The glyph is then painted at the
  // centre of the 18 by 18 hit area, 9 in from each side.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("account_copy_version", ImVec2(18, 18));
  const bool hovered = ImGui::IsItemHovered();
  settings_paint([&](ui::Painter& p) {
    ui::paint_copy_glyph(p, hovered ? account_strong() : account_muted(), at.x + 9, at.y + 9, 7, 1.2f);
  });
  if (clicked) {
    // The clipboard gets the bare version, without the "Drav v" that the badge puts before it.
    ImGui::SetClipboardText(v.c_str());
    push_toast_text("Copied the version");
  }
}

}  // namespace

// The highlight follows the label and not the raw plan name, so a name that reads as "Free" is
// plain as well.
PlanBadge plan_badge(std::string_view plan) {
  const std::string_view label = account_plan_label(plan);
  return {label, label != "Free" && label != "Admin"};
}

std::string credits_badge_text(std::int64_t credits_remaining) {
  // The test is strictly below zero, so a balance of exactly 0 is shown as an amount and not as
  // unlimited.
  if (credits_remaining < 0) return "Unlimited credits";
  return relay::format_credit_amount(credits_remaining) + " credits";
}

namespace {
void draw_account_page(SettingsView& view, std::optional<SettingsAction>& action) {
  // The page looks the same frame after frame: what it painted last frame is reused when the
  // same call comes again.
  constexpr std::uint32_t kAccountPaint = 0xacc0u << 16 | 0x7a17u;
  // Temporary memory has no entry on the first draw, so an empty one is stored then. The scope
  // lasts to the end of the function and so covers the version row too.
  ui::PaintReplay* kept = ui::temp_get<ui::PaintReplay>(kAccountPaint);
  if (!kept) kept = &ui::temp_set(kAccountPaint, ui::PaintReplay{});
  ui::PaintReplayScope replay(*kept);
  settings_page_header("Account", "Who you are signed in as, and the channels Drav can reach you on.");
  const std::optional<std::string>& email = view.account_email;
  if (!email) {
    // The sign-in form itself, at most 420 wide inside a framed box.
    constexpr float kMargin = 22;
    // With 600 available, 600 - 44 = 556 is cut to 420 and the card is 464 wide; with 300 the form
    // gets 256. The lower bound of 1 matters because ImGui reads a child width of zero or less as
    // "fill the remaining space".
    const float inner = std::clamp(ImGui::GetContentRegionAvail().x - 2 * kMargin, 1.0f, 420.0f);
    // The form is made on first need and kept in the view, so what was typed survives from frame
    // to frame.
    if (!view.sign_in_form) view.sign_in_form = std::make_shared<AuthForm>();
    SignInOutcome outcome;
    account_card_begin(inner + 2 * kMargin, kMargin);
    ImGui::BeginChild("##account_sign_in", ImVec2(inner, 0), ImGuiChildFlags_AutoResizeY,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    outcome = sign_in_dialog(*view.sign_in_form, false);
    // ImGui wants EndChild after every BeginChild, whatever that returned, so the result is not
    // tested.
    ImGui::EndChild();
    account_card_end(inner + 2 * kMargin, kMargin);
    // Handled after the child and the card are closed, so the drawing calls stay balanced whatever
    // the sign-in sets off.
    if (outcome.kind == SignInOutcomeKind::SignedIn) {
      refresh_account_data(view);
      view.sign_in_to_announce.reset();
      raise_request(action, "signed_in", outcome.email);
    }
  } else {
    // Polled before the identity block, so an answer that has just arrived is shown in this same
    // frame. The block reads the email by reference to the view's own field, so nothing it runs
    // may clear that field; Log out merely raises a request.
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
}  // namespace

namespace {

// Presence goes in ahead of the content, so a missing text and an empty one give different input.
void add_text(ui::StateHash& h, const std::optional<std::string>& s) {
  h.add_u64(s.has_value());
  if (s) h.add(*s);
}

// Just the running flag counts here. What a job delivered counts through the view fields its poll
// writes, as with verification_status.
template <class T>
void add_job(ui::StateHash& h, const relay::AccountJob<T>& job) {
  h.add_u64(job.in_flight());
}

// Everything the signed-in page draws from beyond the toolkit: the view's account fields, the
// jobs it polls, the stored consent, the photo and initials, theme and zoom.
std::uint64_t signed_in_page_state(const SettingsView& v) {
  // Anything a section newly draws must be added below. If it is left out, its change does not
  // move the digest and the old frame stays on screen.
  ui::StateHash h;
  h.add_u64(ui::is_light_theme()).add_f32(ui::zoom_factor());
  add_text(h, v.account_email);
  h.add_u64(v.account.has_value());
  if (const auto& a = v.account) {
    for (const std::string* s : {&a->role, &a->email, &a->plan, &a->plan_status, &a->first_name, &a->last_name,
                                 &a->display_name, &a->timezone})
      h.add(*s);
    // The cast keeps negative amounts distinct: -1 becomes the largest unsigned value and not 0.
    for (const std::int64_t n : {a->limit, a->used, a->remaining, a->renews_at, a->credits_remaining,
                                 a->credits_allotment, a->credits_reset_at, a->personal_remaining, a->personal_expires,
                                 a->purchased_this_month, a->spend_limit, a->auto_reload_pack, a->created})
      h.add_u64(std::uint64_t(n));
    h.add_u64(a->auth).add_u64(a->auto_reload).add_u64(a->email_results);
  }
  add_text(h, v.account_error);
  h.add_u64(v.account_loaded);
  add_job(h, v.account_fetch);
  add_job(h, v.resend_verification_job);
  add_text(h, v.verification_status);
  add_job(h, v.email_results_job);
  add_job(h, v.test_email_job);
  // Absent gives 0 and a held value gives one more than itself, so a held false (1) differs from
  // no choice at all. tg_linked below works the same way.
  h.add_u64(v.email_results_choice ? 1 + *v.email_results_choice : 0);
  add_text(h, v.email_status);
  add_job(h, v.tg_check_job);
  add_job(h, v.tg_link_job);
  add_job(h, v.tg_consent_job);
  add_job(h, v.tg_unlink_job);
  h.add_u64(v.tg_linked ? 1 + *v.tg_linked : 0);
  add_text(h, v.tg_check_error);
  h.add_u64(v.tg_link_code.has_value());
  if (const auto& c = v.tg_link_code) {
    h.add(c->code);
    add_text(h, c->bot_username);
    h.add_u64(c->expires_in).add_u64(std::uint64_t(c->issued_at.time_since_epoch().count()));
  }
  add_text(h, v.tg_status);
  h.add_u64(v.tg_checked_once);
  h.add_u64(telegram_consent_current()).add_u64(agent::telegram_terms_current_cached());
  add_job(h, v.trigger_list_job);
  add_job(h, v.trigger_create_job);
  add_job(h, v.trigger_revoke_job);
  h.add_u64(v.trigger_tokens.has_value());
  if (v.trigger_tokens) {
    h.add_u64(v.trigger_tokens->size());
    for (const relay::TriggerTokenMeta& t : *v.trigger_tokens) h.add(t.id).add(t.name).add_u64(t.created_at);
  }
  // The rows are made from the tokens and dropped whenever those are replaced.
  h.add_u64(v.trigger_token_rows.size());
  h.add(v.trigger_example);
  add_text(h, v.trigger_list_error);
  h.add_u64(v.trigger_list_requested);
  h.add(v.trigger_name_draft);
  h.add_u64(v.new_trigger_token.has_value());
  if (v.new_trigger_token) h.add(v.new_trigger_token->token).add(v.new_trigger_token->name);
  add_text(h, v.trigger_status);
  const std::optional<TextureId> photo = account_avatar_texture();
  // Presence and id both go in, so no photo (0, 0) differs from a photo whose id is 0 (1, 0).
  h.add_u64(photo.has_value()).add_u64(photo.value_or(0));
  h.add(account_initials());
  return h.value();
}

}  // namespace

// The signed-out page is drawn in full every time, because the digest holds none of the sign-in
// form's state.
void account_section(SettingsView& view, std::optional<SettingsAction>& action) {
  // Signed in and left alone, the page draws the same frame after frame: last frame's output
  // is taken whole while nothing it draws from moved.
  // A painter in place of the draw list (a recording) must see every shape each frame.
  if (!view.account_email || settings_painter_override()) return draw_account_page(view, action);
  // The low half differs from the key in draw_account_page, which keeps the two stored objects
  // apart in temporary memory.
  constexpr std::uint32_t kAccountWhole = 0xacc0u << 16 | 0x3e05u;
  ui::DrawReuse* whole = ui::temp_get<ui::DrawReuse>(kAccountWhole);
  if (!whole) whole = &ui::temp_set(kAccountWhole, ui::DrawReuse{});
  // On reuse the whole draw is skipped, and with it the polling that happens inside the draw.
  if (whole->begin(signed_in_page_state(view))) return;
  draw_account_page(view, action);
  // The state is read again because drawing can change it: poll_resend may write a status, and
  // Retry clears the error.
  whole->end(view.account_email ? signed_in_page_state(view) : 0);
}

}  // namespace drav::app
