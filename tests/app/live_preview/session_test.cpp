// The session loop on a test clock, with the browser's connection behind a script: the clock moves
// 15 ms with every read that finds nothing, as a real socket read would take.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

#include "drav/core/json/value.h"
#include "live_preview/mod.h"
#include "support/image_fixtures.h"

namespace drav::live_preview {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ms = std::chrono::milliseconds;

// One call as the session made it, with the script's time before the call itself took any. `page`
// is the session id for a call to the page and empty for a call to the browser as a whole.
struct Sent {
  long at_ms;
  std::string method;
  json::Value params;
  std::optional<std::string> page;
};

// The whole state of one test: a clock, the actions due at given times, the messages waiting to be
// read and a record of the calls made. The link and the clock function refer to this one object,
// so it must stay where it is during the run.
struct Script {
  // The tests see times only as differences from t0, so its own value doesn't matter.
  Clock::time_point t0 = Clock::time_point() + 1000h;
  Clock::time_point now = t0;
  // Filled in by run_script(), so a command can be scheduled earlier but not sent before the run.
  core::Sender<PreviewCommand> commands;
  std::vector<std::pair<long, std::function<void(Script&)>>> timeline;  // sorted by time
  std::size_t next_action = 0;
  std::deque<json::Value> incoming;
  std::vector<Sent> sent;
  std::string screenshot_b64;  // the answer to Page.captureScreenshot
  std::function<std::optional<CdpResult<json::Value>>(const std::string&)> answer;  // overrides

