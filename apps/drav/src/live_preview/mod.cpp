/*
 * Runs a headless browser page on its own thread and ties it to a handle on the interface side
 * through two unbounded channels, commands one way and events the other. spawn_live_preview_thread
 * makes both channels and starts run_live_preview, which launches the browser, connects, prepares
 * one page and hands over to a Session until that ends. The session empties the command queue
 * before each idle pass, and the idle pass does the slower work: resizes, screenshots, browser
 * messages and pictures. The handle's side calls poll_live_preview to collect what has come.
 * Closing goes through a Close command or the loss of the command channel; the handle does not
 * join the thread.
 */
#include "live_preview/mod.h"

#include <cmath>
#include <cstring>

#include "drav/core/json/value.h"
#include "drav/core/thread.h"

namespace drav::live_preview {

using Clock = std::chrono::steady_clock;

// ---- the handle ----

LivePreview::LivePreview(core::Sender<PreviewCommand> commands, core::Receiver<PreviewEvent> events, std::string u,
                         PreviewSize s)
    : url(std::move(u)), size(s), commands_(std::move(commands)), events_(std::move(events)) {}

// send tests commands_ first, so a handle that holds no sender does nothing here.
LivePreview::~LivePreview() { send(command::Close{}); }

// Close must go out before commands_ is replaced, because afterwards this handle can no longer
// reach the old session. The self-assignment test keeps a handle from closing its own session.
LivePreview& LivePreview::operator=(LivePreview&& o) noexcept {
  if (this != &o) {
    send(command::Close{});
    url = std::move(o.url);
    size = o.size;
    ended = o.ended;
    commands_ = std::move(o.commands_);
    events_ = std::move(o.events_);
  }
  return *this;
}

void LivePreview::send(PreviewCommand c) {
  if (commands_) (void)commands_.try_send(std::move(c));
}

// The comparison is with the address stored in the handle. poll_live_preview leaves that address
// alone when a Navigated event arrives, so it does not follow links clicked in the page.
void LivePreview::navigate(const std::string& u) {
  if (u == url) return;
  url = u;
  send(command::Navigate{u});
}

// An unchanged size sends nothing, so this can be called on every repaint. Bursts of real changes
// are thinned out later, by the quiet time in Session::idle_pass.
void LivePreview::resize(const PreviewSize& s) {
  if (s == size) return;
  size = s;
  send(command::Resize{s});
}

void LivePreview::wake() { send(command::Wake{}); }

// Reads until the channel is empty and does not wait. Each new Frame removes the one collected
// before it while other events keep their order: Frame A, Scroll, Frame B comes back as Scroll,
// Frame B.
std::vector<PreviewEvent> poll_live_preview(LivePreview& p) {
  std::vector<PreviewEvent> out;
  for (;;) {
    auto e = p.events().try_recv();
    if (!e) {
      // The sending side is gone and no final event was seen, so one is made up here. Setting
      // ended keeps later polls, which find the channel disconnected too, from reporting it again.
      if (e.error() == core::TryRecvError::Disconnected && !p.ended) {
        out.emplace_back(event::Stopped{"The live preview stopped: its session ended without saying why."});
        p.ended = true;
      }
      break;
    }
    if (std::holds_alternative<event::Frame>(*e))
      std::erase_if(out, [](const PreviewEvent& x) { return std::holds_alternative<event::Frame>(x); });
    // These two are the session's last words. Marking them here stops the disconnection that
    // follows from being reported as a second, unexplained stop.
    if (std::holds_alternative<event::CouldNotStart>(*e) || std::holds_alternative<event::Stopped>(*e)) p.ended = true;
    out.push_back(std::move(*e));
  }
  return out;
}

// ---- the real connection ----

CdpResult<std::optional<json::Value>> PreviewLink::next_ready() { return next(); }

namespace {

// Owns the DevTools session and passes each call of the loop to the matching cdp function.
class SocketLink final : public PreviewLink {
 public:
  explicit SocketLink(CdpSession s) : s_(std::move(s)) {}
  CdpResult<json::Value> await(std::string_view method, const json::Value& params,
                               const std::optional<std::string>& page) override {
    return cdp_reply_result(s_, method, params, page);
  }
  CdpResult<void> send(std::string_view method, const json::Value& params,
                       const std::optional<std::string>& page) override {
    // Only a failure to send counts here. The reply is not waited for, so the loop can go on at
    // once.
    auto r = cdp_call(s_, method, params, page);
    if (!r) return std::unexpected(r.error());
    return {};
  }
  CdpResult<std::optional<json::Value>> next() override { return cdp_next_message(s_); }
  CdpResult<std::optional<json::Value>> next_ready() override { return cdp_next_message(s_, false); }
  void close() override { cdp_close(s_); }

