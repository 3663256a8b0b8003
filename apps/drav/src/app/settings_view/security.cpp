/*
 * Draws the Security page as three cards: password change, active sessions and login history. Four
 * job slots in the view's SecurityBlock carry the relay requests, and the cards never wait for
 * them. Each frame security_page first runs drive_security_block, which moves finished answers
 * into the block and starts missing list fetches, and then draws the cards from that state. The
 * cards ask for a fresh list by clearing a loaded flag, which the next frame's drive turns into a
 * request. Typed passwords live in the block until a change succeeds or reset_security_block wipes
 * them.
 */
#include "app/settings_view/security.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include <fmt/format.h>

#include "app/settings_view/account_page.h"
#include "app/chrome/panel_parts.h"
#include "app/settings_view/form_widgets.h"
#include "app/settings_view/security_rows.h"
#include "app/settings_view/widgets.h"
#include "drav/core/unicode.h"
#include "drav/platform/credential_store.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

namespace A = account_colour;
using namespace std::chrono_literals;

constexpr std::string_view kStartFailed = relay::kAccountJobStartFailed;

// Starts a job whose answer type T is a Result, with kStartFailed wrapped as a failed T for the
// last argument. A false return means that no job started, and the caller has to record the error
// itself.
template <class T, class Call>
bool start_job(relay::AccountJob<T>& slot, std::string_view name, Call call) {
  return relay::start_account_job(slot, name, std::move(call), T(fail(std::string(kStartFailed))));
}

// Used by the two calls that answer with a count of signed-out devices. The result is flattened
// into a RevokeOutcome: a count of 2 becomes {true, 2, {}}, a failure becomes {false, 0, message}.
bool start_revoke_job(relay::AccountJob<RevokeOutcome>& slot, std::string_view name,
               std::function<Result<std::uint64_t>()> call) {
  return relay::start_account_job(
      slot, name,
      [call = std::move(call)] {
        auto r = call();
        return r ? RevokeOutcome{true, *r, {}} : RevokeOutcome{false, 0, std::move(r.error().message)};
      },
      RevokeOutcome{false, 0, std::string(kStartFailed)});
}

// A small outlined button, 11.5 points, corners 4; disabled ones only sense hovering.
bool small_button(std::string_view id, std::string_view label, bool enabled, ImVec2 at) {
  const ui::FontId font = ui::proportional_font(11.5f);
  const float w = ui::text_width(label, font) + 20, h = 24;
  const ImRect bb(at, ImVec2(at.x + w, at.y + h));
  // The id is hashed apart from the label, so a button whose label changes, such as "Refresh" to
  // "Refreshing…", keeps its identity.
  const ImGuiID gid = ImGui::GetID(id.data(), id.data() + id.size());
  ImGui::SetCursorScreenPos(at);
  ImGui::ItemSize(bb);
  bool hovered = false, held = false, clicked = false;
  if (enabled) {
    // ItemAdd returns false for a clipped button, which then takes no input and reports no click.
    if (ImGui::ItemAdd(bb, gid)) clicked = ImGui::ButtonBehavior(bb, gid, &hovered, &held);
  } else {
    ImGui::ItemAdd(bb, gid, nullptr, ImGuiItemFlags_Disabled);
  }
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  settings_paint([&](ui::Painter& p) {
    const ui::Rect r{{bb.Min.x, bb.Min.y}, {bb.Max.x, bb.Max.y}};
    p.rect(r, 4, hovered ? settings_colour::control_hover() : ui::kNoFill, {1, settings_colour::control_border()});
    p.text(r.center(), label, font, enabled ? A::strong() : A::weak());
  });
  return clicked;
}

// Must use the same font and the same 20 points of padding as small_button, because header_row
// places the button's right edge by this width. A label 100 points wide gives 120.
float label_width(std::string_view label) { return ui::text_width(label, ui::proportional_font(11.5f)) + 20; }

// A title on the left and a button at the row's right end, both on one line.
bool header_row(std::string_view title, std::string_view id, std::string_view label, bool enabled, float width) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  account_text(title, 14.5f, A::strong(), true);
  const float title_bottom = ImGui::GetItemRectMax().y;
  const float title_h = title_bottom - top.y;
  // Centres the 24-point button on the title. With a title 18 points high the offset is -3, so the
  // button reaches 3 points above and below it.
  const bool clicked = small_button(id, label, enabled, ImVec2(top.x + width - label_width(label), top.y + (title_h - 24) * 0.5f));
  // Continues below whichever is lower, title or button. The empty Dummy follows because Dear
  // ImGui extends the layout bounds through submitted items, not through a bare cursor move.
  ImGui::SetCursorScreenPos(ImVec2(top.x, std::max(title_bottom, ImGui::GetItemRectMax().y)));
  ImGui::Dummy(ImVec2(0, 0));
  return clicked;
}

