/*
 * Draws the account menu and answers the action picked in it, which the caller has to carry out.
 * show_account_menu handles closing and opens the window; inside it the header is painted from the
 * view, and the rows come from a list that account_menu_items builds without drawing anything.
 * That list is kept between frames and rebuilt when its inputs change. Rows are laid out by hand:
 * a rectangle is taken at the cursor, an ImGui item of the same size moves the cursor on, and the
 * paint goes into the rectangle.
 */
#include "app/account/account_menu.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "app/account/avatar.h"
#include "app/account/sign_in_form.h"
#include "app/chrome/panel_parts.h"
#include "app/dialogs/dialog_frame.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/widgets.h"
#include "settings/settings_store.h"

namespace drav::app {
namespace {

using ui::Rgba;
using ui::rgb;

ImVec2 iv(ui::Vec2 v) { return {v.x, v.y}; }

Rgba header_strong() { return ui::themed(rgb(0x33, 0x35, 0x3b), rgb(0xcc, 0xcc, 0xcc)); }
Rgba header_weak() { return ui::themed(rgb(0x62, 0x64, 0x6a), rgb(0x7a, 0x7a, 0x7a)); }
Rgba row_text() { return ui::strong_text_color(); }

// Does not move the cursor; the caller must submit an item of this size, or the next row lands on
// top. The width is at least 1 because ImGui asserts on an InvisibleButton of zero width.
ui::Rect next_row(float height) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  return ui::Rect{{at.x, at.y}, {at.x + width, at.y + height}};
}

void menu_separator() {
  const ui::Rect r = next_row(9);
  ImGui::GetWindowDrawList()->AddLine(ImVec2(r.min.x, r.min.y + 4.5f), ImVec2(r.max.x, r.min.y + 4.5f),
                                      ui::border_color().packed());
  ImGui::Dummy(ImVec2(r.width(), r.height()));
}

// Takes the whole first character, not its first byte, so an accented initial stays intact. At
// least one byte is taken even if decoding reports a length of 0.
std::string first_char_upper(std::string_view text) {
  if (text.empty()) return "?";
  const auto c = core::decode_utf8_char(text, 0);
  return core::to_upper(text.substr(0, std::max<std::size_t>(c.length, 1)));
}

Rgba ink_colour(AccountMenuInk ink) {
  switch (ink) {
    case AccountMenuInk::Accent: return ui::accent_color();
    case AccountMenuInk::Success: return ui::success_color();
    case AccountMenuInk::Version: return ui::themed(rgb(108, 110, 116), rgb(105, 105, 105));
    case AccountMenuInk::Primary: break;
  }
  return row_text();
}

std::optional<AccountMenuAction> account_menu_contents(const AccountMenuView& v) {
  std::optional<AccountMenuAction> out;
  ImGui::Dummy(ImVec2(1, 4));
  if (v.email) {
    // The height is 0 because it is known only after the header is drawn; the header uses just the
    // top left corner and the width, and the Dummy below then reserves the real height.
    const ui::Rect row = next_row(0);
    const float h = draw_account_menu_header(row, v.display_name, *v.email);
    ImGui::Dummy(ImVec2(row.width(), h));
    menu_separator();
  }
  // Made again only when what they show changed, so an open menu's frames allocate nothing.
  thread_local struct {
    AccountMenuView view;
    bool beta = false;
    bool made = false;
    std::vector<AccountMenuItem> items;
  } rows;
  const bool beta = settings::settings_snapshot()->beta_updates;
  const auto same = [](const UpdateStatus& a, const UpdateStatus& b) {
    return a.state == b.state && a.version == b.version && a.url == b.url && a.error == b.error;
  };
  // Compares what account_menu_items reads. A field newly used there must be added here too, or an
  // open menu keeps showing old rows. The display name is left out because only the header shows
  // it, straight from the view.
  if (!rows.made || rows.beta != beta || rows.view.email != v.email || rows.view.last_checked != v.last_checked ||
      !same(rows.view.update, v.update)) {
    rows.view = v;
    rows.beta = beta;
    rows.made = true;
    rows.items = account_menu_items(v, beta);
  }
  for (const AccountMenuItem& item : rows.items) {
    switch (item.line) {
      case AccountMenuLine::Divider: menu_separator(); break;
      case AccountMenuLine::Note: account_menu_caption(item.text); break;
      case AccountMenuLine::Row: {
        // The row call stands before the test of out, so later rows are still drawn after a click;
        // the first click of the frame wins.
        if (account_menu_row(item.text, ink_colour(item.ink), item.action.has_value()) && !out) out = item.action;
        // The row just laid out, clickable or not.
        const ui::Rect r = ui::last_item_rect();
        // Tests the rectangle itself, so a row that is not clickable can show its tooltip too, as
        // the failed update check does with its error text.
        if (!item.tooltip.empty() && ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(iv(r.min), iv(r.max)))
          show_pointer_tooltip("account_menu_row_hover" + item.text, item.tooltip);
        break;
      }
    }
  }
  ImGui::Dummy(ImVec2(1, 4));
  return out;
}

}  // namespace

