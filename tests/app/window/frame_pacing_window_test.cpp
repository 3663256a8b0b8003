// The window's wait and frame loop on a real X server (Xvfb): a worker's wake (new output)
// ends the wait no sooner than the wait's `wakes_from`, input ends it at once, and a
// window flooded with wakes starts its frames a display refresh apart.
#include <gtest/gtest.h>

#include <algorithm>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/window/x11_wait.h"
#include "drav/ui/textures.h"
#include "drav/ui/window_host.h"
#include "support/x_session.h"

namespace drav::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class FramePacing : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = std::make_unique<test::XSession>(false);
    ASSERT_TRUE(x_->ready()) << x_->problem();
    ::setenv("DISPLAY", x_->display().c_str(), 1);
  }
  void TearDown() override { x_.reset(); }
  std::unique_ptr<test::XSession> x_;
};

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

TEST_F(FramePacing, AWakeWaitsForWakesFromAndInputDoesNot) {
  ASSERT_TRUE(glfwInit());
  // A window under the pointer's path: moving the pointer into it is input on the connection.
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  GLFWwindow* window = glfwCreateWindow(200, 200, "pacing", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  glfwSetWindowPos(window, 0, 0);
  x_->xdotool("mousemove 600 600");
  for (int i = 0; i < 20; ++i) {
    glfwPollEvents();
    std::this_thread::sleep_for(10ms);
  }
  bool inside = false;
  enable_window_wake(true);
  struct Case {
    const char* name;
    bool wake;       // a worker's wake before the wait
    bool x_traffic;  // the pointer moved into or out of the window before the wait
    std::chrono::milliseconds wakes_from;
    std::chrono::milliseconds deadline;
    double at_least_ms;  // the wait may not end sooner
    double sooner_than_ms;
  };
  // The upper bounds only tell "at once" from "at the deadline", which is far off.
  const Case cases[] = {
      {"wake held until wakes_from", true, false, 300ms, 20s, 299, 15'000},
      {"wake after wakes_from", true, false, -1ms, 20s, 0, 15'000},
      {"pointer input while a wake is held", true, true, 20s, 30s, 0, 15'000},
      {"pointer input alone", false, true, 20s, 30s, 0, 15'000},
      {"nothing: the deadline", false, false, 0ms, 200ms, 199, 15'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.wake) wake_window();
    if (c.x_traffic) {
      x_->xdotool(inside ? "mousemove 600 600" : "mousemove 50 50");
      inside = !inside;
    }
    const Clock::time_point t0 = Clock::now();
    wait_on_x_display(ui::EventWait{t0 + c.deadline, t0 + c.wakes_from});
    const double took = ms_since(t0);
    EXPECT_GE(took, c.at_least_ms);
    EXPECT_LT(took, c.sooner_than_ms);
    // The wait served every wake so far: a quiet wait now lasts to its deadline...
    const Clock::time_point t1 = Clock::now();
    wait_on_x_display(ui::EventWait{t1 + 100ms, t1});
    EXPECT_GE(ms_since(t1), 99);
    // ...and a new wake ends the next one at once.
    wake_window();
    const Clock::time_point t2 = Clock::now();
    wait_on_x_display(ui::EventWait{t2 + 20s, t2});
    EXPECT_LT(ms_since(t2), 15'000);
  }
  enable_window_wake(false);
  glfwDestroyWindow(window);
  glfwTerminate();
}

TEST_F(FramePacing, AWindowFloodedWithWakesDrawsARefreshApart) {
  std::atomic<bool> flooding{true};
  std::thread flood;
  std::vector<Clock::time_point> began;
  ui::HostOptions options;
  options.title = "pacing";
  options.width = 400;
  options.height = 300;
  options.wait_for_events = wait_on_x_display;
  options.poll_events = poll_x_display;
  options.on_window = [&](void*) {
    enable_window_wake(true);
    // Output faster than any display: a wake every half millisecond.
    flood = std::thread([&] {
      while (flooding.load()) {
        wake_window();
        std::this_thread::sleep_for(500us);
      }
    });
  };
  options.before_new_frame = [&](ui::HostFrame&) { began.push_back(Clock::now()); };
  auto ran = ui::run_window(options, [&](ui::HostFrame& frame) {
    if (began.size() >= 40) frame.close();
  });
  flooding.store(false);
  if (flood.joinable()) flood.join();
  enable_window_wake(false);
  ASSERT_TRUE(ran) << ran.error().message;
  ASSERT_EQ(began.size(), 40u);
  // The first frames settle at once; later ones come from wakes. A refresh is at most 1/60 s
  // (less on a faster display); the slack covers the few steps between the wait's end and the
  // moment noted. A late X event (the server's own, on a loaded machine) runs its few settling
  // frames at once, so the check is on the shorter quarter of the gaps, not on the one
  // shortest: unpaced, three in four gaps would be the flood's half millisecond.
  std::vector<double> gaps;
  for (std::size_t i = 5; i < began.size(); ++i)
    gaps.push_back(std::chrono::duration<double, std::milli>(began[i] - began[i - 1]).count());
  std::sort(gaps.begin(), gaps.end());
  EXPECT_GE(gaps[gaps.size() / 4], 12.0);
}

}  // namespace
}  // namespace drav::app

namespace drav::app {
namespace {

// A frame that would draw what is already on screen is not rendered; one that changes
// anything, or whose picture is read back, is.
TEST_F(FramePacing, AFrameDrawingWhatIsOnScreenIsNotRendered) {
  struct Case {
    const char* name;
    bool changing;  // the text differs in every frame
    bool capture;   // every frame reads its picture back
  };
  const Case cases[] = {{"the same text", false, false}, {"a new text each frame", true, false},
                        {"the same text, read back", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::HostOptions options;
    options.title = "presented";
    options.width = 300;
    options.height = 200;
    options.max_frames = 30;
    auto ran = ui::run_window(options, [&](ui::HostFrame& frame) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(300, 200));
      ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::Text("frame %d", c.changing ? frame.index() : 7);
      ImGui::End();
      if (c.capture) frame.capture([](const ui::Image&) {});
    });
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(ran->frames, 30);
    if (c.changing || c.capture) {
      EXPECT_EQ(ran->presented, 30);
    } else {
      // The first frames still settle the toolkit's layout; then the picture stays.
      EXPECT_GE(ran->presented, 1);
      EXPECT_LE(ran->presented, 5);
    }
  }
}

// A picture whose pixels change in place (a live page's frames) is rendered again each time,
// though the frame's shapes and the texture's name stay the same.
TEST_F(FramePacing, ATextureUpdatedInPlaceIsRenderedAgain) {
  ui::HostOptions options;
  options.title = "presented";
  options.width = 300;
  options.height = 200;
  options.max_frames = 30;
  std::optional<std::uint64_t> texture;
  std::vector<std::uint8_t> pixels(16 * 16 * 4, 255);
  int updated = 0;
  auto ran = ui::run_window(options, [&](ui::HostFrame& frame) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = std::uint8_t(frame.index() * 8);
    if (!texture) texture = ui::make_rgba_texture(16, 16, pixels);
    else updated += ui::update_rgba_texture(*texture, 16, 16, pixels, false);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
    if (texture) ImGui::Image(ImTextureID(*texture), ImVec2(64, 64));
    ImGui::End();
  });
  ASSERT_TRUE(ran) << ran.error().message;
  ASSERT_TRUE(texture.has_value());
  EXPECT_EQ(updated, 29);
  EXPECT_EQ(ran->presented, 30);
}

}  // namespace
}  // namespace drav::app