  // Without arguments this gives the milliseconds since t0; the overload below schedules an action
  // for such a time.
  long at() const { return std::chrono::duration_cast<ms>(now - t0).count(); }
  void at(long t, std::function<void(Script&)> f) { timeline.emplace_back(t, std::move(f)); }
  void command(long t, PreviewCommand c) {
    // The command is moved out when it is sent, so the action works once. run_due() keeps to that
    // by running each entry a single time.
    at(t, [c = std::move(c)](Script& s) mutable { (void)s.commands.send(std::move(c)); });
  }
  void message(long t, const std::string& json) {
    // The text is parsed when it is scheduled and the result is used unchecked, so it must be
    // valid JSON.
    at(t, [v = *json::parse_value(json)](Script& s) { s.incoming.push_back(v); });
  }
  // Stops at the first action that is not yet due, which is why the timeline must be sorted.
  // Actions may add to `incoming` but not to the timeline, as growing it could move the function
  // that is running.
  void run_due() {
    while (next_action < timeline.size() && timeline[next_action].first <= at()) timeline[next_action++].second(*this);
  }
  // Set-up takes a millisecond for each awaited call and is over well before 50 ms, so tests pass
  // `from` = 50 to see only what came later. The limit itself is included.
  std::vector<Sent> calls(const std::string& method, long from = 0) const {
    std::vector<Sent> out;
    for (const auto& s : sent)
      if (s.method == method && s.at_ms >= from) out.push_back(s);
    return out;
  }
};

// Stands in for the browser's connection and also drives the clock: an awaited call takes 1 ms, an
// empty read 15 ms, and sending or reading a waiting message takes no time.
class ScriptLink final : public PreviewLink {
 public:
  explicit ScriptLink(Script& s) : s_(s) {}
  CdpResult<json::Value> await(std::string_view method, const json::Value& params,
                               const std::optional<std::string>& page) override {
    s_.sent.push_back({s_.at(), std::string(method), params, page});
    s_.now += 1ms;
    // A test's own answer comes first; std::nullopt from it means that the usual answer below
    // applies.
    if (s_.answer)
      if (auto a = s_.answer(std::string(method))) return *a;
    // The answers hold just the fields given here; any other method gets an empty object, which
    // counts as success.
    json::Value r = json::Value::object();
    if (method == "Target.createTarget") r["targetId"] = "T1";
    if (method == "Target.attachToTarget") r["sessionId"] = "S1";
    if (method == "Page.captureScreenshot") r["data"] = s_.screenshot_b64;
    if (method == "Page.getLayoutMetrics") {
      // A 3000 pixel page at its top in a 600 pixel view, which the session should report as
      // ScrollMetrics{0, 600, 3000}.
      r["cssVisualViewport"] = {{"pageY", 0.0}, {"clientHeight", 600.0}};
      r["cssContentSize"] = {{"height", 3000.0}};
    }
    return r;
  }
  CdpResult<void> send(std::string_view method, const json::Value& params,
                       const std::optional<std::string>& page) override {
    // Recorded like an awaited call, but `answer` is not asked, so a test cannot make these calls
    // fail.
    s_.sent.push_back({s_.at(), std::string(method), params, page});
    return {};
  }
  CdpResult<std::optional<json::Value>> next() override {
    // Actions that fell due during an awaited call must run before the queue is looked at, or
    // their messages would be one read late.
    s_.run_due();
    if (!s_.incoming.empty()) {
      json::Value v = std::move(s_.incoming.front());
      s_.incoming.pop_front();
      return std::optional<json::Value>(std::move(v));
    }
    // A loop that doesn't end by itself gets an error after 60 s of script time, so the test fails
    // instead of hanging.
    if (s_.at() > 60'000) return fail(std::string("the script ran out"));
    s_.now += 15ms;
    // Commands that fell due within the 15 ms are in the channel before the loop looks again. An
    // action can still be up to one read late, which is why the tests allow windows such as 700 to
    // 720.
    s_.run_due();
    return std::optional<json::Value>{};
  }
  // Goes into the same record as the calls, so tests can check that closing the link comes last.
  void close() override { s_.sent.push_back({s_.at(), "(close)", {}, {}}); }

 private:
  Script& s_;
};

// Any `kind` other than "png" gives a JPEG, as the streamed frames have. The folder carries the
// process id, so test processes running side by side don't share it.
std::string png_b64(std::uint32_t w, std::uint32_t h, const char* kind = "png") {
  const auto dir = fs::temp_directory_path() / ("drav-session-img-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto file = dir / (std::string("x.") + kind);
  // The string is needed for comparing the text; two `const char*` would compare addresses.
  if (std::string(kind) == "png")
    test::write_solid_png(file, w, h, 200, 10, 10);
  else
    test::write_jpeg(file, w, h);
  auto bytes = test::read_file_bytes(file);
  fs::remove_all(dir);
  return test::openssl_base64(bytes);
}

// The browser's message for one streamed frame of base64 `data`.
std::string frame_message(const std::string& data) {
  // The data can go in as it is, since base64 has no character that JSON would need escaped.
  return R"({"method":"Page.screencastFrame","params":{"sessionId":1,"data":")" + data + R"("}})";
}

// Runs the loop to its end on the calling thread; gives the events it sent.
std::vector<PreviewEvent> run_script(Script& s, PreviewSize size = {400, 300, 2.0f}) {
  auto [tx, rx] = core::unbounded_channel<PreviewCommand>();
  auto [etx, erx] = core::unbounded_channel<PreviewEvent>();
  // The sender moves into the script, so the channel stays open for the whole run and the timeline
  // can use it.
  s.commands = std::move(tx);
  // Tests may schedule in any order. std::sort doesn't keep the order of equal times, so actions
  // whose order matters need different ones, such as 1000 and 1001 in NavigationAndInput.
  std::sort(s.timeline.begin(), s.timeline.end(), [](auto& a, auto& b) { return a.first < b.first; });
  if (s.screenshot_b64.empty()) s.screenshot_b64 = png_b64(8, 6);
  LiveDeps deps;
  deps.now = [&s] { return s.now; };
  deps.launch = [](const PreviewSize&) -> CdpResult<BrowserProcess> {
    // No browser is started: the process is empty, and nothing connects to the address because
    // `connect` below ignores it.
    BrowserProcess b(platform::Child{}, {});
    b.ws_url = "ws://127.0.0.1:1/devtools/browser/x";
    return b;
  };
  deps.connect = [&s](BrowserProcess&) -> CdpResult<std::unique_ptr<PreviewLink>> {
    return std::unique_ptr<PreviewLink>(std::make_unique<ScriptLink>(s));
  };
  // Returns only when the session is over. The event channel is unbounded, so the events can wait
  // there until they are drained below.
  run_live_preview("http://127.0.0.1:8000/", size, std::move(rx), std::move(etx), {}, deps);
  std::vector<PreviewEvent> out;
  while (auto e = erx.try_recv()) out.push_back(std::move(*e));
  return out;
}

// Gives the texts of both kinds of ending. A session ended by Close is expected to give none.
std::vector<std::string> messages(const std::vector<PreviewEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (auto* c = std::get_if<event::CouldNotStart>(&e)) out.push_back(c->message);
    if (auto* c = std::get_if<event::Stopped>(&e)) out.push_back(c->message);
  }
  return out;
}

TEST(LivePreviewSession, SetUpInOrder) {
  Script s;
  s.command(100, command::Close{});
  // The size is chosen to leave fractions: 333 * 1.25 = 416.25 and 201 * 1.25 = 251.25, which the
  // screencast's limits must turn into 416 and 251. The device metrics keep the CSS size and the
  // scale apart.
  auto events = run_script(s, {333, 201, 1.25f});
  std::vector<std::string> methods;
  for (const auto& c : s.sent) methods.push_back(c.method);
  const std::vector<std::string> want = {
      "Target.createTarget", "Target.attachToTarget", "Page.enable", "Inspector.enable",
      "Emulation.setDeviceMetricsOverride", "Page.bringToFront", "Emulation.setScrollbarsHidden",
      "Page.startScreencast", "Page.navigate", "Browser.close", "(close)"};
  EXPECT_EQ(methods, want);
  // T1 and S1 are the ids ScriptLink handed out, so these checks show that each answer is carried
  // into the calls after it.
  EXPECT_EQ(json::write_value_text(s.sent[1].params), R"({"flatten":true,"targetId":"T1"})");
  EXPECT_EQ(s.sent[2].page, std::optional<std::string>("S1"));
  EXPECT_EQ(json::write_value_text(s.sent[4].params),
            R"({"deviceScaleFactor":1.25,"height":201,"mobile":false,"width":333})");
  EXPECT_EQ(json::write_value_text(s.sent[7].params),
            R"({"everyNthFrame":1,"format":"jpeg","maxHeight":251,"maxWidth":416,"quality":90})");
  EXPECT_EQ(json::write_value_text(s.sent[8].params), R"({"url":"http://127.0.0.1:8000/"})");
  // Closing concerns the browser as a whole and so names no page.
  EXPECT_FALSE(s.sent[9].page);
  EXPECT_TRUE(messages(events).empty());
}

TEST(LivePreviewSession, ResizesWaitForQuiet) {
  {
    Script s;
    s.command(1000, command::Resize{{500, 300, 2.0f}});
    s.command(1050, command::Resize{{600, 300, 2.0f}});
    s.command(1100, command::Resize{{700, 350, 2.0f}});
    s.command(3000, command::Close{});
    run_script(s);
    // The quiet time starts again with each resize: the last came at 1100, so the one call is due
    // 120 ms later, at 1220. The sizes 500 and 600 are never sent.
    auto m = s.calls("Emulation.setDeviceMetricsOverride", 50);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_GE(m[0].at_ms, 1220);
    EXPECT_LE(m[0].at_ms, 1240);
    EXPECT_EQ(m[0].params["width"], 700);
    EXPECT_EQ(m[0].params["height"], 350);
    // The screencast starts again at the new size, and a screenshot follows 700 ms later.
    auto casts = s.calls("Page.startScreencast", 50);
    ASSERT_EQ(casts.size(), 1u);
    // 700 CSS pixels at scale 2.
    EXPECT_EQ(casts[0].params["maxWidth"], 1400);
    // One millisecond is what the awaited metrics call takes, so nothing was awaited between the
    // two.
    EXPECT_EQ(s.calls("Page.stopScreencast", 50).front().at_ms, m[0].at_ms + 1);
  }
  {
    // The size goes to 500 and is back at the starting 400 within the quiet time, so there is
    // nothing left to change.
    Script s;
    s.command(1000, command::Resize{{500, 300, 2.0f}});
    s.command(1050, command::Resize{{400, 300, 2.0f}});
    s.command(3000, command::Close{});
    run_script(s);
    EXPECT_TRUE(s.calls("Emulation.setDeviceMetricsOverride", 50).empty());
  }
}

TEST(LivePreviewSession, ScaledDownFrameIsReplacedByAScreenshot) {
  struct Row {
    std::uint32_t frame_width;
    bool screenshot;
  };
  // At 400 CSS pixels and scale 2 a full frame is 800 wide. A frame of 600 is too far below that
  // and is replaced, while 760 is close enough to be shown as it is.
  for (const Row r : {Row{600, true}, Row{760, false}}) {
    Script s;
    s.screenshot_b64 = png_b64(800, 20);
    const std::string frame = png_b64(r.frame_width, 10, "jpg");
    // The outer sessionId names the page's session; the inner one, 7, is the number that the
    // acknowledgement has to return.
    s.message(1000, R"({"method":"Page.screencastFrame","sessionId":"S1","params":{"sessionId":7,"data":")" + frame +
                        R"("}})");
    s.command(1100, command::Close{});
    auto events = run_script(s);
    // The frame is acknowledged in both rows, even when its picture is not used.
    auto acks = s.calls("Page.screencastFrameAck");
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(json::write_value_text(acks[0].params), R"({"sessionId":7})");
    EXPECT_EQ(s.calls("Page.captureScreenshot", 1000).size(), r.screenshot ? 1u : 0u) << r.frame_width;
    std::vector<std::uint32_t> widths;
    for (const auto& e : events)
      if (auto* f = std::get_if<event::Frame>(&e)) widths.push_back(f->image.width);
    // The start-up screenshot at 700 ms, then the frame or its replacement.
    EXPECT_EQ(widths, (std::vector<std::uint32_t>{800, r.screenshot ? 800u : r.frame_width})) << r.frame_width;
  }
}

