/*
 * Draws the signed-in profile page and saves the edited names and time zone through a background
 * job. Typing goes into buffers in the view's profile block, which are filled once from the loaded
 * account record and compared with it to decide whether there is anything to save. A save sends
 * copies of the buffers; its success marks the record as not loaded, and the buffers are filled
 * again once a new record is in. Each frame takes job answers before drawing the cards, so the
 * cards and the save bar show the newest state.
 */
#include "app/settings_view/profile.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "agent/relay_client/account/profile_calls.h"
#include "app/account/identity.h"
#include "app/settings_view/form_widgets.h"
#include "app/settings_view/profile_photo.h"
#include "app/settings_view/widgets.h"
#include "drav/core/unicode.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

namespace A = account_colour;
using namespace std::chrono_literals;

bool differs(const std::string& buffer, const std::string& stored) { return core::trim(buffer) != stored; }

// A read-only value: 10 across and 7 down inside, corners 8, 13-point strong text.
void value_box(std::string_view text, float content_width) {
  // The corner is read before the empty item below moves the cursor on. `content_width` leaves out
  // the padding, hence the 20 points added for both sides.
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ui::FontScope f(ui::proportional_font(13));
  const float h = ImGui::GetTextLineHeight() + 14;
  ImGui::Dummy(ImVec2(content_width + 20, h));
  settings_paint([&](ui::Painter& p) {
    const ui::Rect r{{top.x, top.y}, {top.x + content_width + 20, top.y + h}};
    p.rect(r, 8, A::value_fill(), {1, A::value_border()});
    // A value wider than the box, such as a long address, is cut at the inner padding instead of
    // running over the border.
    p.push_clip({{r.min.x + 10, r.min.y}, {r.max.x - 10, r.max.y}});
    p.text({r.min.x + 10 + ui::text_width(text, ui::proportional_font(13)) * 0.5f, r.center().y}, text,
           ui::proportional_font(13), A::strong());
    p.pop_clip();
  });
}

void identity_card(const SettingsView& view, float width) {
  const ProfileBlock& b = view.profile;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  profile_avatar(account_initials(), 52);
  ImGui::SetCursorScreenPos(ImVec2(top.x + 52 + 14, top.y));
  ImGui::BeginGroup();
  account_gap_v(2);
  // The name comes from the edit buffers, not the record, so this card follows typing before it is
  // saved.
  const std::string name = profile_name_line(b);
  if (name.empty()) account_text("Add your name below", 15, A::weak(), true);
  else account_text(name, 15, A::strong(), true);
  account_gap_v(2);
  account_text(view.account_email.value_or(""), 13, A::weak());
  ImGui::EndGroup();
  // The next content starts below whichever is taller, the 52-point avatar or the text group,
  // whose rectangle is the last item after EndGroup.
  ImGui::SetCursorScreenPos(ImVec2(top.x, std::max(top.y + 52, ImGui::GetItemRectMax().y)));
  // Moving the cursor does not by itself extend the enclosing layout in ImGui; this empty item
  // makes the card count the full width and the height reached.
  ImGui::Dummy(ImVec2(width, 0));
}

void personal_card(ProfileBlock& b, float width) {
  account_text("Personal Information", 14.5f, A::strong(), true);
  account_gap_v(12);
  // Two equal columns share the width with a 14-point gap: 400 points give 193 each. Each column
  // is a group, so its caption and field stay stacked when the cursor returns to the row's top for
  // the second one.
  const float half = (width - 14) / 2;
  const ImVec2 row = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  field_caption("First Name");
  form_text_edit("profile_first", b.first_name, {}, half);
  ImGui::EndGroup();
  ImGui::SetCursorScreenPos(ImVec2(row.x + half + 14, row.y));
  ImGui::BeginGroup();
  field_caption("Last Name");
  form_text_edit("profile_last", b.last_name, {}, half);
  ImGui::EndGroup();
  account_gap_v(12);
  field_caption("Display Name");
  form_text_edit("profile_display", b.display_name, "Shown in place of your name", width);
  account_gap_v(3);
  account_text("Optional \u2014 how you'll appear across Drav.", 10.5f, A::weak());
  account_gap_v(12);
  field_caption("Time Zone");
  form_text_edit("profile_timezone", b.timezone, "e.g. America/Toronto", width);
  account_gap_v(3);
  if (timezone_well_formed(core::trim(b.timezone)))
    account_text("IANA name (Area/City). Leave blank to clear.", 10.5f, A::weak());
  else
    account_text("Use an IANA name like America/Toronto.", 10.5f, A::error());
}

void account_card_body(SettingsView& view, float width) {
  account_text("Account", 14.5f, A::strong(), true);
  account_gap_v(12);
  field_caption("Email Address");
  // 200 points are left for the pill on the same line, but a narrow card still gets a 40-point
  // value.
  value_box(view.account_email.value_or(""), std::max(40.0f, width - 200));
  ImGui::SameLine(0, 8);
  coming_soon_pill("Change Email");
  account_gap_v(6);
  account_text(
      "Your email identifies your account, your saved conversations and your billing, so changing it is not "
      "self-serve yet \u2014 contact support and we'll move it.",
      10.5f, A::weak(), false, width);
  account_gap_v(12);
  field_caption("Language");
  value_box("English", ui::text_width("English", ui::proportional_font(13)));
  ImGui::SameLine(0, 8);
  coming_soon_pill("Other languages");
  account_gap_v(12);
  field_caption("Profile Picture");
  profile_photo_row(view);
}

