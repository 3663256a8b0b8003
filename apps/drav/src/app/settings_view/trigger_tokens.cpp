// The "Cloud triggers" section of the Account page: the account's trigger tokens on the relay,
// a new token's value shown once, revocation, and the example request.
#include <imgui.h>

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "agent/relay_client/account/account_texts.h"
#include "agent/relay_client/account/trigger_tokens.h"
#include "agent/relay_client/channel/relay_http.h"
#include "app/settings_view/account_page.h"
#include "app/settings_view/account_parts.h"
#include "app/settings_view/widgets.h"
#include "app/window/toasts.h"
#include "drav/core/unicode.h"
#include "drav/ui/font_id.h"
#include "drav/ui/theme.h"

namespace drav::app {
namespace {

ui::Rgba trigger_panel_fill() { return ui::themed(ui::rgb(0xEB, 0xEC, 0xEF), ui::rgb(0x20, 0x20, 0x20)); }

// Calls f(line, index) for each line of the text.
template <class F>
std::size_t for_each_line(std::string_view text, F&& f) {
  // Returns the number of lines, which is at least 1: an empty text gives one empty line. "a\nb"
  // calls f with "a", 0 and "b", 1 and returns 2; "a\n" also returns 2, its last line being empty.
  std::size_t n = 0;
  for (std::size_t b = 0;; ++n) {
    const std::size_t e = text.find('\n', b);
    f(text.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b), n);
    if (e == std::string_view::npos) return n + 1;
    b = e + 1;
  }
}

// A panel in the code fill holding lines of monospace text.
void trigger_code_panel(std::string_view text) {
  const ui::FontId font = ui::monospace_font(11);
  const float lh = font.size * 1.35f;
  float w = 0;
  // The text is walked twice: here for the widest line and the count, which fix the panel's size,
  // and again below to paint the lines.
  const std::size_t count = for_each_line(text, [&](std::string_view l, std::size_t) { w = std::max(w, ui::text_width(l, font)); });
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The panel fits its text but not beyond the space available, which is taken as at least 40.
  // Text 300 wide with 200 available gives a panel of 200, not 320.
  const float pw = std::min(w + 20, std::max(ImGui::GetContentRegionAvail().x, 40.0f));
  const ui::Rect r{{at.x, at.y}, {at.x + pw, at.y + lh * float(count) + 20}};
  settings_paint([&](ui::Painter& p) {
    p.rect(r, 6, trigger_panel_fill(), {});
    // Lines are not wrapped, so those wider than the panel are cut at its edge.
    p.push_clip(r);
    for_each_line(text, [&](std::string_view l, std::size_t i) {
      const float lw = ui::text_width(l, font);
      p.text({r.min.x + 10 + lw / 2, r.min.y + 10 + lh * (float(i) + 0.5f)}, l, font, account_primary());
    });
    p.pop_clip();
  });
  // Painting does not move the ImGui cursor; this item reserves the panel's area so that the next
  // widget lands below it.
  ImGui::Dummy(ImVec2(r.width(), r.height()));
}

bool trigger_link(std::string_view text) { return settings_link(text, account_accent()); }

void start_trigger_list(SettingsView& v) {
  using Answer = Result<std::vector<relay::TriggerTokenMeta>>;
  // Set even if the start then fails. The section starts a load whenever this is false and no load
  // is running, so a failing start would otherwise be tried again in each frame.
  v.trigger_list_requested = true;
  if (!relay::start_account_job(v.trigger_list_job, "trigger-list", [] { return relay::list_trigger_tokens(); },
                                Answer(fail("Drav could not reach the relay."))))
    v.trigger_list_error = std::string(relay::kAccountJobStartFailed);
}

// List failures go to trigger_list_error, which has a retry button; the outcome of creating or
// revoking goes to trigger_status. A failed reload leaves the tokens loaded earlier on screen.
void take_trigger_answers(SettingsView& v) {
  if (auto polled = finished_account_job(v.trigger_list_job, std::chrono::milliseconds(150))) {
    if (!polled->message) v.trigger_list_error = "Drav could not reach the relay.";
    else if (*polled->message) {
      v.trigger_tokens = std::move(**polled->message);
      // trigger_token_list rebuilds its row texts only when the counts differ. After one token is
      // revoked and another created the count may be the same, and without this the old texts
      // would stand beside the new ids.
      v.trigger_token_rows.clear();
      v.trigger_list_error.reset();
    } else {
      v.trigger_list_error = std::move(polled->message->error().message);
    }
  }
  if (auto polled = finished_account_job(v.trigger_create_job, std::chrono::milliseconds(150))) {
    if (!polled->message) v.trigger_status = "Drav could not reach the relay.";
    else if (*polled->message) {
      relay::CreatedTriggerToken& t = **polled->message;
      // The name is formatted before the next line moves it out.
      v.trigger_status = fmt::format("Created \u201c{}\u201d. Copy the token now \u2014 Drav cannot show it again.", t.name);
      v.new_trigger_token = SettingsView::NewTriggerToken{std::move(t.token), std::move(t.name)};
      // A list load already running may predate the new token. Leaving the flag false makes the
      // section start another load once that one has ended; with none running, start_trigger_list
      // sets the flag again at once.
      v.trigger_list_requested = false;
      if (!v.trigger_list_job.in_flight()) start_trigger_list(v);
    } else {
      v.trigger_status = std::move(polled->message->error().message);
    }
  }
  if (auto polled = finished_account_job(v.trigger_revoke_job, std::chrono::milliseconds(150))) {
    if (!polled->message) v.trigger_status = "Drav could not reach the relay.";
    else if (*polled->message) {
      v.trigger_status = "Token revoked.";
      // The revoked token's row stays until the reloaded list replaces it; the same flag covers a
      // load that is already running.
      v.trigger_list_requested = false;
      if (!v.trigger_list_job.in_flight()) start_trigger_list(v);
    } else {
      v.trigger_status = std::move(polled->message->error().message);
    }
  }
}

void trigger_token_form(SettingsView& v) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const ControlResponse field =
      focus_text_field("trigger_name", v.trigger_name_draft, "Name (e.g. GitHub CI)", false, false, 180);
  // The cursor after the field is kept because placing the button beside it moves the cursor away.
  const ImVec2 below = ImGui::GetCursorScreenPos();
  // The button sits level with the field, whatever spacing the field left after itself.
  ImGui::SetCursorScreenPos(ImVec2(field.rect.max.x + 8, top.y));
  const bool creating = v.trigger_create_job.in_flight();
  if (hover_text_button("trigger_create", "Create token", false, !creating).clicked && !creating) {
    std::string name(core::trim(v.trigger_name_draft));
    // A name that is empty or only blanks is sent as "default".
    if (name.empty()) name = "default";
    v.trigger_status.reset();
    using Answer = Result<relay::CreatedTriggerToken>;
    if (!relay::start_account_job(v.trigger_create_job, "trigger-create",
                                  [name] { return relay::create_trigger_token(name); },
                                  Answer(fail("Drav could not reach the relay."))))
      v.trigger_status = std::string(relay::kAccountJobStartFailed);
  }
  // Continues below whichever reaches lower. With the field's cursor at 130 and the button ending
  // at 128 plus a spacing of 4, the next row starts at 132.
  ImGui::SetCursorScreenPos(ImVec2(below.x, std::max(below.y, ImGui::GetItemRectMax().y + ImGui::GetStyle().ItemSpacing.y)));
  account_space(6);
}