TEST(LivePreviewSession, FramesScrollAndSettle) {
  Script s;
  s.screenshot_b64 = png_b64(800, 20);
  // Wakes at every 100 ms keep the screencast from being stopped for lack of them.
  for (long t = 0; t <= 1400; t += 100) s.command(t, command::Wake{});
  s.message(1000, frame_message(png_b64(800, 10, "jpg")));
  s.command(1600, command::Close{});
  auto events = run_script(s);
  // 700: start-up screenshot, ~1000: the streamed frame, ~1250: the settling screenshot.
  auto shots = s.calls("Page.captureScreenshot");
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_GE(shots[0].at_ms, 700);
  EXPECT_LE(shots[0].at_ms, 720);
  // The frame at 1000 is the last change, and 250 ms of quiet after it bring the settling shot at
  // about 1250.
  EXPECT_GE(shots[1].at_ms, 1250);
  EXPECT_LE(shots[1].at_ms, 1285);
  // Metrics after the first screenshot and after the streamed frame, not after the settling one;
  // the second reading is the same, so only one Scroll goes out.
  EXPECT_EQ(s.calls("Page.getLayoutMetrics").size(), 2u);
  int scrolls = 0, frames = 0;
  for (const auto& e : events) {
    if (auto* sc = std::get_if<event::Scroll>(&e)) {
      ++scrolls;
      EXPECT_EQ(sc->metrics, (ScrollMetrics{0, 600, 3000}));
    }
    frames += std::holds_alternative<event::Frame>(e);
  }
  EXPECT_EQ(scrolls, 1);
  // Two screenshots and one streamed frame.
  EXPECT_EQ(frames, 3);
}