// A clock set before 1970 gives 0; converting a negative count to unsigned would wrap to a huge
// number.
std::uint64_t unix_now() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return s < 0 ? 0 : std::uint64_t(s);
}

// The bytes are overwritten before clear(), which by itself resets the length and can leave the
// old text in the buffer.
void wipe(std::string& s) { platform::wipe_secret(s); s.clear(); }

// Counts code points, not bytes, so accented letters count once: "pässwör" is 9 bytes in UTF-8 but
// 7 characters, one short of the 8-character minimum.
std::size_t characters(std::string_view s) {
  std::size_t n = 0;
  for (auto c : core::code_points(s)) (void)c, ++n;
  return n;
}

float line_of(float size) {
  ui::FontScope f(ui::proportional_font(size));
  return ImGui::GetTextLineHeight();
}

ui::Rgba badge_fill() { return ui::themed(ui::Rgba{0, 36, 250, 56}, ui::Rgba{128, 146, 255, 56}); }

// Lays out the two text lines first and paints the dot, badge and time afterwards, since their
// vertical positions depend on the measured text heights.
void session_row(const relay::SessionInfo& s, float width, std::uint64_t now) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const ui::FontId title_font = ui::proportional_font(13), small = ui::proportional_font(10.5f);
  const std::string title = relay::device_label(s.browser, s.os);
  const std::string details = relay::session_details_text(s.browser, s.device, s.ip, s.created);
  const std::string when = relay::relative_time_text(now, s.last_active);
  const float title_w = ui::text_width(title, title_font);
  ImGui::BeginGroup();
  // The 17-point indent leaves room for the dot, which is 8 points across and centred 4.5 points
  // from the left, plus a gap. The badge position below uses the same 17, so change them together.
  ImGui::SetCursorScreenPos(ImVec2(top.x + 9 + 8, top.y));
  account_text(title, 13, A::strong());
  const float title_h = ImGui::GetItemRectSize().y;
  account_gap_v(2);
  account_text(details, 10.5f, A::weak());
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y;
  settings_paint([&](ui::Painter& p) {
    const float cy = top.y + title_h * 0.5f;
    p.circle({top.x + 4.5f, cy}, 4, s.current ? A::accent() : A::weak(), {});
    if (s.current) {
      const float bx = top.x + 17 + title_w + 6;
      // Padding is 6 points on each side and 2 above and below: a 12-point line gives a badge 16
      // high, centred on the title line.
      const float bw = ui::text_width("This device", small) + 12, bh = 2 + line_of(10.5f) + 2;
      p.rect({{bx, cy - bh * 0.5f}, {bx + bw, cy + bh * 0.5f}}, 4, badge_fill(), {});
      paint_text_left(p, bx + 6, cy, "This device", small, A::accent());
    }
    const ui::FontId time_font = ui::proportional_font(11.5f);
    const float tw = ui::text_width(when, time_font);
    // Right-aligned and centred over both lines, not just the title: in a row 400 wide, a time 50
    // wide starts at 350.
    paint_text_left(p, top.x + width - tw, (top.y + bottom) * 0.5f, when, time_font, s.current ? A::accent() : A::weak());
  });
}

// The caller decides `failed` and its colour, which tint the title and the mark alike. As in
// session_row, the painted parts wait until the text has been measured.
void login_event_row(const relay::LoginEvent& e, float width, std::uint64_t now, bool failed, ui::Rgba failed_colour) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const relay::LoginEventTitle t = relay::login_event_title(e);
  const ui::FontId mark_font = ui::proportional_font(13), title_font = ui::proportional_font(13);
  const float mark_w = ui::text_width(t.mark, mark_font);
  const float col_x = top.x + mark_w + 6;
  ImGui::BeginGroup();
  ImGui::SetCursorScreenPos(ImVec2(col_x, top.y));
  account_text(t.title, 13, failed ? failed_colour : A::strong());
  // Read before the suffix is drawn, because afterwards the last item would be the suffix with its
  // smaller font.
  const float title_h = ImGui::GetItemRectSize().y;
  if (!t.suffix.empty()) {
    ImGui::SameLine(0, 4);
    account_text(t.suffix, 10.5f, A::weak());
  }
  // Sets the second line explicitly, one point below the title and aligned with it instead of with
  // the mark.
  ImGui::SetCursorScreenPos(ImVec2(col_x, top.y + title_h + 1));
  account_text(relay::login_event_details_text(e.ts, e.browser, e.os, e.device, e.ip), 10.5f, A::weak());
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y;
  const std::string when = relay::relative_time_text(now, e.ts);
  settings_paint([&](ui::Painter& p) {
    paint_text_left(p, top.x, top.y + title_h * 0.5f, t.mark, mark_font, failed ? failed_colour : A::accent());
    const ui::FontId time_font = ui::proportional_font(10.5f);
    paint_text_left(p, top.x + width - ui::text_width(when, time_font), (top.y + bottom) * 0.5f, when, time_font, A::weak());
  });
  (void)title_font;
}

}  // namespace