std::string truncate_to_width(std::string_view text, float width, ui::FontId font) {
  if (ui::text_width(text, font) <= width) return std::string(text);
  const std::string_view dots = "\u2026";
  // Binary search over characters, not bytes, so no character is split. With 10 characters of
  // which 6 fit beside the dots, mid goes 5 (fits), 8 (too wide), 6 (fits), 7 (too wide) and lo
  // ends at 6.
  std::size_t lo = 0, hi = core::char_count(text);
  // The longest start that still fits with the dots after it.
  while (lo < hi) {
    // Rounded up so that lo = mid always advances; rounded down, lo = 6 and hi = 7 would give 6
    // again and never end.
    const std::size_t mid = (lo + hi + 1) / 2;
    std::string candidate(core::truncate_chars(text, mid));
    candidate += dots;
    if (ui::text_width(candidate, font) <= width) lo = mid;
    else hi = mid - 1;
  }
  // When not even one character fits, lo is 0 and the result is the dots alone, which may
  // themselves be wider than the width.
  return std::string(core::truncate_chars(text, lo)) + std::string(dots);
}

// Pure arithmetic, no drawing. For a row from x = 0 to 236 the text starts at 45 and has 236 - 45
// - 14 = 177 points. With a name the two lines sit 7.5 above and below the middle of the 40-point
// row; an empty name counts as none, and the email then takes the middle and gives the initial.
AccountHeaderLayout account_header_layout(ui::Rect row, const std::optional<std::string>& name,
                                          std::string_view email) {
  const bool has_name = name && !name->empty();
  AccountHeaderLayout l;
  l.height = has_name ? 40.0f : 34.0f;
  const float cy = row.min.y + l.height * 0.5f;
  l.avatar_centre = {row.min.x + 25.0f, cy};
  l.text_x = row.min.x + 45.0f;
  l.text_width = std::max(row.max.x - l.text_x - 14.0f, 40.0f);
  l.name_cy = has_name ? cy - 7.5f : cy;
  l.email_cy = has_name ? cy + 7.5f : cy;
  l.initial = first_char_upper(has_name ? std::string_view(*name) : email);
  return l;
}

// Only paints; it submits no ImGui item, so the caller must reserve the returned height itself.
float draw_account_menu_header(ui::Rect row, const std::optional<std::string>& name, std::string_view email) {
  const AccountHeaderLayout l = account_header_layout(row, name, email);
  const bool has_name = name && !name->empty();
  auto p = ui::window_painter();
  const ui::Rect disc{{l.avatar_centre.x - 11, l.avatar_centre.y - 11}, {l.avatar_centre.x + 11, l.avatar_centre.y + 11}};
  // The disc with the initial is the fallback for when no photo was drawn.
  if (!draw_account_photo(disc)) {
    p.circle(l.avatar_centre, 11, ui::account_accent_color(), ui::Stroke{});
    p.text(l.avatar_centre, l.initial, ui::bold_font(11), ui::ink_on_fill_color());
  }
  if (has_name) {
    const ui::FontId nf = ui::bold_font(12.5f), ef = ui::proportional_font(11.5f);
    paint_text_left(p, l.text_x, l.name_cy, truncate_to_width(*name, l.text_width, nf), nf, header_strong());
    paint_text_left(p, l.text_x, l.email_cy, truncate_to_width(email, l.text_width, ef), ef, header_weak());
  } else {
    const ui::FontId ef = ui::proportional_font(12.5f);
    paint_text_left(p, l.text_x, l.email_cy, truncate_to_width(email, l.text_width, ef), ef, header_strong());
  }
  return l.height;
}