// The browser streams a frame after each screenshot, the page unchanged: that frame is not a
// change to settle after, so a still page costs the start-up shot and one settling shot.
TEST(LivePreviewSession, AStillPageGoesQuietAfterItsSettlingShot) {
  Script s;
  s.screenshot_b64 = png_b64(800, 20);
  const std::string echo = frame_message(png_b64(800, 10, "jpg"));
  for (long t = 0; t <= 4000; t += 100) s.command(t, command::Wake{});
  // Queues the echo but returns nothing, so ScriptLink still gives its usual screenshot. The echo
  // is read with the next call of next().
  s.answer = [&](const std::string& method) -> std::optional<CdpResult<json::Value>> {
    if (method == "Page.captureScreenshot") s.incoming.push_back(*json::parse_value(echo));
    return std::nullopt;
  };
  s.command(4100, command::Close{});
  auto events = run_script(s);
  auto shots = s.calls("Page.captureScreenshot");
  // 700: the start-up shot, whose echo is the first streamed frame; ~950: the settling shot.
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_GE(shots[1].at_ms, 950);
  EXPECT_LE(shots[1].at_ms, 985);
  int frames = 0;
  for (const auto& e : events) frames += std::holds_alternative<event::Frame>(e);
  // Two shots and two echoes reach the session, but the echo of the settling shot is not passed
  // on.
  EXPECT_EQ(frames, 3);
}

