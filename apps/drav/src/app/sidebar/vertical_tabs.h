#pragma once
// The vertical tab sidebar: one record per listed session, the filter, the texts and colours a
// row shows, and the sidebar's one outcome per frame. The drawing lives in vertical_tabs_view.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/app.h"
#include "drav/ui/color.h"

struct ImGuiContext;

namespace drav::app {

struct TabRowInfo {
  std::string title;
  std::string folder;  // home shown as "~"
  std::optional<std::string> branch;
  std::optional<std::string> status_text;  // agent panes only
  std::uint64_t tab_index = 0;             // hidden worker tabs count
  std::uint64_t pane_id = 0;
  std::uint64_t pane_count = 0;
  bool last_command_failed = false;
  std::optional<ui::Rgba> tab_colour;
  bool is_focused = false;
  bool is_agent = false;
  std::uint8_t state = 0;         // 0 idle, 1 working, 2 needs the user
  std::uint8_t last_session = 0;  // 2: the untouched only session, 1: the only session, 0: other
  friend bool operator==(const TabRowInfo&, const TabRowInfo&) = default;
};

// What the host knows about one tab when it collects that tab's rows.
struct SessionRowContext {
  const Tab* tab = nullptr;
  std::uint64_t tab_index = 0;
  bool one_row_per_tab = false;  // view_as "tabs"
  bool summarise_tab = false;    // tab_item "summary"
  bool single_pane = false;
  std::uint64_t pane_count = 0;
  std::optional<std::string> tab_title;
  bool is_active_tab = false;
  bool tab_undecorated = false;  // neither a title of its own nor a colour
  bool default_config_takes_input = true;
  const App* app = nullptr;
  std::vector<TabRowInfo>* rows = nullptr;
};

// Appends the rows of the subtree, first child before second.
void collect_session_rows(const PaneTree& node, SessionRowContext& ctx);
// The host's loop: every tab that is not hidden, in window order.
std::vector<TabRowInfo> collect_window_rows(const App& app);

// No default tab config, or one with at least one parameter.
bool default_config_takes_input(const App& app);
// Nothing done in the pane yet: it is exactly as a new pane starts.
bool pane_untouched(const Pane& pane);
// The newest finished command failed (running blocks are skipped).
bool last_command_failed(const Pane& pane);
std::uint8_t pane_row_state(const Pane& pane);
std::optional<std::string> pane_status_text(const Pane& pane);
std::uint8_t last_session_class(const App& app, const Pane& pane, bool tab_undecorated,
                                bool default_config_takes_input);

// The tab colour as a row colour (tab colours are packed with red in the low byte).
ui::Rgba unpack_colour(std::uint32_t packed);

// --- What a row shows -------------------------------------------------------------------

// The filter text lower-cased once per frame; an empty filter passes every row.
bool row_matches_filter(const TabRowInfo& row, std::string_view lowered_filter);
// Indices of the rows to list: matching agent rows first, then the others, each in order.
std::vector<std::size_t> sidebar_row_order(const std::vector<TabRowInfo>& rows,
                                           std::string_view lowered_filter);

// The field `primary_info` (or `compact_subtitle`) names; branch falls back to the folder.
std::string row_field_text(const TabRowInfo& row, PrimaryInfo which);
// Characters the title keeps: 24, 20 while hovered, 4 fewer beside the count badge.
std::size_t title_char_limit(bool hovered, bool badge);
// Characters a detail line keeps: 30, 24 while hovered.
std::size_t detail_char_limit(bool hovered);
// The title line text: one line, then cut with "…".
std::string row_title_line(const TabRowInfo& row, PrimaryInfo primary, bool hovered, bool badge);
bool shows_count_badge(const TabRowInfo& row, const TabSettings& settings);
float count_badge_width(std::uint64_t pane_count);

enum class RowMarker : std::uint8_t { None, NeedsYou, Failed };
RowMarker row_marker(const TabRowInfo& row);

struct DetailLine {
  std::string text;  // uncut
  ui::Rgba colour;
};
// One line for "compact", up to two for "expanded"; colours after the current theme.
std::vector<DetailLine> row_detail_lines(const TabRowInfo& row, const TabSettings& settings);

// Row background: fill and optional outline after focus, hover and tab colour.
struct RowBackground {
  std::optional<ui::Rgba> fill;
  std::optional<ui::Rgba> outline;
};
RowBackground row_background(const TabRowInfo& row, bool hovered);
// Every channel times f, rounded, at most 255.
ui::Rgba scale_colour(ui::Rgba c, float f);

// Colour of the agent star by state (focused idle rows use the primary text colour).
ui::Rgba agent_star_colour(const TabRowInfo& row);
std::optional<ui::Rgba> agent_badge_colour(std::uint8_t state);

const char* close_button_tooltip(std::uint8_t last_session);

struct StatusWord {
  std::string text;
  ui::Rgba colour;
};
// The status word of the row details card.
StatusWord row_details_status(const TabRowInfo& row);

// --- One frame --------------------------------------------------------------------------

struct VerticalTabsState {
  std::optional<std::uint64_t> hovered_pane;
  std::string filter;
  bool options_open = false;
};

namespace vertical_tabs_action {
struct OpenNewSessionMenu {
  float x = 0, y = 0;
  friend bool operator==(const OpenNewSessionMenu&, const OpenNewSessionMenu&) = default;
};
struct SettingsChanged {
  friend bool operator==(const SettingsChanged&, const SettingsChanged&) = default;
};
struct ActivatePane {
  std::uint64_t tab_index = 0, pane_id = 0;
  friend bool operator==(const ActivatePane&, const ActivatePane&) = default;
};
struct ClosePane {
  std::uint64_t pane_id = 0;
  friend bool operator==(const ClosePane&, const ClosePane&) = default;
};
struct StartRename {
  std::uint64_t pane_id = 0;
  friend bool operator==(const StartRename&, const StartRename&) = default;
};
struct OpenPaneMenu {
  std::uint64_t pane_id = 0;
  float x = 0, y = 0;
  friend bool operator==(const OpenPaneMenu&, const OpenPaneMenu&) = default;
};
}  // namespace vertical_tabs_action

using VerticalTabsAction =
    std::variant<std::monostate, vertical_tabs_action::OpenNewSessionMenu, vertical_tabs_action::SettingsChanged,
                 vertical_tabs_action::ActivatePane, vertical_tabs_action::ClosePane,
                 vertical_tabs_action::StartRename, vertical_tabs_action::OpenPaneMenu>;

// The gestures a row saw in one frame, in the order they are checked.
struct RowClicks {
  bool double_click = false;
  bool secondary = false;  // or a long touch
  bool middle = false;
  bool primary = false;
};
// The row's outcome for its gestures; none for a click on the focused row.
VerticalTabsAction row_click_action(const TabRowInfo& row, const RowClicks& clicks, float right, float top);

struct ScreenRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct RenameBox {
  std::optional<std::uint64_t> target;
  bool focus_request = false;
  std::string* text = nullptr;
  bool finished = false;  // output: focus lost or Enter
};

// The filter bar's pieces from the bar's left edge: field start and width, the two buttons.
struct FilterBarLayout {
  float field_x = 0, field_width = 0, options_x = 0, plus_x = 0;
};
FilterBarLayout filter_bar_layout(float available_width, float item_spacing);
// The top of the first row below the bar, from the panel's top.
inline constexpr float kFirstRowOffset = 8.0f + 20.0f + 6.0f;
inline float row_height(Density d) { return d == Density::Expanded ? 68.0f : 52.0f; }

// Draws the sidebar for one frame and returns its one outcome (the later one wins).
VerticalTabsAction draw_vertical_tabs(const ScreenRect& panel, const std::vector<TabRowInfo>& rows,
                                      VerticalTabsState& state, TabSettings& settings, RenameBox& rename);

// The view options popup; true when a setting changed.
bool show_tab_view_options(float x, float y, TabSettings& settings, bool any_split, bool any_branch);
// Where the popup was last shown.
std::optional<ScreenRect> view_options_area_rect();
// A pointer press this frame outside the rectangle.
bool pressed_outside(const ScreenRect& r);
// x of the popup so its 197 points stay on screen.
float view_options_popup_x(float button_left, float screen_left, float screen_right);

void show_tab_row_details(float x, float y, const TabRowInfo& row);

// The pill tooltip under an anchor; its left edge is never closer than 6 to the screen edge.
void show_tooltip_below(const ScreenRect& anchor, std::string_view text);
float tooltip_pill_left(const ScreenRect& anchor, float pill_width);

// The pieces of the popup, usable on their own.
enum class SegmentFace : std::uint8_t { Text, Lines, Grid };
struct Segment {
  int value = 0;
  SegmentFace face = SegmentFace::Text;
  const char* label = "";
};
bool segmented_picker(int& value, const std::vector<Segment>& segments);
bool option_choice(int& value, int choice, const char* label);

}  // namespace drav::app
