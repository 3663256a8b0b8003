// The borderless window under a real X server: the bar and the edge strips move, maximise and
// resize it through openbox, and by hand when no window manager runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/x_session.h"
#include "support/test_dirs.h"

namespace {

using namespace std::chrono_literals;
using drav::test::poll_until;
using drav::test::WindowGeometry;
using drav::test::XSession;

// Points equal pixels here: Xvfb reports 96 dpi and the zoom starts at 1.
constexpr int kBarMiddle = 17;
// Between the search box's span (ends 237 from the right) and the new-session button (225).
constexpr int kEmptyBarFromRight = 231;
constexpr int kSlack = 8;

class WindowEdges : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "import"})
      if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no " << tool;
  }

  void TearDown() override {
    if (HasFailure()) std::cerr << drav::test::command_output("tail -40 '" + (home() / "drav.log").string() + "'");
    x_.reset();
  }

  // Starts a server (with or without openbox) and drav, and waits until the bar is drawn.
  void start(bool window_manager) {
    x_ = std::make_unique<XSession>(window_manager);
    ASSERT_TRUE(x_->ready()) << x_->problem();
    drav_ = x_->launch({std::string(DRAV_BINARY_DIR) + "/drav"}, home(), home() / "drav.log");
    auto win = x_->wait_for_window("^Drav$");
    ASSERT_TRUE(win) << "no window";
    win_ = *win;
    // The first frame waits for fonts and the software renderer: long on a loaded machine.
    ASSERT_TRUE(poll_until([&] { return x_->pixel(win_, 3, 30) == "#050505"; }, 90s)) << "the bar was never drawn";
    // openbox places the window once; wait until it stays put.
    std::optional<WindowGeometry> last;
    ASSERT_TRUE(poll_until([&] {
      auto g = x_->geometry(win_);
      const bool same = g && last && *g == *last;
      last = g;
      return same;
    }));
  }

  WindowGeometry geo() const {
    auto g = x_->geometry(win_);
    return g.value_or(WindowGeometry{});
  }

  // The bar is drawn out to the window's right end, so the frame has the window's new size.
  bool drawn_full_width() const {
    return poll_until([&] { return x_->pixel(win_, geo().width - 3, 30) == "#050505"; });
  }

  bool maximised() const { return x_->window_state(win_).find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos; }

  void double_click(int x, int y) const {
    const WindowGeometry g = geo();
    x_->xdotool("mousemove " + std::to_string(g.x + x) + " " + std::to_string(g.y + y) + " click --repeat 2 --delay 60 1");
  }
  void double_click_empty_bar() const { double_click(geo().width - kEmptyBarFromRight, kBarMiddle); }

  static std::string at(int px, int py) { return std::to_string(px) + " " + std::to_string(py); }

  // Presses at a window point and moves the pointer by (dx, dy) until the window has followed
  // (or a deadline passed), then releases. Answers the geometry after the release.
  WindowGeometry drag(int x, int y, int dx, int dy, const std::function<bool(const WindowGeometry&)>& arrived,
                      std::chrono::milliseconds deadline = 30s) {
    const WindowGeometry g0 = geo();
    const int sx = g0.x + x, sy = g0.y + y;
    x_->xdotool("mousemove " + at(sx, sy) + " mousedown 1");
    const auto [tx, ty] = follow(sx, sy, dx, dy, arrived, deadline);
    return let_go(tx, ty);
  }

  // With the button down at the screen point (sx, sy): moves the pointer by (dx, dy) until the
  // window has followed (or a deadline passed). Answers the pointer's end point.
  std::pair<int, int> follow(int sx, int sy, int dx, int dy, const std::function<bool(const WindowGeometry&)>& arrived,
                             std::chrono::milliseconds deadline = 30s) {
    const int tx = sx + dx, ty = sy + dy;
    x_->xdotool("mousemove " + at(sx + (dx > 0) * 3 - (dx < 0) * 3, sy + (dy > 0) * 3 - (dy < 0) * 3));
    // The window manager takes the pointer only once drav has seen the press and asked it to;
    // keep the pointer moving near the target until the window has got there.
    int wiggle = 0;
    poll_until([&] {
      wiggle ^= 1;
      x_->xdotool("mousemove " + at(tx + wiggle, ty));
      return arrived(geo());
    }, deadline);
    return {tx, ty};
  }

  // Releases at a screen point; answers the geometry once it has settled.
  WindowGeometry let_go(int tx, int ty) {
    x_->xdotool("mousemove " + at(tx, ty) + " mouseup 1");
    std::optional<WindowGeometry> last;
    poll_until([&] {
      auto g = x_->geometry(win_);
      const bool same = g && last && *g == *last;
      last = g;
      return same;
    }, 5s);
    return geo();
  }

  static bool near(int a, int b) { return std::abs(a - b) <= kSlack; }

  std::unique_ptr<XSession> x_;
  std::string win_;
  pid_t drav_ = -1;
};

