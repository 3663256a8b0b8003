// The Preview tab's state and its frame in the headless harness, with sessions whose channels
// the test holds.
#include "tools/preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/counted_new.h"
#include "support/image_fixtures.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::tools {
namespace {

namespace fs = std::filesystem;
namespace lp = live_preview;
using namespace std::chrono_literals;

TEST(PreviewTab, ModeTable) {
  struct Row {
    std::optional<std::string> url;
    std::optional<std::string> error;
    bool live;
  };
  // Live mode needs an address and no recorded failure. An error alone, without an address, does
  // not count as live either.
  const Row rows[] = {{std::nullopt, std::nullopt, false},
                      {"http://localhost:3000/", std::nullopt, true},
                      {"http://localhost:3000/", "The live preview stopped: the page crashed.", false},
                      {std::nullopt, "x", false}};
  for (const auto& r : rows) {
    PreviewTabState s;
    s.preview_url = r.url;
    s.live_error = r.error;
    EXPECT_EQ(preview_live_mode(s), r.live) << r.url.value_or("-") << " " << r.error.value_or("-");
  }
  // The row changes at a width of exactly 430, which already has room for the buttons.
  EXPECT_FALSE(preview_buttons_on_address_row(429));
  EXPECT_TRUE(preview_buttons_on_address_row(430));
}

TEST(PreviewTab, PlaceholderTable) {
  // One state is built up step by step without being reset, so each check also proves precedence:
  // loading wins over a path that failed to load, and a path wins over a bare address.
  PreviewTabState s;
  EXPECT_EQ(screenshot_placeholder(s).title, "Nothing to show yet");
  s.preview_url = "http://localhost/";
  EXPECT_EQ(screenshot_placeholder(s).title, "No screenshot yet");
  EXPECT_EQ(screenshot_placeholder(s).line, "browser_screenshot writes one here.");
  s.screenshot_path = "/tmp/x.png";
  EXPECT_EQ(screenshot_placeholder(s).title, "Could not load the screenshot");
  EXPECT_EQ(screenshot_placeholder(s).line, "The file is there; it did not decode as a PNG.");
  s.screenshot_loading = true;
  EXPECT_EQ(screenshot_placeholder(s).title, "Loading screenshot…");
  EXPECT_TRUE(screenshot_placeholder(s).line.empty());
}

TEST(PreviewTab, ScreenshotBytesAndLoader) {
  // The byte count must be exactly width * height * 4, here 3 * 2 * 4 = 24. One byte fewer or more
  // is refused.
  EXPECT_TRUE(screenshot_bytes_fit(3, 2, 24));
  EXPECT_FALSE(screenshot_bytes_fit(3, 2, 23));
  EXPECT_FALSE(screenshot_bytes_fit(3, 2, 25));
  // The product matches the zero bytes given, but an empty picture is refused all the same.
  EXPECT_FALSE(screenshot_bytes_fit(0, 2, 0));
  EXPECT_FALSE(screenshot_bytes_fit(1ull << 32, 1ull << 32, 0));
  EXPECT_FALSE(screenshot_bytes_fit(1ull << 62, 2, 0));

  test::TempHome home;
  const auto png = home.root() / "shot.png";
  test::write_solid_png(png, 7, 5, 1, 2, 3);
  auto a = load_screenshot_file(png);
  ASSERT_TRUE(std::holds_alternative<ScreenshotImage>(a));
  EXPECT_EQ(std::get<ScreenshotImage>(a).width, 7u);
  EXPECT_EQ(std::get<ScreenshotImage>(a).rgba.size(), 7u * 5u * 4u);
  // 9000 x 8000 is 72 megapixels: refused from the header alone.
  const auto big = home.root() / "big.png";
  test::write_png_header_only(big, 9000, 8000);
  // The loader answers with either a picture or a message. The file has no pixel data, so getting
  // this message and not a decoding error shows that the size is checked before any decoding.
  EXPECT_EQ(std::get<std::string>(load_screenshot_file(big)), "the picture is too large");
  std::ofstream(home.root() / "junk.png") << "not a png";
  EXPECT_TRUE(std::holds_alternative<std::string>(load_screenshot_file(home.root() / "junk.png")));

  // Through the target: the loader runs and answers on the channel.
  PreviewTabState s;
  set_preview_target(s, std::nullopt, std::pair{png, std::uint8_t(1)});
  EXPECT_TRUE(s.screenshot_loading);
  ASSERT_TRUE(s.screenshot_loader);
  std::optional<ScreenshotAnswer> got;
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!got && std::chrono::steady_clock::now() < until) {
    // The answer arrives later through the channel, so the test polls; the time limit only keeps a
    // lost answer from hanging it.
    if (auto r = s.screenshot_loader->try_recv()) got = std::move(*r);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(std::get<ScreenshotImage>(*got).height, 5u);
  // The same path again starts nothing new.
  s.screenshot_loader.reset();
  s.screenshot_loading = false;
  set_preview_target(s, std::nullopt, std::pair{png, std::uint8_t(1)});
  EXPECT_FALSE(s.screenshot_loader);
}

TEST(PreviewTab, LocalPages) {
  const std::pair<const char*, bool> rows[] = {
      {"http://localhost:3000/", true},  {"https://app.localhost/x", true}, {"http://127.0.0.5:8/", true},
      {"http://0.0.0.0:80/", true},      {"http://[::1]:9/", true},         {"https://example.com/", false},
      {"file:///etc/passwd", false},     {"http://10.0.0.1/", false},       {"chrome-error://chromewebdata/", false},
  };
  for (const auto& [url, local] : rows) EXPECT_EQ(is_local_page_url(url), local) << url;
}

TEST(PreviewTab, TargetChanges) {
  PreviewTabState s;
  set_preview_target(s, std::string("http://localhost:1/"), std::nullopt);
  EXPECT_EQ(s.preview_url, std::optional<std::string>("http://localhost:1/"));
  s.live_error = "The live preview stopped: the page closed.";
  s.page_url = "http://localhost:1/a";
  set_preview_target(s, std::string("http://localhost:1/"), std::nullopt);
  // The target is set on every frame. Clearing the failure for an unchanged address would wipe the
  // message at once and start the session again.
  EXPECT_TRUE(s.live_error);  // the same page keeps its failure
  set_preview_target(s, std::string("http://localhost:2/"), std::nullopt);
  EXPECT_FALSE(s.live_error);
  set_preview_target(s, std::nullopt, std::nullopt);
  EXPECT_FALSE(s.preview_url);
  // The address the page had moved to belongs to the old target, so it goes when the target does.
  EXPECT_FALSE(s.page_url);
}

// The window calls it every frame: the page and screenshot it already has are not copied again.
TEST(PreviewTab, UnchangedTargetAllocatesNothing) {
  // The address and the path are long enough not to fit in a string's own small buffer, so any
  // copy of them would show up as an allocation.
  const std::optional<std::string> page = "http://localhost:5173/a/page/with/a/long/enough/address";
  // No such file: its loader answers with an error, which nothing here waits for.
  const std::optional<std::pair<fs::path, std::uint8_t>> shot =
      std::pair{fs::path("/nonexistent/drav/a-screenshot-file-with-a-long-enough-name.png"), std::uint8_t(0)};
  PreviewTabState s;
  // The first call may allocate, since it stores the values; only the repeated calls are counted.
  set_preview_target(s, page, shot);
  ASSERT_EQ(s.preview_url, page);
  ASSERT_EQ(s.screenshot_path, shot->first);
  EXPECT_EQ(drav::test::allocations_in([&] { set_preview_target(s, page, shot); }), 0);
  EXPECT_EQ(drav::test::allocations_in([&] { set_preview_target(s, page, std::nullopt); }), 0);
}

// A session whose ends the test holds.
struct HeldSession {
  core::Receiver<lp::PreviewCommand> commands;
  core::Sender<lp::PreviewEvent> events;
  // Both members are empty until this runs, so call it before using them. Keeping the event sender
  // here also keeps the channel open, so the session does not look ended before the test says so.
  lp::LivePreview make() {
    auto [tx, rx] = core::unbounded_channel<lp::PreviewCommand>();
    auto [etx, erx] = core::unbounded_channel<lp::PreviewEvent>();
    commands = std::move(rx);
    events = std::move(etx);
    // The starting size of 1 by 1 differs from any picture the tab draws here, so the first frame
    // has a new size to send.
    return lp::LivePreview(std::move(tx), std::move(erx), "http://localhost:3000/", {1, 1, 1.0f});
  }
};

TEST(PreviewTab, TooLittleRoomStartsNoSession) {
  test::UiHarness h;
  PreviewTabState s;
  int launches = 0;
  // Stands in for starting a browser: it counts the call and fails, so the test can check both the
  // number of attempts and the message.
  s.live_deps.launch = [&](const lp::PreviewSize&) -> lp::CdpResult<lp::BrowserProcess> {
    ++launches;
    return fail(std::string("not here"));
  };
  set_preview_target(s, std::string("http://localhost:3000/"), std::nullopt);
  // Header and address take about 110 points; 150 leaves less than 60 for the card.
  h.run(3, [&] { draw_preview_tab(s, {{0, 0}, {400, 150}}, {}); });
  EXPECT_FALSE(s.live);
  // No size is recorded either, so the first frame with enough room still counts as the first one.
  EXPECT_FALSE(s.last_size);
  h.run(1, [&] { draw_preview_tab(s, {{0, 0}, {400, 600}}, {}); });
  ASSERT_TRUE(s.last_size);
  // The failure may come within this very frame or later, so either a session or its error is
  // accepted.
  EXPECT_TRUE(s.live || s.live_error);
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!s.live_error && std::chrono::steady_clock::now() < until) {
    // The result of the launch is picked up while drawing, so waiting without further frames would
    // never show the error.
    h.run(1, [&] { draw_preview_tab(s, {{0, 0}, {400, 600}}, {}); });
    std::this_thread::sleep_for(5ms);
  }
  // Many frames may have been drawn while the launch was under way, and none of them may start a
  // second one.
  EXPECT_EQ(launches, 1);
  EXPECT_EQ(s.live_error, std::optional<std::string>("The live preview couldn't start: not here."));
  EXPECT_FALSE(preview_live_mode(s));
}