// The token's value is held only in new_trigger_token and stays on screen until Dismiss or until
// another token replaces it.
void new_trigger_token_block(SettingsView& v) {
  if (!v.new_trigger_token) return;
  account_painted_line(fmt::format("New token \u201c{}\u201d \u2014 copy now:", v.new_trigger_token->name),
       ui::proportional_font(11.5f), account_warning_text());
  account_space(4);
  trigger_code_panel(v.new_trigger_token->token);
  account_space(4);
  // The link is shorter than the button: centred on the button's line.
  const ImVec2 row = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 7));
  if (trigger_link("Copy token")) {
    ImGui::SetClipboardText(v.new_trigger_token->token.c_str());
    push_toast_text("Trigger token copied");
  }
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetItemRectMax().x + 12, row.y));
  // Dismiss comes last because the lines above read the token; after the reset there is nothing
  // left to read.
  if (hover_text_button("trigger_dismiss", "Dismiss", false, true).clicked) v.new_trigger_token.reset();
  account_space(8);
}

void trigger_token_list(SettingsView& v) {
  const ui::FontId font = ui::proportional_font(11.5f);
  if (!v.trigger_tokens) {
    // With a load error nothing is drawn here, as the section already shows the warning above.
    if (!v.trigger_list_error) account_painted_line("Loading tokens\u2026", font, account_muted_text());
    return;
  }
  if (v.trigger_tokens->empty()) {
    account_painted_line("No trigger tokens yet.", font, account_muted_text());
    return;
  }
  const bool revoking = v.trigger_revoke_job.in_flight();
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  if (v.trigger_token_rows.size() != v.trigger_tokens->size()) {
    v.trigger_token_rows.clear();
    for (const relay::TriggerTokenMeta& t : *v.trigger_tokens) {
      // Times past the signed range read as the last one it holds.
      const auto created =
          std::int64_t(std::min<std::uint64_t>(t.created_at, std::numeric_limits<std::int64_t>::max()));
      v.trigger_token_rows.push_back(
          fmt::format("{} \u00b7 {} \u00b7 created {}", t.name, t.id, relay::format_day_and_time(created)));
    }
  }
  // A click is only noted inside the loop; the job starts after all rows are drawn, so the buttons
  // of one frame share the same enabled state.
  std::optional<std::string> revoke;
  // Every row is as tall as the first: rows out of view only move the cursor on.
  float row_advance = 0;
  for (std::size_t i = 0; i < v.trigger_tokens->size(); ++i) {
    const relay::TriggerTokenMeta& t = (*v.trigger_tokens)[i];
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // The first row is always drawn in full, as its height is needed to skip others. With a height
    // of 24, each hidden row just moves the cursor down by 24. The test starts 6 higher because
    // the button does.
    if (row_advance > 0 && !ImGui::IsRectVisible(ImVec2(top.x, top.y - 6), ImVec2(right, top.y + row_advance))) {
      ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + row_advance));
      continue;
    }
    account_painted_line(v.trigger_token_rows[i], font, account_primary());
    const ImVec2 below = ImGui::GetCursorScreenPos();
    const float w = ui::text_width("Revoke", ui::proportional_font(12.5f)) + 28;
    // Sets the button against the right edge: with the edge at 600 and a width of 70 it starts at
    // 530. In a narrow window it does not start left of the row's own beginning.
    ImGui::SetCursorScreenPos(ImVec2(std::max(right - w, top.x), top.y - 6));
    // The buttons share one id string; the row index keeps them apart.
    ImGui::PushID(int(i));
    if (hover_text_button("trigger_revoke", "Revoke", false, !revoking).clicked && !revoking) revoke = t.id;
    ImGui::PopID();
    ImGui::SetCursorScreenPos(ImVec2(below.x, std::max(below.y, ImGui::GetItemRectMax().y)));
    account_space(4);
    if (row_advance == 0) row_advance = ImGui::GetCursorScreenPos().y - top.y;
  }
  if (revoke) {
    using Answer = Status;
    if (!relay::start_account_job(v.trigger_revoke_job, "trigger-revoke",
                                  [id = *revoke] { return relay::delete_trigger_token(id); },
                                  Answer(fail("Drav could not reach the relay."))))
      v.trigger_status = std::string(relay::kAccountJobStartFailed);
  }
}

}  // namespace