TEST_F(WindowEdges, DoubleClickOnTheEmptyBarMaximisesAndASecondRestores) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  const WindowGeometry before = geo();
  ASSERT_EQ(before.width, 1000);
  double_click_empty_bar();
  ASSERT_TRUE(poll_until([&] { return maximised(); })) << x_->window_state(win_);
  ASSERT_EQ(geo().width, 1280);
  ASSERT_TRUE(drawn_full_width());
  // 880 is empty bar at 1280 wide, and the minimise button (862 … 908) once the window is back
  // at 1000: the second click's release, which lands after the window shrank, must not act on
  // the control that now lies under it.
  double_click(880, kBarMiddle);
  ASSERT_TRUE(poll_until([&] { return !maximised() && geo() == before; })) << x_->window_state(win_);
  EXPECT_FALSE(poll_until([&] { return x_->window_state(win_).find("Normal") == std::string::npos; }, 700ms))
      << x_->window_state(win_);
}

TEST_F(WindowEdges, DoubleClickOnAButtonDoesNotMaximise) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  // The sidebar toggle: two clicks flip the vertical tabs off and on again, and each click
  // saves the tab settings, so the file with the sidebar back on shows both clicks arrived.
  const auto file = temp_home_.app_data() / "drav" / "config" / "tab_settings.json";
  std::filesystem::remove(file);
  double_click(20 + 12, kBarMiddle);
  ASSERT_TRUE(poll_until([&] {
    return drav::test::command_output("cat '" + file.string() + "' 2>/dev/null").find("\"use_vertical_tabs\": true") !=
           std::string::npos;
  })) << drav::test::command_output("cat '" + file.string() + "'");
  EXPECT_FALSE(poll_until([&] { return maximised(); }, 700ms)) << x_->window_state(win_);
}

// Clicks are counted by when the presses happened, not by when drav got to them: two clicks on
// the empty bar stamped a second apart stay two clicks though drav takes them in quick frames,
// and two stamped 60 ms apart maximise.
TEST_F(WindowEdges, ClicksOnTheBarCountByTheirOwnTimes) {
  const std::string presses = std::string(DRAV_BINARY_DIR) + "/tests/tools/timed-presses";
  ASSERT_TRUE(std::filesystem::exists(presses)) << presses;
  ASSERT_NO_FATAL_FAILURE(start(true));
  const auto file = temp_home_.app_data() / "drav" / "config" / "tab_settings.json";
  std::filesystem::remove(file);
  const WindowGeometry g = geo();
  const std::string empty_bar = at(g.x + g.width - kEmptyBarFromRight, g.y + kBarMiddle);
  // Stopped until every event waits for it. The sidebar toggle's click comes after the two, so
  // once its file is saved drav has taken them.
  ASSERT_EQ(::kill(drav_, SIGSTOP), 0);
  x_->xdotool("mousemove --sync " + empty_bar);
  drav::test::command_output(presses + " " + win_ + " 0 1000");
  x_->xdotool("mousemove --sync " + at(g.x + 20 + 12, g.y + kBarMiddle) + " click 1");
  ASSERT_EQ(::kill(drav_, SIGCONT), 0);
  ASSERT_TRUE(poll_until([&] {
    return drav::test::slurp(file).find("\"use_vertical_tabs\": false") != std::string::npos;
  })) << drav::test::slurp(file);
  EXPECT_FALSE(poll_until([&] { return maximised(); }, 700ms)) << x_->window_state(win_);

  x_->xdotool("mousemove --sync " + empty_bar);
  drav::test::command_output(presses + " " + win_ + " 0 60");
  EXPECT_TRUE(poll_until([&] { return maximised(); })) << x_->window_state(win_);
}

TEST_F(WindowEdges, DraggingTheBarMovesTheWindow) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  const WindowGeometry g0 = geo();
  const WindowGeometry g = drag(g0.width - kEmptyBarFromRight, kBarMiddle, -120, 90, [&](const WindowGeometry& g) {
    return near(g.x, g0.x - 120) && near(g.y, g0.y + 90);
  });
  EXPECT_TRUE(near(g.x, g0.x - 120) && near(g.y, g0.y + 90)) << g.x << "," << g.y << " from " << g0.x << "," << g0.y;
  EXPECT_EQ(g.width, g0.width);
  EXPECT_EQ(g.height, g0.height);
}