 private:
  CdpSession s_;
};

// Fills in only the functions that are unset, so a caller can replace one of them and keep the
// real others.
LiveDeps with_defaults(LiveDeps d) {
  if (!d.now) d.now = [] { return Clock::now(); };
  if (!d.launch) {
    // The wait limits are copied into the lambda, because d itself is moved away on return.
    d.launch = [wait = d.port_wait](const PreviewSize& size) { return launch_preview_browser(size, wait); };
  }
  if (!d.connect) {
    d.connect = [](BrowserProcess& browser) -> CdpResult<std::unique_ptr<PreviewLink>> {
      if (browser.devtools) {
        // The link takes over the session. Resetting the optional leaves the browser without a
        // moved-from session that still looks present.
        CdpSession ready = std::move(*browser.devtools);
        browser.devtools.reset();
        return std::unique_ptr<PreviewLink>(std::make_unique<SocketLink>(std::move(ready)));
      }
      auto s = cdp_connect(browser.ws_url);
      if (!s) return std::unexpected(s.error());
      return std::unique_ptr<PreviewLink>(std::make_unique<SocketLink>(std::move(*s)));
    };
  }
  return d;
}

// The loop's state for one running page.
class Session {
 public:
  // Apart from the page id and the size, everything is held by reference, so the link, channels,
  // repaint function and deps must outlive the session. run_live_preview keeps them all alive
  // around run().
  Session(PreviewLink& link, std::string page, PreviewSize size, core::Receiver<PreviewCommand>& commands,
          core::Sender<PreviewEvent>& events, const RepaintRequest& repaint, const LiveDeps& deps)
      : link_(link), page_(std::move(page)), current_size_(size), commands_(commands), events_(events),
        repaint_(repaint), deps_(deps) {}

  // Nothing when told to close or left by the interface, else the error that ended it.
  std::optional<std::string> run() {
    const auto start = deps_.now();
    // set_up_page has already started the screencast, so the flag starts as true without another
    // command.
    screencasting_ = true;
    last_wake_ = start;
    // A first screenshot is due 700 ms from now, in case the stream brings no picture before then.
    shot_at_ = start + kShotDelay;
    for (;;) {
      // Every waiting command is handled before the next idle pass, so a Close is not held up by a
      // screenshot for each command queued before it.
      auto c = commands_.try_recv();
      if (c) {
        if (auto stop = on_command(*c)) return *stop;
        if (closing_) return std::nullopt;
        continue;
      }
      // The handle's sender is gone without a Close. That ends the session in the same quiet way,
      // with no error text.
      if (c.error() == core::TryRecvError::Disconnected) {
        (void)link_.send("Browser.close", json::Value::object(), std::nullopt);
        return std::nullopt;
      }
      if (auto stop = idle_pass()) return *stop;
    }
  }

 private:
  void emit(PreviewEvent e) {
    (void)events_.send(std::move(e));  // an interface gone shows at the next command read
    if (repaint_) repaint_();
  }

  // The outer optional says whether to stop and the inner one is what run() then returns. An empty
  // outer value means carry on; an error text fills both.
  std::optional<std::optional<std::string>> on_command(PreviewCommand& c) {
    const auto now = deps_.now();
    if (std::holds_alternative<command::Wake>(c)) {
      // Wake is a sign of life that must keep coming: idle_pass stops the screencast once the last
      // one is more than 1500 ms old. The first Wake after that starts it again and plans a fresh
      // screenshot.
      last_wake_ = now;
      if (!screencasting_) {
        if (auto r = start_screencast(); !r) return r.error().message;
        screencasting_ = true;
        shot_at_ = now + kShotDelay;
      }
    } else if (auto* n = std::get_if<command::Navigate>(&c)) {
      json::Value p = json::Value::object();
      p["url"] = n->url;
      // Sent without awaiting the reply, so input and messages keep flowing while the page loads.
      // The load event later moves the planned screenshot back again.
      if (auto r = link_.send("Page.navigate", p, page_); !r) return r.error().message;
      shot_at_ = now + kShotDelay;
    } else if (auto* r = std::get_if<command::Resize>(&c)) {
      // Only noted here. Each new size replaces the last and restarts the 120 ms quiet time: sizes
      // at 0, 50 and 100 ms lead to one change, to the third size, at 220 ms or later.
      pending_resize_ = std::pair{r->size, now};
    } else if (auto* in = std::get_if<command::Input>(&c)) {
      auto cmd = cdp_dispatch_input(in->input);
      if (auto s = link_.send(cmd.method, cmd.params.get(), page_); !s) return s.error().message;
      // Each input sets the screenshot time anew, so counting mouse moves would keep pushing it
      // back for as long as the pointer moves.
      if (!std::holds_alternative<input::MouseMove>(in->input)) shot_at_ = now + kShotDelay;
    } else {
      (void)link_.send("Browser.close", json::Value::object(), std::nullopt);  // the browser is ended anyway
      // An empty return value means carry on, so closing needs this flag, which run() tests right
      // after the command.
      closing_ = true;
    }
    return std::nullopt;
  }