void trigger_tokens_section(SettingsView& v) {
  settings_section_heading("Cloud triggers");
  account_wrapped("Launch a Drav cloud task from GitHub Actions, cron, or any system that can POST JSON. Use a dedicated "
          "trigger token (recommended) or your Drav session bearer.",
          12, account_muted_text(), 600);
  account_space(8);
  take_trigger_answers(v);
  // Covers the first load, a retry, and a reload put off by a running load.
  if (!v.trigger_list_requested && !v.trigger_list_job.in_flight()) start_trigger_list(v);
  if (v.trigger_status) {
    account_wrapped(*v.trigger_status, 11.5f, account_primary(), 720);
    account_space(4);
  }
  if (v.trigger_list_error) {
    if (account_warning_with_retry("trigger_retry", *v.trigger_list_error)) {
      v.trigger_list_error.reset();
      // Only clears the way: the check above has already run in this frame, so the load starts
      // with the next one.
      v.trigger_list_requested = false;
    }
    account_space(6);
  }
  account_painted_line("Trigger tokens", ui::proportional_font(13), account_primary());
  account_space(4);
  trigger_token_form(v);
  new_trigger_token_block(v);
  trigger_token_list(v);
  account_space(10);
  account_painted_line("Example", ui::proportional_font(13), account_primary());
  account_space(4);
  // Built once and kept in the view state, so the panel and "Copy example" use the same text.
  if (v.trigger_example.empty()) v.trigger_example = relay::trigger_example_request(relay::relay_base_url());
  trigger_code_panel(v.trigger_example);
  account_space(4);
  if (trigger_link("Copy example")) {
    ImGui::SetClipboardText(v.trigger_example.c_str());
    push_toast_text("Trigger example copied");
  }
}

}  // namespace drav::app