TEST_F(WindowEdges, DraggingTheRightEdgeWidensTheWindow) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  const WindowGeometry g0 = geo();
  const WindowGeometry g = drag(g0.width - 2, g0.height / 2, 100, 0,
                                [&](const WindowGeometry& g) { return near(g.width, g0.width + 100); });
  EXPECT_TRUE(near(g.width, g0.width + 100)) << g.width << " from " << g0.width;
  EXPECT_EQ(g.height, g0.height);
  EXPECT_EQ(g.x, g0.x);
}

TEST_F(WindowEdges, APressNearACornerResizesBothWays) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  const WindowGeometry g0 = geo();
  // On the right strip, 6 points above the bottom: inside the corner zone.
  const WindowGeometry g = drag(g0.width - 2, g0.height - 6, 60, 40, [&](const WindowGeometry& g) {
    return near(g.width, g0.width + 60) && near(g.height, g0.height + 40);
  });
  EXPECT_TRUE(near(g.width, g0.width + 60) && near(g.height, g0.height + 40)) << g.width << "x" << g.height;
  EXPECT_EQ(g.x, g0.x);
  EXPECT_EQ(g.y, g0.y);
}

TEST_F(WindowEdges, ThePressOnTheTopRightCornerResizesInsteadOfClosing) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  const WindowGeometry g0 = geo();
  // The close button lies under the corner; the strip takes the press, so neither a plain
  // click there nor a drag from there closes the window.
  x_->xdotool("mousemove " + std::to_string(g0.x + g0.width - 2) + " " + std::to_string(g0.y + 1) + " click 1");
  const WindowGeometry g = drag(g0.width - 2, 2, 50, -30, [&](const WindowGeometry& g) {
    return near(g.width, g0.width + 50) && near(g.height, g0.height + 30);
  });
  EXPECT_TRUE(near(g.width, g0.width + 50) && near(g.height, g0.height + 30)) << g.width << "x" << g.height;
  EXPECT_TRUE(near(g.y, g0.y - 30)) << g.y;
  EXPECT_TRUE(x_->wait_for_window("^Drav$")) << "the window closed";
}

TEST_F(WindowEdges, AMaximisedWindowHasNoStrips) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  const WindowGeometry normal = geo();
  double_click_empty_bar();
  ASSERT_TRUE(poll_until([&] { return maximised() && geo().width > normal.width; }));
  ASSERT_TRUE(drawn_full_width());
  const WindowGeometry full = geo();
  const WindowGeometry g =
      drag(full.width - 2, full.height / 2, -100, 0, [&](const WindowGeometry& g) { return g.width < full.width; }, 2s);
  EXPECT_EQ(g, full);
  EXPECT_TRUE(maximised());
  // Restoring gives back the size from before: nothing resized the window behind the maximise.
  double_click_empty_bar();
  ASSERT_TRUE(poll_until([&] { return !maximised(); }));
  EXPECT_TRUE(poll_until([&] { return geo() == normal; }, 3s)) << geo().width << "x" << geo().height;
}

TEST_F(WindowEdges, WithoutAWindowManagerTheBarAndEdgesWorkByHand) {
  ASSERT_NO_FATAL_FAILURE(start(false));
  const WindowGeometry g0 = geo();
  const WindowGeometry moved = drag(g0.width - kEmptyBarFromRight, kBarMiddle, 130, 70, [&](const WindowGeometry& g) {
    return near(g.x, g0.x + 130) && near(g.y, g0.y + 70);
  });
  EXPECT_TRUE(near(moved.x, g0.x + 130) && near(moved.y, g0.y + 70)) << moved.x << "," << moved.y;
  EXPECT_EQ(moved.width, g0.width);

  const WindowGeometry wider = drag(moved.width - 2, moved.height / 2, 100, 0,
                                    [&](const WindowGeometry& g) { return near(g.width, moved.width + 100); });
  EXPECT_TRUE(near(wider.width, moved.width + 100)) << wider.width;
  EXPECT_EQ(wider.height, moved.height);

  const WindowGeometry corner = drag(wider.width - 6, wider.height - 2, -80, 50, [&](const WindowGeometry& g) {
    return near(g.width, wider.width - 80) && near(g.height, wider.height + 50);
  });
  EXPECT_TRUE(near(corner.width, wider.width - 80) && near(corner.height, wider.height + 50))
      << corner.width << "x" << corner.height;
  EXPECT_EQ(corner.x, wider.x);

  // The hand stops at the least size the window asked for (560 × 400).
  const WindowGeometry least = drag(corner.width - 2, corner.height / 2, -900, 0,
                                    [&](const WindowGeometry& g) { return g.width <= 560; }, 5s);
  EXPECT_EQ(least.width, 560);
  EXPECT_EQ(least.height, corner.height);
}

