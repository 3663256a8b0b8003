#pragma once
// The Preview tab of the tools panel: the active conversation's local page, live through the
// live preview session, or the last screenshot its browser tool wrote.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drav/core/channel.h"
#include "drav/core/result.h"
#include "drav/ui/painter.h"
#include "live_preview/mod.h"
#include "tools/preview_input.h"
#include "tools/preview_shot.h"

namespace drav::tools {

struct ToolsPanel;
struct PanelAction;

// A picture uploaded for drawing; the texture goes with it.
class PreviewTexture {
 public:
  PreviewTexture() = default;
  ~PreviewTexture();
  PreviewTexture(PreviewTexture&& o) noexcept;
  PreviewTexture& operator=(PreviewTexture&& o) noexcept;

  // Takes the picture into the same texture when there is one; false without a GL context.
  bool update(std::string name, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba,
              bool nearest);
  std::uint64_t id() const { return id_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  bool nearest() const { return nearest_; }
  const std::string& name() const { return name_; }
  // Counts uploads into this texture (the first one included).
  std::uint64_t uploads() const { return uploads_; }

 private:
  std::uint64_t id_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
  bool nearest_ = false;
  std::string name_;
  std::uint64_t uploads_ = 0;
};

// localhost, *.localhost, 127.x.x.x, 0.0.0.0 or ::1 behind an http(s) address the request
// check accepts.
bool is_local_page_url(std::string_view url);

struct PreviewTabState {
  std::optional<std::string> preview_url;
  std::optional<std::filesystem::path> screenshot_path;
  std::uint8_t screenshot_flag = 0;
  std::optional<PreviewTexture> screenshot;
  std::optional<core::Receiver<ScreenshotAnswer>> screenshot_loader;
  bool screenshot_loading = false;
  // The loaded picture waits here for a frame with a GL context.
  std::optional<ScreenshotImage> screenshot_pixels;
  std::optional<live_preview::LivePreview> live;
  std::optional<PreviewTexture> live_frame;
  std::optional<std::string> page_url;
  std::optional<std::string> live_error;
  std::optional<PreviewScroll> scroll;
  PreviewInputMemory input;
  // How sessions are made; tests give their own browser.
  live_preview::LiveDeps live_deps;
  // The last frame's picture rectangle and size, for the window's routing and for tests.
  std::optional<ui::Rect> picture_rect;
  std::optional<live_preview::PreviewSize> last_size;
};

bool preview_live_mode(const PreviewTabState& s);

// The window hands the tab the active conversation's page and last screenshot every frame; only
// a change is copied.
void set_preview_target(PreviewTabState& s, const std::optional<std::string>& page,
                        const std::optional<std::pair<std::filesystem::path, std::uint8_t>>& screenshot);

// The buttons sit on the address row when it is at least 430 wide.
inline constexpr float kAddressRowForButtons = 430.0f;
bool preview_buttons_on_address_row(float row_width);

struct PreviewPlaceholder {
  std::string_view title;
  std::string_view line;  // empty: none
};
PreviewPlaceholder screenshot_placeholder(const PreviewTabState& s);

// What the window gives the tab to act with.
struct PreviewTabEnv {
  std::function<Status(std::string_view)> open_external;
  std::function<void(std::string)> set_clipboard;
  std::function<void(std::string)> toast;
  live_preview::RepaintRequest repaint;
};

// Draws the tab into `body` (below the tab strip) and runs the live session.
void draw_preview_tab(PreviewTabState& s, ui::Rect body, const PreviewTabEnv& env);
// The panel's tab: the window's opener, clipboard, toasts and wake-up; it asks for nothing.
std::optional<PanelAction> show_preview_tab(ToolsPanel& panel, ui::Rect body);
// The window hands in its opener once at start (the tab cannot include the window's files).
void set_preview_opener(std::function<Status(std::string_view)> open);

}  // namespace drav::tools
