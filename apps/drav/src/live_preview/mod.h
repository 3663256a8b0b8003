#pragma once
// The live preview session: a thread "drav-live-preview" that runs a headless browser, attaches
// to one page, streams its pictures and forwards input; and the handle the Preview tab holds.
// The interface thread only sends commands and collects events, never waits.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "drav/core/channel.h"
#include "live_preview/cdp.h"
#include "live_preview/chrome.h"

namespace drav::live_preview {

namespace command {
struct Wake {};
struct Navigate {
  std::string url;
};
struct Resize {
  PreviewSize size;
};
struct Input {
  PreviewInput input;
};
struct Close {};
}  // namespace command
using PreviewCommand = std::variant<command::Wake, command::Navigate, command::Resize, command::Input, command::Close>;

namespace event {
struct Frame {
  PreviewImage image;
};
struct Navigated {
  std::string url;
};
struct Scroll {
  ScrollMetrics metrics;
};
struct CouldNotStart {
  std::string message;
};
struct Stopped {
  std::string message;
};
}  // namespace event
using PreviewEvent =
    std::variant<event::Frame, event::Navigated, event::Scroll, event::CouldNotStart, event::Stopped>;

// Asks the window for a repaint; called from the session thread.
using RepaintRequest = std::function<void()>;

class LivePreview {
 public:
  LivePreview() = default;
  LivePreview(core::Sender<PreviewCommand> commands, core::Receiver<PreviewEvent> events, std::string url,
              PreviewSize size);
  ~LivePreview();
  LivePreview(LivePreview&&) noexcept = default;
  LivePreview& operator=(LivePreview&& o) noexcept;

  void navigate(const std::string& url);
  void resize(const PreviewSize& size);
  void wake();
  // A send to a finished thread is dropped.
  void send(PreviewCommand c);

  core::Receiver<PreviewEvent>& events() { return events_; }
  std::string url;
  PreviewSize size;
  bool ended = false;

 private:
  core::Sender<PreviewCommand> commands_;
  core::Receiver<PreviewEvent> events_;
};

// The browser's DevTools connection as the loop uses it; tests put a script behind it.
class PreviewLink {
 public:
  virtual ~PreviewLink() = default;
  virtual CdpResult<json::Value> await(std::string_view method, const json::Value& params,
                                       const std::optional<std::string>& page) = 0;
  virtual CdpResult<void> send(std::string_view method, const json::Value& params,
                               const std::optional<std::string>& page) = 0;
  virtual CdpResult<std::optional<json::Value>> next() = 0;
  // A message that has already arrived, without waiting for one.
  virtual CdpResult<std::optional<json::Value>> next_ready();
  virtual void close() = 0;
};

// What the session thread is built from; the defaults are the real browser, socket and clock.
struct LiveDeps {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<CdpResult<BrowserProcess>(const PreviewSize&)> launch;
  // The browser's ready DevTools session when it has one, else its address.
  std::function<CdpResult<std::unique_ptr<PreviewLink>>(BrowserProcess& browser)> connect;
  PortWait port_wait;
};

inline constexpr std::chrono::milliseconds kShotDelay{700};
inline constexpr std::chrono::milliseconds kSettleDelay{250};
inline constexpr std::chrono::milliseconds kIdleStop{1500};
inline constexpr std::chrono::milliseconds kResizeQuiet{120};

LivePreview spawn_live_preview_thread(RepaintRequest repaint, const std::string& url, const PreviewSize& size,
                                      LiveDeps deps = {});
// The events since the last poll, in order, with only the newest Frame.
std::vector<PreviewEvent> poll_live_preview(LivePreview& p);

// The thread's body, run on the calling thread (the tests call it directly).
void run_live_preview(const std::string& url, const PreviewSize& size, core::Receiver<PreviewCommand> commands,
                      core::Sender<PreviewEvent> events, const RepaintRequest& repaint, const LiveDeps& deps);

}  // namespace drav::live_preview