// A frame slow enough to take the release that ends a move and the press on the edge that
// follows together (drav is stopped while they happen): the move stays where it was let go,
// and the press resizes the window from there.
TEST_F(WindowEdges, WithoutAWindowManagerAPressRightAfterAMoveResizesWhereTheMoveEnded) {
  ASSERT_NO_FATAL_FAILURE(start(false));
  const WindowGeometry g0 = geo();
  const int sx = g0.x + g0.width - kEmptyBarFromRight, sy = g0.y + kBarMiddle;
  x_->xdotool("mousemove " + at(sx, sy) + " mousedown 1");
  const auto [tx, ty] = follow(sx, sy, 130, 70, [&](const WindowGeometry& g) {
    return near(g.x, g0.x + 130) && near(g.y, g0.y + 70);
  });
  const WindowGeometry moved = geo();
  ASSERT_TRUE(near(moved.x, g0.x + 130) && near(moved.y, g0.y + 70)) << moved.x << "," << moved.y;

  const int ex = moved.x + moved.width - 2, ey = moved.y + moved.height / 2;
  ASSERT_EQ(::kill(drav_, SIGSTOP), 0);
  // The last move waits until the server has taken it, and so every event before it.
  x_->xdotool("mousemove " + at(tx, ty) + " mouseup 1 mousemove " + at(ex, ey) + " mousedown 1 mousemove --sync " +
              at(ex + 3, ey));
  ASSERT_EQ(::kill(drav_, SIGCONT), 0);
  const auto [rx, ry] = follow(ex, ey, 100, 0, [&](const WindowGeometry& g) { return near(g.width, moved.width + 100); });
  const WindowGeometry wider = let_go(rx, ry);
  EXPECT_TRUE(near(wider.x, moved.x) && near(wider.y, moved.y)) << wider.x << "," << wider.y << " after the move to "
                                                                << moved.x << "," << moved.y;
  EXPECT_TRUE(near(wider.width, moved.width + 100)) << wider.width << " from " << moved.width;
  EXPECT_EQ(wider.height, moved.height);
}

}  // namespace

TEST_F(WindowEdges, EdgesShowResizeCursorsIncludingTheDiagonalOnes) {
  const std::string probe = std::string(DRAV_BINARY_DIR) + "/tests/tools/cursor-probe";
  if (!std::filesystem::exists(probe)) GTEST_SKIP() << "no cursor probe";
  ASSERT_NO_FATAL_FAILURE(start(true));
  const WindowGeometry g = geo();
  // The shape shown once the pointer rests at a window point (drawn on the next frame).
  std::string previous;
  auto shape_at = [&](int x, int y) {
    x_->xdotool("mousemove " + std::to_string(g.x + x) + " " + std::to_string(g.y + y));
    std::string shape;
    poll_until([&] {
      x_->xdotool("mousemove_relative 0 0");
      shape = drav::test::command_output(probe);
      return !shape.empty() && shape != previous;
    }, 10s);
    previous = shape;
    return shape;
  };
  const int w = g.width, h = g.height;
  const std::string arrow = shape_at(w / 2, h / 2);
  const std::string east = shape_at(w - 2, h / 2);
  const std::string north = shape_at(w / 2, 1);
  const std::string north_west = shape_at(2, 6);
  const std::string north_east = shape_at(w - 6, 2);
  const std::string south_east = shape_at(w - 2, h - 6);
  const std::string south_west = shape_at(6, h - 2);
  for (const auto* s : {&arrow, &east, &north, &north_west, &north_east}) EXPECT_FALSE(s->empty());
  // North-west and south-east share one diagonal, north-east and south-west the other.
  EXPECT_EQ(north_west, south_east);
  EXPECT_EQ(north_east, south_west);
  const std::string distinct[] = {arrow, east, north, north_west, north_east};
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j) EXPECT_NE(distinct[i], distinct[j]) << i << " " << j << ": " << distinct[i];
}
