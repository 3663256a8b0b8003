#pragma once
// The DevTools client of the live preview: the port file a browser writes, one connection to
// the browser (its pipes, or a WebSocket) owned by one thread, numbered commands and their replies, the page commands the
// preview uses, and the decoding of the pictures it gets back. No header names Beast or the JSON
// library's full type.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drav/core/json/free_value.h"
#include "drav/core/json/value_fwd.h"
#include "drav/core/result.h"
#include "drav/platform/command.h"

namespace drav::live_preview {

// Failures are whole texts that the session wraps for the user.
template <class T>
using CdpResult = Result<T>;

// The preview area in points, and device pixels per point.
struct PreviewSize {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  float scale = 1.0f;
  bool operator==(const PreviewSize&) const = default;
};

struct DevToolsPort {
  std::uint16_t port = 0;
  std::string path;
};
std::optional<DevToolsPort> parse_devtools_active_port(std::string_view text);
// "ws://127.0.0.1:<port><path>".
std::string devtools_ws_url(const DevToolsPort& p);

// The protocol's modifier bits.
inline constexpr std::uint32_t kModAlt = 1;
inline constexpr std::uint32_t kModCtrl = 2;
inline constexpr std::uint32_t kModMeta = 4;
inline constexpr std::uint32_t kModShift = 8;

namespace input {
struct MouseMove {
  bool held = false;
  float x = 0, y = 0;
};
struct MouseButton {
  std::uint8_t button = 0;  // 0 left, 1 right, 2 middle
  bool pressed = false;
  float x = 0, y = 0;
  std::uint32_t click_count = 1;
  std::uint32_t modifiers = 0;
};
struct Wheel {
  float x = 0, y = 0, delta_x = 0, delta_y = 0;
};
struct Key {
  bool down = false;
  std::string key, code;
  std::optional<std::string> text;
  std::uint32_t virtual_key = 0;
  std::uint32_t modifiers = 0;
};
struct Text {
  std::string text;
};
struct ScrollTo {
  float y = 0;
};
}  // namespace input

using PreviewInput =
    std::variant<input::MouseMove, input::MouseButton, input::Wheel, input::Key, input::Text, input::ScrollTo>;

struct PreviewImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, alpha not premultiplied
};

struct ScrollMetrics {
  float scroll_y = 0;
  float viewport_height = 0;
  float content_height = 0;
  bool operator==(const ScrollMetrics&) const = default;
};

// Waits of one session; tests shorten them.
struct CdpTimeouts {
  std::chrono::milliseconds handshake{10'000};
  std::chrono::milliseconds read{15};
  std::chrono::milliseconds reply{15'000};
};

inline constexpr std::size_t kCdpMessageMax = 256u * 1024u * 1024u;
inline constexpr std::size_t kCdpBufferBytes = 128u * 1024u;

class CdpSession {
 public:
  struct Impl;
  explicit CdpSession(std::unique_ptr<Impl> impl);
  ~CdpSession();
  CdpSession(CdpSession&&) noexcept;
  CdpSession& operator=(CdpSession&&) noexcept;

  Impl& impl() { return *impl_; }
  std::uint64_t last_id() const;
  std::size_t pending_count() const;

 private:
  std::unique_ptr<Impl> impl_;
};

CdpResult<CdpSession> cdp_connect(std::string_view url, const CdpTimeouts& timeouts = {});
// The same session over the browser's private DevTools pipes (--remote-debugging-pipe): each
// message a JSON text ended by a NUL byte, written to `to_browser` (the browser's fd 3) and
// read from `from_browser` (its fd 4). No other process or user can reach them.
CdpResult<CdpSession> cdp_over_pipes(platform::UniqueFd to_browser, platform::UniqueFd from_browser,
                                     const CdpTimeouts& timeouts = {});
// Sends one command without waiting; gives its id.
CdpResult<std::uint64_t> cdp_call(CdpSession& s, std::string_view method, const json::Value& params,
                                  const std::optional<std::string>& session_id = std::nullopt);
// Sends and waits for the reply; gives its `result` (null when absent).
CdpResult<json::Value> cdp_reply_result(CdpSession& s, std::string_view method, const json::Value& params,
                                        const std::optional<std::string>& session_id = std::nullopt);
// The oldest queued message, else one read from the socket; nothing when none came in time.
// Without `wait`, only a message that has already arrived counts.
CdpResult<std::optional<json::Value>> cdp_next_message(CdpSession& s, bool wait = true);
// Sends a close frame and waits briefly for the browser's answer.
void cdp_close(CdpSession& s);

// The command's text as sent: sorted keys, `sessionId` only for a page.
std::string cdp_command_text(std::uint64_t id, std::string_view method, const json::Value& params,
                             const std::optional<std::string>& session_id);

// The page commands' parameters and the readings of their results, shared by the session's
// loop, which reaches the browser through an interface.
json::Value device_metrics_params(const PreviewSize& size);
json::Value screencast_params(const PreviewSize& size);
json::Value screenshot_params();
std::optional<PreviewImage> screenshot_from_result(const json::Value& result);
std::optional<ScrollMetrics> layout_from_result(const json::Value& result);

CdpResult<void> cdp_set_device_metrics(CdpSession& s, const std::string& page, const PreviewSize& size);
CdpResult<void> cdp_start_screencast(CdpSession& s, const std::string& page, const PreviewSize& size);
std::optional<PreviewImage> cdp_capture_screenshot(CdpSession& s, const std::string& page);
std::optional<ScrollMetrics> cdp_layout_metrics(CdpSession& s, const std::string& page);

struct CdpCommand {
  std::string method;
  json::FreeValue params;
};
CdpCommand cdp_dispatch_input(const PreviewInput& in);

// The screencast's size for the preview: round(scale × side), halves away from zero.
std::uint32_t device_pixels(std::uint32_t points, float scale);
// The shortest text that reads back to the same 32-bit float, without a trailing ".0".
std::string short_float_text(float v);

// The address a `Page.frameNavigated` frame shows.
std::optional<std::string> frame_url(const json::Value& frame);
std::optional<std::pair<std::uint32_t, std::uint32_t>> frame_pixel_size(std::span<const std::uint8_t> bytes);
std::optional<PreviewImage> decode_preview_frame(std::span<const std::uint8_t> bytes);
// Standard alphabet, padding required; nothing for any other text.
std::optional<std::string> decode_base64_strict(std::string_view text);

}  // namespace drav::live_preview