  CdpResult<void> start_screencast() { return link_.send("Page.startScreencast", screencast_params(current_size_), page_); }

  // A failed capture gives nothing and does not end the session; the callers go on without a
  // picture.
  std::optional<PreviewImage> screenshot() {
    auto r = link_.await("Page.captureScreenshot", screenshot_params(), page_);
    if (!r) return std::nullopt;
    return screenshot_from_result(*r);
  }

  // One turn of the loop when no command is waiting; the return value reads as in on_command. The
  // steps share framed, which records that the picture may have changed and the scroll position
  // should be read.
  std::optional<std::optional<std::string>> idle_pass() {
    bool framed = false;
    // 1. a resize that has been quiet long enough
    if (pending_resize_ && deps_.now() - pending_resize_->second >= kResizeQuiet) {
      const PreviewSize size = pending_resize_->first;
      pending_resize_.reset();
      // A drag that ends at the size it began with changes nothing, so the browser is left alone.
      if (!(size == current_size_)) {
        current_size_ = size;
        // Awaited, so that the page has its new size before the screencast is restarted. The
        // restart is needed because the screencast parameters are worked out from the size. While
        // the screencast is stopped, the next Wake picks up current_size_ instead.
        if (auto r = link_.await("Emulation.setDeviceMetricsOverride", device_metrics_params(size), page_); !r)
          return r.error().message;
        if (screencasting_) {
          if (auto r = link_.send("Page.stopScreencast", json::Value::object(), page_); !r) return r.error().message;
          if (auto r = start_screencast(); !r) return r.error().message;
          shot_at_ = deps_.now() + kShotDelay;
        }
      }
    }
    // 2. screencast upkeep
    if (screencasting_) {
      const auto now = deps_.now();
      if (now - last_wake_ <= kIdleStop) {
        // The fallback for changes that bring no streamed frame. A streamed picture shown in step
        // 4 clears the time, so this runs only when none came first.
        if (shot_at_ && now >= *shot_at_) {
          if (auto img = screenshot()) {
            emit(event::Frame{std::move(*img)});
            framed = true;
          }
          // Cleared even if the capture failed, so a failing screenshot is not tried again on
          // every pass.
          shot_at_.reset();
        }
        // Taken 250 ms after the last streamed picture, once movement has settled. The clock is
        // read again because the screenshot above may have taken a while.
        if (settle_at_ && deps_.now() >= *settle_at_) {
          if (auto img = screenshot()) emit(event::Frame{std::move(*img)});
          settle_at_.reset();
        }
      } else {
        if (auto r = link_.send("Page.stopScreencast", json::Value::object(), page_); !r) return r.error().message;
        screencasting_ = false;
      }
    }
    // 3. messages: the first read waits, the rest take what has come, so that a frame is shown
    // as soon as the messages before it are read, not one read's wait later.
    for (int i = 0; i < 8; ++i) {
      // At most eight messages are read per pass, so a busy page cannot keep run() from looking at
      // its commands.
      auto m = i == 0 ? link_.next() : link_.next_ready();
      if (!m) return m.error().message;
      if (!*m) break;
      if (auto stop = on_message(**m)) return *stop;
    }
    // 4. the newest streamed frame
    // A frame the same as the last one streamed shows nothing new: the browser streams one
    // after each screenshot, and taking it for a change would take the settling screenshot
    // again, and so on while the page is shown. The page may still have scrolled over a
    // stretch that looks the same, so the scroll position is read again.
    if (latest_frame_ && *latest_frame_ == last_streamed_) {
      latest_frame_.reset();
      framed = true;
    }
    if (latest_frame_) {
      // Kept as the base64 text, so the next frame can be compared without decoding it.
      last_streamed_ = std::move(*latest_frame_);
      latest_frame_.reset();
      const std::string& data = last_streamed_;
      if (auto bytes = decode_base64_strict(data)) {
        const std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        const auto expected = device_pixels(current_size_.width, current_size_.scale);
        const auto px = frame_pixel_size(b);
        std::optional<PreviewImage> img;
        // A frame under nine tenths of the expected width counts as scaled down. With 1600 pixels
        // expected the limit is 1440: a frame 1400 wide is replaced by a screenshot, one 1500 wide
        // is shown as it came.
        bool streamed = true;
        // A frame scaled down by the browser is replaced by a crisp screenshot.
        if (px && static_cast<double>(px->first) < 0.9 * static_cast<double>(expected)) {
          img = screenshot();
          streamed = false;
        } else {
          img = decode_preview_frame(b);
        }
        if (img) {
          emit(event::Frame{std::move(*img)});
          framed = true;
          shot_at_.reset();
          // A streamed picture plans a settling screenshot, and each further one moves it back. A
          // screenshot is already crisp, so it cancels the plan.
          if (streamed)
            settle_at_ = deps_.now() + kSettleDelay;
          else
            settle_at_.reset();
        }
      }
    }
    // 5. scroll position after a new picture
    if (framed) {
      if (auto r = link_.await("Page.getLayoutMetrics", json::Value::object(), page_)) {
        // Sent only when the metrics differ from the last ones sent, or when none were sent yet.
        if (auto m = layout_from_result(*r); m && (!last_scroll_ || !(*m == *last_scroll_))) {
          last_scroll_ = *m;
          emit(event::Scroll{*m});
        }
      }
    }
    return std::nullopt;
  }