// Returns the block to its unloaded state. Passwords are wiped, not merely cleared, and the two
// loaded flags left false make the next drive_security_block fetch both lists again.
void reset_security_block(SecurityBlock& block) {
  wipe(block.password_current);
  wipe(block.password_new);
  wipe(block.password_confirm);
  block.show_passwords = false;
  block.password_status.reset();
  block.password_job.reset();
  block.sessions.clear();
  block.sessions_loaded = false;
  block.sessions_error.reset();
  block.sessions_job.reset();
  block.sign_out_others_job.reset();
  block.login_events.clear();
  block.login_history_loaded = false;
  block.login_history_error.reset();
  block.login_history_job.reset();
}

std::optional<std::string_view> password_validation_line(const std::string& next, const std::string& confirm) {
  // An empty confirmation is not yet a mismatch, so the message stays away until the user types
  // there. "abc" with "abd" reports the mismatch; "abc" with an empty confirmation reports the
  // length.
  if (!confirm.empty() && confirm != next) return "New passwords don't match.";
  if (!next.empty() && characters(next) < 8) return "Use at least 8 characters.";
  return std::nullopt;
}

// Stricter than password_validation_line, which stays silent on empty boxes: here the current
// password must be filled in too, and no change may be in flight.
bool password_change_allowed(const SecurityBlock& b) {
  return characters(b.password_new) >= 8 && !b.password_current.empty() &&
         b.password_new == b.password_confirm && !b.password_job.in_flight();
}

std::string password_changed_text(std::uint64_t revoked) {
  if (revoked == 0) return "Password changed.";
  return fmt::format("Password changed \u2014 signed out {} other device(s).", revoked);
}

// Depends on both texts of password_changed_text starting this way; rewording them without this
// test would show a success as an error.
bool password_status_is_success(std::string_view status) { return status.starts_with("Password changed"); }