TEST(PreviewTab, EventsOfTheSession) {
  test::UiHarness h;
  PreviewTabState s;
  HeldSession held;
  set_preview_target(s, std::string("http://localhost:3000/"), std::nullopt);
  // With a session already in place the tab uses it and has no need to launch a browser.
  s.live.emplace(held.make());
  const auto frame = [&] { h.run(1, [&] { draw_preview_tab(s, {{0, 0}, {500, 600}}, {}); }); };
  frame();
  // The tab sent the picture's size and woke the session.
  bool resized = false, woke = false;
  // The whole queue is read and the findings are gathered, so the order of the two commands does
  // not matter.
  while (auto c = held.commands.try_recv()) {
    resized |= std::holds_alternative<lp::command::Resize>(*c);
    woke |= std::holds_alternative<lp::command::Wake>(*c);
  }
  EXPECT_TRUE(resized);
  EXPECT_TRUE(woke);
  ASSERT_TRUE(s.last_size);
  // The picture is narrower than the tab by 28 and 2 points: 500 - 28 - 2 = 470.
  EXPECT_EQ(s.last_size->width, 500u - 28u - 2u);

  (void)held.events.send(lp::event::Navigated{"http://localhost:3000/next"});
  (void)held.events.send(lp::event::Scroll{{10, 300, 3000}});
  // Queued events take effect only when the tab is next drawn, so each group of events is followed
  // by a frame before its checks.
  frame();
  EXPECT_EQ(s.page_url, std::optional<std::string>("http://localhost:3000/next"));
  ASSERT_TRUE(s.scroll);
  EXPECT_EQ(s.scroll->content_height, 3000.0f);
  // A remote page: the box falls back to the page the conversation gave.
  (void)held.events.send(lp::event::Navigated{"https://example.com/"});
  frame();
  EXPECT_FALSE(s.page_url);
  // A new page for the running session: it is told to navigate.
  set_preview_target(s, std::string("http://localhost:4000/"), std::nullopt);
  frame();
  bool navigated = false;
  // Every command still waiting is read, and if there are several navigations the last one
  // decides.
  while (auto c = held.commands.try_recv())
    if (auto* n = std::get_if<lp::command::Navigate>(&*c)) navigated = n->url == "http://localhost:4000/";
  EXPECT_TRUE(navigated);
  // The end of the session: the message, and screenshot mode.
  (void)held.events.send(lp::event::Stopped{"The live preview stopped: the page closed."});
  frame();
  EXPECT_FALSE(s.live);
  EXPECT_FALSE(s.scroll);
  EXPECT_EQ(s.live_error, std::optional<std::string>("The live preview stopped: the page closed."));
  // The address is still set, so it is the recorded error that ends live mode.
  EXPECT_FALSE(preview_live_mode(s));
}

TEST(PreviewInput, KeyRouting) {
  // The route is shared state that outlives the test, so it is taken by reference here and put
  // back to its defaults at the end; otherwise later tests would inherit its focus and events.
  auto& route = preview_key_route();
  std::vector<pane::InputEvent> events = {pane::InputEvent::press(pane::Key::P, {true, true, false}),
                                          pane::InputEvent::typed("x")};
  route.picture_focused = true;
  route.drawn = false;  // not drawn last frame: the keys stay with the window
  take_preview_keys(events);
  EXPECT_EQ(events.size(), 2u);
  EXPECT_TRUE(route.events.empty());
  // Both flags are set again, so this case does not depend on what the first call did to them.
  route.picture_focused = true;
  route.drawn = true;
  take_preview_keys(events);
  // With the picture focused and drawn, the whole list is taken, Ctrl+Shift+P included, so the
  // window cannot act on the same keys as the page.
  EXPECT_TRUE(events.empty());
  ASSERT_EQ(route.events.size(), 2u);
  EXPECT_EQ(route.events[0].key, pane::Key::P);
  route = {};
}

}  // namespace
}  // namespace drav::tools