void profile_save_bar(SettingsView& view) {
  ProfileBlock& b = view.profile;
  const bool saving = b.save_job.in_flight();
  const bool dirty = profile_dirty(b, view.account, view.account_loaded);
  // The click is tested against the same condition that enables the button, so a save starts only
  // with something to save and no save running. `saving` was read before the click, so the label
  // changes on the next frame.
  if (settings_button(saving ? "Saving\u2026" : "Save Changes", dirty && !saving, 130, 32).clicked && dirty && !saving)
    start_profile_save(b);
  const ProfileStatusLine line = profile_status_line(b.status, dirty);
  // Leaving before SameLine keeps an empty status from holding the line open.
  if (line.kind == ProfileStatusLine::None) return;
  ImGui::SameLine(0, 10);
  const ui::Rgba colour = line.kind == ProfileStatusLine::Saved    ? A::accent()
                          : line.kind == ProfileStatusLine::Failed ? A::error()
                                                                   : A::weak();
  account_text(line.text, 11.5f, colour);
}

}  // namespace

bool profile_dirty(const ProfileBlock& b, const std::optional<AccountInfo>& account, bool account_loaded) {
  // Without a record there is nothing to compare with. This also keeps the save button off after a
  // successful save until the record has been read again.
  if (!account_loaded || !account) return false;
  return differs(b.first_name, account->first_name) || differs(b.last_name, account->last_name) ||
         differs(b.display_name, account->display_name) || differs(b.timezone, account->timezone);
}

std::string profile_name_line(const ProfileBlock& b) {
  const std::string_view display = core::trim(b.display_name);
  if (!display.empty()) return std::string(display);
  // The joining space is trimmed away when a part is missing: an empty first name and "Lee" give
  // "Lee", and two empty names give an empty string.
  std::string joined(core::trim(b.first_name));
  joined += ' ';
  joined += core::trim(b.last_name);
  return std::string(core::trim(joined));
}

bool timezone_well_formed(std::string_view tz) {
  // Only the shape is tested, with no look-up of the zone: "America/Toronto" passes, while
  // "Toronto" and "America/New York" do not.
  return tz.empty() || tz == "UTC" || (tz.find('/') != std::string_view::npos && tz.find(' ') == std::string_view::npos);
}

ProfileStatusLine profile_status_line(const std::optional<std::string>& status, bool dirty) {
  if (status) {
    // This must match the text drive_profile_block writes on success; a different status is shown
    // as a failure. A status outranks `dirty`, so the last result stays until the next save resets
    // it.
    if (*status == "Saved") return {ProfileStatusLine::Saved, "\u2713 Saved"};
    return {ProfileStatusLine::Failed, "\u2717 " + *status};
  }
  if (!dirty) return {ProfileStatusLine::Clean, "No unsaved changes"};
  // Unsaved edits with no status give the None kind, and the bar shows only its button.
  return {};
}

void start_profile_save(ProfileBlock& b) {
  b.status.reset();
  // The job owns these copies, so typing during the save cannot change what the worker reads.
  relay::ProfileFields fields{b.first_name, b.last_name, b.display_name, b.timezone};
  using Outcome = Status;
  if (!relay::start_account_job(b.save_job, "profile-save", [fields = std::move(fields)] { return relay::save_profile(fields); },
                                Outcome(fail(std::string(relay::kAccountJobStartFailed)))))
    b.status = std::string(relay::kAccountJobStartFailed);
}

void drive_profile_block(SettingsView& view) {
  ProfileBlock& b = view.profile;
  // `loaded` limits the fill to once per record; without it each frame would overwrite what the
  // user types.
  if (!b.loaded && view.account_loaded && view.account) {
    b.first_name = view.account->first_name;
    b.last_name = view.account->last_name;
    b.display_name = view.account->display_name;
    b.timezone = view.account->timezone;
    b.loaded = true;
  }
  auto polled = relay::poll_account_job(b.save_job);
  if (polled.state == relay::AccountJobState::Pending) {
    // Asks for another frame, so the answer is picked up even when no input arrives.
    ui::request_repaint_after(150ms);
  } else if (polled.state != relay::AccountJobState::Idle) {
    // Two levels are tested: whether an answer arrived at all, and whether that answer is a
    // success.
    if (polled.message && *polled.message) {
      b.status = "Saved";
      // The record is read again; until it is in, the buffers keep what was just saved.
      view.account_loaded = false;
      b.loaded = false;
    } else {
      b.status = polled.message ? polled.message->error().message : std::string("The save ended without an answer.");
    }
  }
}

void profile_page(SettingsView& view) {
  settings_page_header("Profile", "Your name, how it appears across Drav, and the photo this device shows.");
  // Signed out, the page ends here, before jobs are polled or the record is used.
  if (!view.account_email) {
    account_gap_v(6);
    account_text("Sign in (Settings \u2192 Account) to view and edit your profile.", 13, A::weak());
    return;
  }
  drive_profile_block(view);
  poll_photo_job(view);
  poll_photo_removal(view);
  const float width = ImGui::GetContentRegionAvail().x;
  account_card(width, [&](float w) { identity_card(view, w); });
  account_card(width, [&](float w) { personal_card(view.profile, w); });
  account_card(width, [&](float w) { account_card_body(view, w); });
  profile_save_bar(view);
}

}  // namespace drav::app