void drive_security_block(SecurityBlock& b) {
  using relay::AccountJobState;
  constexpr std::string_view kEnded = "The request ended without an answer.";
  // A state other than Idle and Pending means the job has ended, with or without a message.
  // Without one, kEnded stands in for the missing error text. The other three slots follow the
  // same pattern.
  if (auto p = relay::poll_account_job(b.password_job); p.state != AccountJobState::Idle && p.state != AccountJobState::Pending) {
    if (p.message && p.message->ok) {
      b.password_status = password_changed_text(p.message->revoked);
      // The boxes are wiped on success alone; after a failure the user can correct the entry and
      // try again.
      wipe(b.password_current);
      wipe(b.password_new);
      wipe(b.password_confirm);
      // The masked editor has state outside these strings, so it is wiped as well. The check lets
      // this function run where no Dear ImGui context exists.
      if (ImGui::GetCurrentContext()) wipe_masked_edit_state();
      // A password change can sign out other devices, so the list on screen may be out of date and
      // is fetched again.
      b.sessions_loaded = false;
    } else {
      b.password_status = p.message ? p.message->error : std::string(kEnded);
    }
  }
  if (auto p = relay::poll_account_job(b.sessions_job); p.state != AccountJobState::Idle && p.state != AccountJobState::Pending) {
    if (p.message && *p.message) {
      b.sessions = std::move(**p.message);
      b.sessions_error.reset();
    } else {
      b.sessions_error = p.message ? p.message->error().message : std::string(kEnded);
    }
    // Set after a failure too. Otherwise the fetch below would start again at once and repeat for
    // as long as the relay keeps failing.
    b.sessions_loaded = true;
  }
  if (auto p = relay::poll_account_job(b.sign_out_others_job); p.state != AccountJobState::Idle && p.state != AccountJobState::Pending) {
    if (p.message && p.message->ok) {
      b.sessions_error.reset();
      // The fetch further down sees the cleared flag in this same call, so signed-out devices
      // leave the list without a click.
      b.sessions_loaded = false;
    } else {
      b.sessions_error = p.message ? p.message->error : std::string(kEnded);
    }
  }
  if (auto p = relay::poll_account_job(b.login_history_job); p.state != AccountJobState::Idle && p.state != AccountJobState::Pending) {
    if (p.message && *p.message) {
      b.login_events = std::move(**p.message);
      b.login_history_error.reset();
    } else {
      b.login_history_error = p.message ? p.message->error().message : std::string(kEnded);
    }
    b.login_history_loaded = true;
  }
  // Answers are noticed only when this function polls, so a frame has to be scheduled even if the
  // user does nothing.
  if (b.password_job.in_flight() || b.sessions_job.in_flight() || b.sign_out_others_job.in_flight() ||
      b.login_history_job.in_flight())
    ui::request_repaint_after(150ms);
  // The conditions are tested in order, so a job starts only when the list is unloaded and its
  // slot is free. The body runs only if that start failed, and marks the list loaded to prevent a
  // new attempt every frame.
  if (!b.sessions_loaded && !b.sessions_job.in_flight() &&
      !start_job(b.sessions_job, "sessions-fetch", [] { return relay::fetch_sessions(); })) {
    b.sessions_error = std::string(kStartFailed);
    b.sessions_loaded = true;
  }
  if (!b.login_history_loaded && !b.login_history_job.in_flight() &&
      !start_job(b.login_history_job, "login-history", [] { return relay::fetch_login_history(); })) {
    b.login_history_error = std::string(kStartFailed);
    b.login_history_loaded = true;
  }
}

void change_password_form(SecurityBlock& b, float width) {
  account_text("Password", 14.5f, A::strong(), true);
  account_gap_v(2);
  account_text("Choose a strong password you don't use anywhere else.", 11.5f, A::weak(), false, width);
  // Read before the checkbox is drawn, so all three fields agree within a frame and a click on
  // "Show passwords" takes effect in the next one.
  const bool masked = !b.show_passwords;
  account_gap_v(12);
  field_caption("Current Password");
  password_text_field("password_current", b.password_current, {}, masked, width);
  account_gap_v(12);
  field_caption("New Password");
  password_text_field("password_new", b.password_new, "At least 8 characters", masked, width);
  account_gap_v(12);
  field_caption("Confirm New Password");
  password_text_field("password_confirm", b.password_confirm, {}, masked, width);
  account_gap_v(8);
  settings_checkbox("Show passwords", b.show_passwords);
  if (auto line = password_validation_line(b.password_new, b.password_confirm)) {
    account_gap_v(6);
    account_text(*line, 10.5f, A::form_error());
  }
  account_gap_v(12);
  const bool busy = b.password_job.in_flight();
  const bool clicked =
      settings_button(busy ? "Changing\u2026" : "Change Password", password_change_allowed(b), 150, 32).clicked;
  // The rule is checked again at the click, so a request cannot start with mismatched boxes or
  // while another is running, whatever the button reports.
  if (clicked && password_change_allowed(b)) {
    b.password_status.reset();
    // The job holds its own SecretString values instead of referring to the block, whose boxes can
    // still be edited or wiped while the request runs.
    if (!start_revoke_job(b.password_job, "password-change",
                   [current = platform::SecretString(b.password_current), next = platform::SecretString(b.password_new)] {
                     return relay::change_password(current.str(), next.str());
                   }))
      b.password_status = std::string(kStartFailed);
  }
  if (b.password_status) {
    ImGui::SameLine(0, 10);
    const bool ok = password_status_is_success(*b.password_status);
    account_text((ok ? "\u2713 " : "\u2717 ") + *b.password_status, 11.5f, ok ? A::accent() : A::error());
  }
}

