#pragma once
// The borderless window's own 35-point title bar and the thin strips along the window edges
// that move and resize it.
#include <array>
#include <span>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/ui/painter.h"

namespace drav::app {

inline constexpr float kTitleBarPoints = 35.0f;
inline constexpr float kEdgeStrip = 4.0f;
inline constexpr float kEdgeCorner = 12.0f;

struct TitleBarFacts {
  bool sidebar_open = false;
  bool tools_open = false;
  std::uint64_t unread = 0;
  bool inbox_open = false;
  bool update_available = false;
  std::uint64_t open_cloud_jobs = 0;
  bool cloud_jobs_open = false;
  std::string initials = "?";
};

enum class TitleBarActionKind : std::uint8_t {
  ToggleSidebar,
  ToggleTools,
  ToggleAgentRuns,
  ToggleCloudJobs,
  OpenSearch,
  OpenNewSessionMenu,
  ToggleInbox,
  ToggleAccountMenu,
  InstallUpdate,
  Minimize,
  ToggleMaximize,
  Close,
};

struct TitleBarAction {
  TitleBarActionKind kind;
  std::optional<ui::Vec2> anchor;
  bool operator==(const TitleBarAction&) const = default;
};

// Where every control of a bar goes; `update_text_width` is the width of "Update Drav" at 11.5.
struct TitleBarLayout {
  float cy = 0;
  ui::Rect left_buttons[4];  // sidebar, tools, grid, jobs
  std::optional<std::string> badge;
  ui::Vec2 badge_centre{};
  ui::Rect close, maximize, minimize;
  ui::Rect avatar, inbox, new_session;
  std::optional<ui::Rect> update_pill;
  std::optional<ui::Rect> search;
  float placeholder_width = 0;  // room for the search placeholder; none shown when ≤ 12
  std::optional<ui::Vec2> avatar_dot;
};
TitleBarLayout layout_title_bar(ui::Rect bar, const TitleBarFacts& facts, float update_text_width);

// "" for none, "1".."9", "9+".
std::string cloud_jobs_badge_text(std::uint64_t jobs);

ui::Vec2 account_menu_anchor(const ui::Rect& avatar);
ui::Vec2 inbox_anchor(const ui::Rect& button);
ui::Vec2 new_session_anchor(const ui::Rect& button);

// Arc steps first..last: angle i / 16 × 250 + 280 degrees. Fills `out` from its start (as many
// steps as fit) and gives the part filled; an empty step range fills nothing.
std::span<ui::Vec2> arc_points(ui::Vec2 centre, float radius, int first, int last, std::span<ui::Vec2> out);

enum class ResizeDirection : std::uint8_t { North, South, West, East, NorthWest, NorthEast, SouthWest, SouthEast };
enum class EdgeStrip : std::uint8_t { n, s, w, e };

// The strips' rectangles over the screen, in the order n, s, w, e.
std::array<std::pair<EdgeStrip, ui::Rect>, 4> edge_strips(ui::Rect screen);
// The direction a press at `pos` on a strip resizes in; 12-point corner zones at each end.
ResizeDirection edge_resize_direction(EdgeStrip strip, ui::Rect strip_rect, ui::Vec2 pos);

// What the bar and edges ask of the window shell.
class WindowShell {
 public:
  virtual ~WindowShell() = default;
  virtual void start_move() = 0;
  virtual void begin_resize(ResizeDirection direction) = 0;
  virtual bool maximized_or_fullscreen() const = 0;
};

// Draws the bar over the top 35 points of the viewport and returns the clicks' actions in
// drawing order (the drag area's double-click first).
std::vector<TitleBarAction> show_title_bar(const TitleBarFacts& facts, WindowShell* shell);

// Invisible strips along the edges of a window in its normal state.
void show_window_edges(WindowShell* shell);

}  // namespace drav::app