  std::optional<std::optional<std::string>> on_message(json::Value& m) {
    if (!m.is_object()) return std::nullopt;
    auto method_it = m.find("method");
    // Messages without a method name, such as late replies to commands that were sent without
    // waiting, are passed over.
    if (method_it == m.end() || !method_it->is_string()) return std::nullopt;
    const std::string& method = method_it->get_ref<const std::string&>();
    static const json::Value kEmpty = json::Value::object();
    auto params_it = m.find("params");
    const json::Value& params = params_it != m.end() && params_it->is_object() ? *params_it : kEmpty;
    if (method == "Page.screencastFrame") {
      json::Value ack = json::Value::object();
      if (auto sid = params.find("sessionId"); sid != params.end()) ack["sessionId"] = *sid;
      // Every frame is acknowledged, even one that is about to be replaced, because the browser
      // holds back further frames until earlier ones are acknowledged.
      if (auto r = link_.send("Page.screencastFrameAck", ack, page_); !r) return r.error().message;
      // A later frame in the same pass overwrites this one, so only the newest is decoded.
      if (auto d = params.find("data"); d != params.end() && d->is_string()) latest_frame_ = d->get<std::string>();
    } else if (method == "Page.loadEventFired") {
      shot_at_ = deps_.now() + kShotDelay;
    } else if (method == "Page.frameNavigated") {
      auto f = params.find("frame");
      if (f != params.end() && f->is_object()) {
        auto parent = f->find("parentId");
        // A frame with a parent is embedded in the page. Only the top frame's address is reported,
        // so an embedded frame does not change it.
        if (parent == f->end() || parent->is_null()) {
          if (auto u = frame_url(*f)) emit(event::Navigated{*u});
        }
      }
    } else if (method == "Inspector.targetCrashed") {
      // Worded to follow "The live preview stopped: " in run_live_preview, which also adds the
      // full stop.
      return std::optional<std::string>("the page crashed");
    } else if (method == "Inspector.detached" || method == "Target.detachedFromTarget") {
      return std::optional<std::string>("the page closed");
    }
    return std::nullopt;
  }