void active_sessions_section(SecurityBlock& b, float width, std::uint64_t now) {
  const bool busy = b.sign_out_others_job.in_flight();
  // Counts devices other than this one: three sessions including the current one give 2. With
  // none, or before the list has arrived, the button is disabled.
  const auto others = std::count_if(b.sessions.begin(), b.sessions.end(), [](const auto& s) { return !s.current; });
  if (header_row("Active Sessions", "sign_out_others", busy ? "Signing out\u2026" : "Sign out of all other devices",
                 !busy && others > 0, width)) {
    if (!start_revoke_job(b.sign_out_others_job, "sign-out-others", [] { return relay::sign_out_other_devices(); }))
      b.sessions_error = std::string(kStartFailed);
  }
  account_gap_v(2);
  account_text("Devices signed in to your account. Sign out any you don't recognise.", 11.5f, A::weak(), false, width);
  account_gap_v(12);
  // The error is tested first, because a failed fetch also sets the loaded flag and would
  // otherwise show as an empty list.
  if (b.sessions_error) {
    account_text("Couldn't load sessions: " + *b.sessions_error, 11.5f, A::error(), false, width);
    account_gap_v(6);
    if (small_button("sessions_retry", "Retry", true, ImGui::GetCursorScreenPos())) {
      // Clearing the flag is the whole request: the next frame's drive_security_block starts the
      // fetch. The error goes too, so that "Loading…" takes its place.
      b.sessions_loaded = false;
      b.sessions_error.reset();
    }
  } else if (!b.sessions_loaded) {
    account_text("Loading\u2026", 13, A::weak());
  } else if (b.sessions.empty()) {
    account_text("No active sessions.", 13, A::weak());
  } else {
    for (std::size_t i = 0; i < b.sessions.size(); ++i) {
      if (i) account_gap_v(8);
      const auto& s = b.sessions[i];
      // Rows are identified by session id, not by position, so widgets keep their identity when a
      // new fetch changes the order.
      ImGui::PushID(s.id.data(), s.id.data() + s.id.size());
      active_session_row_frame(width, [&](float w) { session_row(s, w, now); });
      ImGui::PopID();
    }
  }
}

void login_history_section(SecurityBlock& b, float width, std::uint64_t now) {
  const bool busy = b.login_history_job.in_flight();
  if (header_row("Login History", "history_refresh", busy ? "Refreshing\u2026" : "\u27f3 Refresh", !busy, width)) {
    // The old events stay in the block but are hidden behind "Loading…" until the new answer
    // replaces them. The button is disabled while a fetch runs, so clicks don't pile up.
    b.login_history_loaded = false;
    b.login_history_error.reset();
  }
  account_gap_v(2);
  account_text("Recent sign-ins to your account, including failed attempts. Check anything you don't recognise.",
               11.5f, A::weak(), false, width);
  account_gap_v(12);
  if (b.login_history_error) {
    account_text("Couldn't load login history: " + *b.login_history_error, 11.5f, A::error(), false, width);
  } else if (!b.login_history_loaded) {
    account_text("Loading\u2026", 13, A::weak());
  } else if (b.login_events.empty()) {
    account_text("No sign-in activity yet.", 13, A::weak());
  } else {
    for (std::size_t i = 0; i < b.login_events.size(); ++i) {
      if (i) account_gap_v(6);
      const auto& e = b.login_events[i];
      ImGui::PushID("lh");
      // The index keeps ids distinct when two attempts share a timestamp. Each of the three pushes
      // needs its own PopID below.
      ImGui::PushID(int(i));
      ImGui::PushID(int(e.ts));
      login_history_row_frame(e.outcome, width, [&](float w, bool failed, ui::Rgba colour) {
        login_event_row(e, w, now, failed, colour);
      });
      ImGui::PopID();
      ImGui::PopID();
      ImGui::PopID();
    }
  }
  account_gap_v(10);
  account_text(
      "Drav doesn't show a location. Working one out means sending your address to a geolocation service on every "
      "sign-in, so we don't \u2014 the coarse IP on each row is the nearest origin we keep. Addresses are stored with "
      "the last part removed, and sign-in records are deleted after 90 days.",
      10.5f, A::weak(), false, width);
}

void security_page(SettingsView& view) {
  settings_page_header("Security", "Your password, the devices signed in to your account, and recent sign-ins.");
  // Returns before drive_security_block, so no list is requested while signed out.
  if (!view.account_email) {
    account_gap_v(6);
    account_text("Sign in (Settings \u2192 Account) to manage your password and sessions.", 13, A::weak());
    return;
  }
  SecurityBlock& b = view.security;
  drive_security_block(b);
  const float width = ImGui::GetContentRegionAvail().x;
  // Taken once per frame, so the relative times in both lists are measured from the same moment.
  const std::uint64_t now = unix_now();
  account_card(width, [&](float w) { change_password_form(b, w); });
  account_card(width, [&](float w) { active_sessions_section(b, w, now); });
  account_card(width, [&](float w) { login_history_section(b, w, now); });
}

}  // namespace drav::app