// The item is submitted before painting because the hover result decides both the fill and the
// text colour.
bool account_menu_row(std::string_view text, Rgba colour, bool clickable) {
  const ui::Rect r = next_row(26);
  const ui::FontId font = ui::proportional_font(12.5f);
  bool clicked = false, hovered = false;
  if (clickable) {
    // The row's text is its ImGui id, so two clickable rows with equal text in one menu would
    // clash. The explicit end is needed since a string_view need not be zero-terminated.
    ImGui::PushID(text.data(), text.data() + text.size());
    clicked = ImGui::InvisibleButton("##account_row", ImVec2(r.width(), r.height()));
    hovered = ImGui::IsItemHovered();
    ImGui::PopID();
  } else {
    ImGui::Dummy(ImVec2(r.width(), r.height()));
  }
  auto p = ui::window_painter();
  if (hovered) {
    ImGui::GetWindowDrawList()->AddRectFilled(iv(r.min), iv(r.max), ui::account_accent_color().packed());
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  paint_text_left(p, r.min.x + 14.0f, r.center().y, text, font, hovered ? ui::ink_on_fill_color() : colour);
  return clicked;
}

// Builds the list from the view and the channel alone. The update state decides the rows near the
// top; the email decides between the sign-in row at the start and the log-out row at the end.
std::vector<AccountMenuItem> account_menu_items(const AccountMenuView& v, bool beta) {
  using C = AccountMenuChoice;
  using I = AccountMenuInk;
  std::vector<AccountMenuItem> items;
  // A row without a choice gets no action, and that is what makes it not clickable when drawn. A
  // url given without a choice is dropped.
  auto row = [&](std::string text, I ink, std::optional<C> choice, std::string tooltip = {}, std::string url = {}) {
    std::optional<AccountMenuAction> action;
    if (choice) action = AccountMenuAction{*choice, std::move(url)};
    items.push_back({AccountMenuLine::Row, std::move(text), ink, std::move(action), std::move(tooltip)});
  };
  auto divider = [&] { items.push_back({AccountMenuLine::Divider, {}, I::Primary, std::nullopt, {}}); };
  const std::string channel = beta ? "Beta" : "Stable";
  if (!v.email) row("Sign in / Create account", I::Accent, C::SignIn);
  switch (v.update.state) {
    case UpdateState::Checking:
      row("Checking for updates\u2026", I::Version, std::nullopt);
      // The blank row gives this state two rows of 26 points, as many as the failed state, so the
      // rows below do not jump when a check fails.
      row("", I::Version, std::nullopt);
      break;
    case UpdateState::UpToDate:
      row("Drav is up to date", I::Version, std::nullopt);
      row("Check for updates", I::Primary, C::CheckForUpdates);
      // The version note needs the time of a finished check, so it is left out while last_checked
      // is empty.
      if (v.last_checked)
        items.push_back({AccountMenuLine::Note,
                         std::string("v") + DRAV_VERSION + " \u00b7 " + channel + " \u00b7 checked " + *v.last_checked,
                         I::Version, std::nullopt, {}});
      break;
    case UpdateState::Offer:
      // Version 2.1 on the stable channel gives the tooltip "2.1 is ready to install (Stable
      // channel)".
      row("Update and relaunch Drav", I::Success, C::InstallUpdate,
          v.update.version + " is ready to install (" + channel + " channel)");
      break;
    case UpdateState::Failed:
      row("Couldn't check for updates", I::Accent, std::nullopt, v.update.error);
      row("Check again", I::Primary, C::CheckForUpdates);
      break;
    case UpdateState::None: row("Check for updates", I::Primary, C::CheckForUpdates); break;
  }
  row("What's new", I::Primary, C::WhatsNew);
  row("Settings", I::Primary, C::Settings);
  row("Keyboard shortcuts", I::Primary, C::KeyboardShortcuts);
  divider();
  row("Documentation", I::Primary, C::OpenLink, {}, std::string(website_url()));
  row("Feedback", I::Primary, C::OpenLink, {}, std::string(website_url()) + "/contact");
  row("View app data", I::Primary, C::ConfigFolder);
  divider();
  row("Provider keys (BYOK)", I::Primary, C::AiSettings,
      "Use the agent on your own OpenAI / Anthropic / Groq key \u2014\nno Drav credits, no Drav markup.");
  row("Billing and Usage", I::Primary, C::Usage);
  if (v.email) row("Log out", I::Primary, C::SignOut);
  return items;
}

void show_pointer_tooltip(std::string_view id, std::string_view text) {
  const ImVec2 m = ImGui::GetIO().MousePos;
  // ImGui reports an invalid position while it has no mouse, and there is then nothing to place
  // the tooltip beside.
  if (!ImGui::IsMousePosValid(&m)) return;
  ImGui::PushID(id.data(), id.data() + id.size());
  // Beside the pointer, 12 to its right, or to its left where the right has no room; a long text
  // (an update error) wraps so that the tooltip stays inside the window.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const ImGuiStyle& style = ImGui::GetStyle();
  constexpr float kMargin = 8.0f;
  // The widest a text line may be: 420 points, less in a narrow window so that padding and both
  // margins still fit, but never under 40.
  const float most_text = std::max(40.0f, std::min(420.0f, display.x - 2 * kMargin - 2 * style.WindowPadding.x));
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, most_text);
  const float width = size.x + 2 * style.WindowPadding.x;
  const float height = size.y + 2 * style.WindowPadding.y;
  float x = m.x + 12;
  // In a window 1000 wide with the pointer at 950, a tooltip 200 wide would reach 1162, past 992,
  // so it goes to 950 - 12 - 200 = 738.
  if (x + width > display.x - kMargin) x = m.x - 12 - width;
  // The inner max keeps the upper bound from falling below kMargin, which std::clamp does not
  // allow. A tooltip too large for the window then starts at the margin and runs over the far
  // edge.
  x = std::clamp(x, kMargin, std::max(kMargin, display.x - kMargin - width));
  const float y = std::clamp(m.y - height / 2, kMargin, std::max(kMargin, display.y - kMargin - height));
  ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always);
  ImGui::BeginTooltip();
  // Wraps at the width used for measuring, or the real size would differ from the one the position
  // was worked out from. The wrap position is local to the window, hence the cursor's x is added.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + most_text);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
  ImGui::PopID();
}