  PreviewLink& link_;
  std::string page_;
  PreviewSize current_size_;
  core::Receiver<PreviewCommand>& commands_;
  core::Sender<PreviewEvent>& events_;
  const RepaintRequest& repaint_;
  const LiveDeps& deps_;
  std::optional<std::pair<PreviewSize, Clock::time_point>> pending_resize_;
  bool screencasting_ = false;
  bool closing_ = false;
  Clock::time_point last_wake_{};
  // Empty means that no screenshot is planned; the same holds for settle_at_.
  std::optional<Clock::time_point> shot_at_;
  std::optional<Clock::time_point> settle_at_;
  std::optional<std::string> latest_frame_;
  std::string last_streamed_;
  std::optional<ScrollMetrics> last_scroll_;
};

// Creates and attaches the page, then navigates; gives the page's session id.
CdpResult<std::string> set_up_page(PreviewLink& link, const std::string& url, const PreviewSize& size) {
  json::Value p = json::Value::object();
  // The page opens blank so that its size, events and screencast are in place before the real
  // address loads.
  p["url"] = "about:blank";
  auto target = link.await("Target.createTarget", p, std::nullopt);
  if (!target) return std::unexpected(target.error());
  // find is called only on an object; any other reply takes end() and ends in the error below.
  auto tid = target->is_object() ? target->find("targetId") : target->end();
  if (!target->is_object() || tid == target->end() || !tid->is_string())
    return fail("the browser gave no page");
  json::Value a = json::Value::object();
  a["targetId"] = *tid;
  // In flat mode the page's messages share this one connection and are told apart by session id,
  // which is why the later calls pass page.
  a["flatten"] = true;
  auto attached = link.await("Target.attachToTarget", a, std::nullopt);
  if (!attached) return std::unexpected(attached.error());
  auto sid = attached->is_object() ? attached->find("sessionId") : attached->end();
  if (!attached->is_object() || sid == attached->end() || !sid->is_string())
    return fail("the browser gave no session");
  const std::string page = sid->get<std::string>();
  const json::Value none = json::Value::object();
  // Without this the browser sends none of the Page events that Session::on_message relies on.
  if (auto r = link.await("Page.enable", none, page); !r) return std::unexpected(r.error());
  (void)link.await("Inspector.enable", none, page);  // the crash and detach events are a bonus
  if (auto r = link.await("Emulation.setDeviceMetricsOverride", device_metrics_params(size), page); !r)
    return std::unexpected(r.error());
  (void)link.await("Page.bringToFront", none, page);
  json::Value hidden = json::Value::object();
  hidden["hidden"] = true;
  (void)link.await("Emulation.setScrollbarsHidden", hidden, page);
  if (auto r = link.send("Page.startScreencast", screencast_params(size), page); !r) return std::unexpected(r.error());
  json::Value nav = json::Value::object();
  nav["url"] = url;
  if (auto r = link.await("Page.navigate", nav, page); !r) return std::unexpected(r.error());
  return page;
}

}  // namespace

// The channel ends are taken by value and go away when this returns, which is how
// poll_live_preview notices an end that no event announced.
void run_live_preview(const std::string& url, const PreviewSize& size, core::Receiver<PreviewCommand> commands,
                      core::Sender<PreviewEvent> events, const RepaintRequest& repaint, const LiveDeps& given) {
  const LiveDeps deps = with_defaults(given);
  const auto emit = [&](PreviewEvent e) {
    (void)events.send(std::move(e));  // nobody left to tell
    if (repaint) repaint();
  };
  auto browser = deps.launch(size);
  if (!browser) {
    // This text is already a full sentence for the user, so it goes out without the prefix the
    // other errors get.
    if (browser.error().message == kNoPreviewBrowser)
      emit(event::CouldNotStart{browser.error().message});
    else
      emit(event::CouldNotStart{"The live preview couldn't start: " + browser.error().message + "."});
    return;
  }
  std::optional<std::string> failure;
  auto link = deps.connect(*browser);
  if (!link) {
    failure = link.error().message;
  } else {
    auto page = set_up_page(**link, url, size);
    if (!page) {
      failure = page.error().message;
    } else {
      Session s(**link, *page, size, commands, events, repaint, deps);
      failure = s.run();
    }
    (*link)->close();
  }
  // Sent before the browser is ended, so the interface does not wait for that to learn of the
  // stop.
  if (failure) emit(event::Stopped{"The live preview stopped: " + *failure + "."});
  browser->drop();
}

LivePreview spawn_live_preview_thread(RepaintRequest repaint, const std::string& url, const PreviewSize& size,
                                      LiveDeps deps) {
  auto [cmd_tx, cmd_rx] = core::unbounded_channel<PreviewCommand>();
  auto [ev_tx, ev_rx] = core::unbounded_channel<PreviewEvent>();
  // Copied before ev_tx moves into the thread's function. If the thread cannot start, this copy is
  // what still reaches the handle.
  auto failure_tx = ev_tx;
  auto started = core::spawn_named(
      "drav-live-preview", [url, size, cmd_rx = std::move(cmd_rx), ev_tx = std::move(ev_tx),
                            repaint = std::move(repaint), deps = std::move(deps)]() mutable {
        run_live_preview(url, size, std::move(cmd_rx), std::move(ev_tx), repaint, deps);
      });
  if (!started) {
    (void)failure_tx.send(
        event::CouldNotStart{"The live preview couldn't start: no thread for it (" + started.error().message + ")."});
  }
  // A handle comes back even when no thread started; the caller then learns of it from
  // poll_live_preview as CouldNotStart.
  return LivePreview(std::move(cmd_tx), std::move(ev_rx), url, size);
}

}  // namespace drav::live_preview