TEST(LivePreviewSession, ScreencastStopsWithoutWakes) {
  Script s;
  for (long t = 0; t <= 500; t += 100) s.command(t, command::Wake{});
  s.command(3000, command::Wake{});
  s.command(4000, command::Close{});
  run_script(s);
  auto stops = s.calls("Page.stopScreencast");
  ASSERT_EQ(stops.size(), 1u);
  // The last wake came at 500, so the stop falls due after 1500 ms without one.
  EXPECT_GT(stops[0].at_ms, 2000);
  EXPECT_LE(stops[0].at_ms, 2020);
  auto starts = s.calls("Page.startScreencast", 50);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_GE(starts[0].at_ms, 3000);
  EXPECT_LE(starts[0].at_ms, 3020);
  auto shots = s.calls("Page.captureScreenshot", 3000);
  ASSERT_EQ(shots.size(), 1u);
  // After a restart the first screenshot takes the same 700 ms as after start-up.
  EXPECT_GE(shots[0].at_ms, starts[0].at_ms + 700);
  EXPECT_LE(shots[0].at_ms, starts[0].at_ms + 720);
}

TEST(LivePreviewSession, NavigationAndInput) {
  Script s;
  // A frame with a parent is only part of the page, so its address must not be reported.
  s.message(200, R"({"method":"Page.frameNavigated","params":{"frame":{"id":"sub","parentId":"main","url":"http://127.0.0.1:8000/ad"}}})");
  // A null parentId has to count as no parent, just like a missing one.
  s.message(210, R"({"method":"Page.frameNavigated","params":{"frame":{"id":"main","parentId":null,"url":"http://127.0.0.1:8000/"}}})");
  // For a page that could not be loaded, the address wanted is unreachableUrl and not that of the
  // browser's error page.
  s.message(220, R"({"method":"Page.frameNavigated","params":{"frame":{"id":"main","url":"chrome-error://chromewebdata/","unreachableUrl":"http://127.0.0.1:9/"}}})");
  s.command(1000, command::Input{input::MouseMove{false, 1, 2}});
  s.command(1001, command::Input{input::Text{"hi"}});
  s.command(1100, command::Navigate{"http://127.0.0.1:8000/b"});
  s.command(1200, command::Close{});
  auto events = run_script(s);
  std::vector<std::string> urls;
  for (const auto& e : events)
    if (auto* n = std::get_if<event::Navigated>(&e)) urls.push_back(n->url);
  // The Navigate at 1100 adds nothing here: an address is reported when the browser says so, and
  // this script sends no such message for it.
  EXPECT_EQ(urls, (std::vector<std::string>{"http://127.0.0.1:8000/", "http://127.0.0.1:9/"}));
  ASSERT_EQ(s.calls("Input.insertText").size(), 1u);
  EXPECT_EQ(s.calls("Input.insertText")[0].page, std::optional<std::string>("S1"));
  EXPECT_EQ(s.calls("Input.dispatchMouseEvent").size(), 1u);
  auto navs = s.calls("Page.navigate", 50);
  ASSERT_EQ(navs.size(), 1u);
  EXPECT_EQ(navs[0].params["url"], "http://127.0.0.1:8000/b");
}

TEST(LivePreviewSession, EndingMessages) {
  const std::pair<const char*, const char*> rows[] = {
      {R"({"method":"Inspector.detached","params":{"reason":"x"}})", "The live preview stopped: the page closed."},
      {R"({"method":"Target.detachedFromTarget","params":{}})", "The live preview stopped: the page closed."},
      {R"({"method":"Inspector.targetCrashed","params":{}})", "The live preview stopped: the page crashed."},
  };
  for (const auto& [msg, want] : rows) {
    Script s;
    // No Close is scheduled, so the message itself must end the loop; otherwise the script would
    // run out and give another text.
    s.message(300, msg);
    auto events = run_script(s);
    EXPECT_EQ(messages(events), std::vector<std::string>{want}) << msg;
    // After the page is gone the session doesn't ask the browser to close, but it still closes the
    // link as its last act.
    EXPECT_TRUE(s.calls("Browser.close").empty());
    EXPECT_EQ(s.sent.back().method, "(close)");
  }
}

TEST(LivePreviewSession, SetUpFailures) {
  const std::pair<const char*, const char*> rows[] = {
      {"Target.createTarget", "The live preview stopped: the browser gave no page."},
      {"Target.attachToTarget", "The live preview stopped: the browser gave no session."},
      {"Page.enable", "The live preview stopped: Page.enable: refused."},
  };
  for (const auto& [method, want] : rows) {
    Script s;
    const std::string failing = method;
    // Covers two ways to fail. Page.enable returns an error, whose text must appear in the
    // message; the other two succeed with an object that lacks the id the session needs.
    s.answer = [failing](const std::string& m) -> std::optional<CdpResult<json::Value>> {
      if (m != failing) return std::nullopt;
      if (m == "Page.enable") return CdpResult<json::Value>(fail(std::string("Page.enable: refused")));
      return CdpResult<json::Value>(json::Value::object());
    };
    auto events = run_script(s);
    EXPECT_EQ(messages(events), std::vector<std::string>{want}) << method;
  }
}

TEST(LivePreviewSession, PollKeepsTheNewestFrame) {
  auto [cmd_tx, cmd_rx] = core::unbounded_channel<PreviewCommand>();
  auto [tx, rx] = core::unbounded_channel<PreviewEvent>();
  LivePreview p(std::move(cmd_tx), std::move(rx), "http://a/", {10, 10, 1.0f});
  (void)tx.send(event::Frame{{1, 1, {0, 0, 0, 0}}});
  (void)tx.send(event::Navigated{"http://b/"});
  (void)tx.send(event::Frame{{2, 1, std::vector<std::uint8_t>(8)}});
  (void)tx.send(event::Scroll{{1, 2, 3}});
  // Four events become three: the older frame is dropped, and the newer one keeps its own place
  // between Navigated and Scroll.
  auto got = poll_live_preview(p);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(std::get<event::Navigated>(got[0]).url, "http://b/");
  EXPECT_EQ(std::get<event::Frame>(got[1]).image.width, 2u);
  EXPECT_TRUE(std::holds_alternative<event::Scroll>(got[2]));
  EXPECT_FALSE(p.ended);
  // An empty channel that is still open is not an ending.
  EXPECT_TRUE(poll_live_preview(p).empty());
  // The thread's end without a word is reported once.
  { auto gone = std::move(tx); }
  auto last = poll_live_preview(p);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(std::get<event::Stopped>(last[0]).message, "The live preview stopped: its session ended without saying why.");
  EXPECT_TRUE(p.ended);
  // `ended` is set by now, so the closed channel is not reported a second time.
  EXPECT_TRUE(poll_live_preview(p).empty());
}

TEST(LivePreviewSession, HandleSendsOnlyChanges) {
  // The receiver is declared outside the block so that it can still be read after the handle is
  // gone.
  auto [cmd_tx, cmd_rx] = core::unbounded_channel<PreviewCommand>();
  auto [tx, rx] = core::unbounded_channel<PreviewEvent>();
  {
    LivePreview p(std::move(cmd_tx), std::move(rx), "http://a/", {10, 10, 1.0f});
    // The address and size given to the constructor count as already sent, so these two calls send
    // nothing.
    p.navigate("http://a/");
    p.resize({10, 10, 1.0f});
    p.navigate("http://b/");
    // A different scale alone is a change of size.
    p.resize({10, 10, 2.0f});
    p.wake();
  }
  // The index in the command variant tells which kind was sent, and its order of alternatives is
  // part of what is checked here.
  std::vector<std::size_t> kinds;
  while (auto c = cmd_rx.try_recv()) kinds.push_back(c->index());
  // Navigate, Resize, Wake, then Close from the dropped handle.
  EXPECT_EQ(kinds, (std::vector<std::size_t>{1, 2, 0, 4}));
}

}  // namespace
}  // namespace drav::live_preview