void account_menu_caption(std::string_view text) {
  const ui::Rect r = next_row(16);
  ImGui::Dummy(ImVec2(r.width(), r.height()));
  auto p = ui::window_painter();
  paint_text_left(p, r.min.x + 14.0f, r.center().y, text, ui::proportional_font(11.5f), ui::muted_text_color());
}

// The state is passed by value, but its open member is a reference, so setting it here closes the
// menu for the caller. Escape and an outside click return before the window is drawn, so no row
// can report a choice in that frame.
std::optional<AccountMenuAction> show_account_menu(AccountMenuState state, bool escape, const AccountMenuView& view) {
  if (!state.open) return std::nullopt;
  if (escape) {
    state.open = false;
    return std::nullopt;
  }
  const bool outside = popup_click_catcher("##account_menu_catcher");
  if (outside) {
    state.open = false;
    return std::nullopt;
  }

  // Equal least and greatest widths fix the width, while the height follows the rows. The
  // constraint applies to the next window begun, so no other window may come between this and
  // show_styled_window.
  ImGui::SetNextWindowSizeConstraints(ImVec2(kAccountMenuWidth, 0), ImVec2(kAccountMenuWidth, FLT_MAX));
  std::optional<AccountMenuAction> action;
  const DialogArea area{"##account_menu", DialogLayer::Foreground, {state.anchor.x, state.anchor.y}, {}};
  show_styled_window(area, dialog_frame_style(DialogKind::AccountMenu), [&] {
    // Rows must touch: with ImGui's usual item spacing there would be gaps between them that
    // belong to no row, and the menu would be taller than its rows add up to.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    action = account_menu_contents(view);
    ImGui::PopStyleVar();
  });
  // The update check leaves the menu open so that its changing state can be seen in the rows. For
  // the other choices this frame is still drawn, and the menu is gone from the next one.
  if (action && action->choice != AccountMenuChoice::CheckForUpdates) state.open = false;
  return action;
}

}  // namespace drav::app
