#pragma once
// The account menu under the title bar's avatar: its container (closing on Escape, on a click
// outside and after a choice), the rows it is built from, and the rows it shows.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/frame_state.h"
#include "drav/ui/color.h"
#include "drav/ui/font_id.h"
#include "drav/ui/painter.h"

namespace drav::app {

struct App;

enum class AccountMenuChoice : std::uint8_t {
  InstallUpdate,
  RestartToUpdate,
  CheckForUpdates,
  WhatsNew,
  Settings,
  KeyboardShortcuts,
  OpenLink,
  ConfigFolder,
  Usage,
  AiSettings,
  SignIn,
  SignOut,
};

struct AccountMenuAction {
  AccountMenuChoice choice;
  std::string url;  // OpenLink
  bool operator==(const AccountMenuAction&) const = default;
};

struct AccountMenuState {
  bool& open;
  ui::Vec2 anchor;
};

// What the rows show.
struct AccountMenuView {
  std::optional<std::string> email;  // none while signed out
  std::optional<std::string> display_name;
  UpdateStatus update;
  std::optional<std::string> last_checked;  // none when never checked
};

inline constexpr float kAccountMenuWidth = 236.0f;

// One line of the menu below its header, in order.
enum class AccountMenuLine : std::uint8_t { Row, Note, Divider };
enum class AccountMenuInk : std::uint8_t { Primary, Accent, Success, Version };
struct AccountMenuItem {
  AccountMenuLine line = AccountMenuLine::Row;
  std::string text;
  AccountMenuInk ink = AccountMenuInk::Primary;
  std::optional<AccountMenuAction> action;  // clickable rows only
  std::string tooltip;                      // shown while the pointer is over the row
  bool operator==(const AccountMenuItem&) const = default;
};
// The rows for the view; `beta` names the update channel.
std::vector<AccountMenuItem> account_menu_items(const AccountMenuView& view, bool beta);

// Nothing while closed; Escape or a click outside closes it; a choice closes it, except the
// update check, which leaves it open.
std::optional<AccountMenuAction> show_account_menu(AccountMenuState state, bool escape_pressed,
                                                   const AccountMenuView& view);

// Carries out a choice of the menu.
void apply_account_menu_action(App& app, const AccountMenuAction& action);
// The menu's last-checked age; none before the first check finished.
std::optional<std::string> account_menu_last_checked(const App& app, std::chrono::steady_clock::time_point now);

// Where the header puts its pieces in a row of the menu's width.
struct AccountHeaderLayout {
  float height = 0;       // 40 with a name, 34 without
  ui::Vec2 avatar_centre; // radius 11
  float text_x = 0;
  float text_width = 0;
  float name_cy = 0, email_cy = 0;
  std::string initial;    // the disc's letter
};
AccountHeaderLayout account_header_layout(ui::Rect row, const std::optional<std::string>& display_name,
                                          std::string_view email);
// Answers the height it took.
float draw_account_menu_header(ui::Rect row, const std::optional<std::string>& display_name, std::string_view email);
// A 26-point row; only a clickable row reports a click. The text is never shortened.
bool account_menu_row(std::string_view text, ui::Rgba colour, bool clickable);
// A 16-point caption row in the secondary colour.
void account_menu_caption(std::string_view text);

// A plain tooltip just right of the pointer, while the pointer is known.
void show_pointer_tooltip(std::string_view id, std::string_view text);

// The longest start of the text that fits the width, with "…" when it was cut.
std::string truncate_to_width(std::string_view text, float width, ui::FontId font);

}  // namespace drav::app
