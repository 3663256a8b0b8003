// Frames that change a little (a typed character, the caret's blink) are rendered and
// presented only where they change. What the X server then shows must be what a full redraw
// shows, pixel for pixel, however many such frames follow one another.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drav/ui/window_host.h"
#include "support/temp_home.h"
#include "support/window_script.h"
#include "support/x_session.h"

namespace drav::app {
namespace {

constexpr int kW = 480, kH = 260;
const char* const kTyped = "echo partial frames";

// One picture: a prompt with `typed` characters of kTyped, the caret after them when on, and
// a few things that other frames move, recolour or take away.
struct Scene {
  int typed = 0;
  bool caret = true;
  float box_x = 40;           // a translucent box over the text: drawn twice it would darken
  bool spinner = false;       // the far end of the line changing in the same frame
  bool block_done = false;    // a line of status appearing under the prompt
};

void draw(const Scene& s) {
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  // Every glyph used later is on screen from the first frame, so none is added to the atlas
  // (a texture upload, which redraws everything) while the scenes run.
  dl->AddText(font, size, ImVec2(8, 190), 0xff808080, kTyped);
  dl->AddText(font, size, ImVec2(8, 170), 0xff808080, "exit 0 $%");
  const ImVec2 at(8, 40);
  dl->AddText(font, size, at, 0xffffffff, "$ ");
  const float prompt_w = font->CalcTextSizeA(size, FLT_MAX, 0, "$ ").x;
  const std::string typed(kTyped, std::size_t(s.typed));
  dl->AddText(font, size, ImVec2(at.x + prompt_w, at.y), 0xffe0e0e0, typed.c_str());
  const float caret_x = at.x + prompt_w + font->CalcTextSizeA(size, FLT_MAX, 0, typed.c_str()).x;
  if (s.caret) dl->AddRectFilled(ImVec2(caret_x, at.y), ImVec2(caret_x + 2, at.y + size), 0xff4fc3f7);
  dl->AddRectFilled(ImVec2(s.box_x, 30), ImVec2(s.box_x + 50, 70), 0x6040a0ff, 4.0f);
  if (s.spinner) dl->AddCircleFilled(ImVec2(kW - 20, 50), 7, 0xff30d030);
  if (s.block_done) dl->AddText(font, size, ImVec2(8, 80), 0xff60ff60, "exit 0");
}

// Both renderers: the compatibility one (the default) and the GPU one.
class PartialPresent : public ::testing::TestWithParam<bool> {};

TEST_P(PartialPresent, WhatTheScreenShowsAfterPartialFramesIsAFullRedraw) {
  auto x = std::make_unique<test::XSession>(false);
  ASSERT_TRUE(x->ready()) << x->problem();
  ::setenv("DISPLAY", x->display().c_str(), 1);

  // Typing, blinking, a box moving over the text, output finishing, and taking characters back.
  std::vector<Scene> scenes;
  for (int k = 1; k <= 6; ++k) scenes.push_back({k, true});
  scenes.push_back({6, false});
  scenes.push_back({6, true});
  scenes.push_back({6, false, 70});
  scenes.push_back({7, true, 70, true});
  scenes.push_back({7, false, 70, false, true});
  scenes.push_back({4, true, 70, false, true});
  scenes.push_back({4, false, 70, false, true});

  struct Step {
    std::size_t scene;
    bool full;  // read back, which renders the whole frame
  };
  std::vector<Step> steps;
  for (std::size_t i = 0; i < scenes.size(); ++i) steps.push_back({i, false});
  for (std::size_t i = 0; i < scenes.size(); ++i) steps.push_back({i, true});

  std::string window;
  test::WindowGeometry at;
  // The screen as the X server has it. The host's next frame began with a query of the window's
  // size, a round trip on the connection that presented, so the server has drawn what came before.
  const auto grab = [&] {
    return test::command_output("import -window root -crop " + std::to_string(kW) + "x" + std::to_string(kH) + "+" +
                                std::to_string(at.x) + "+" + std::to_string(at.y) + " +repage -depth 8 rgb:-");
  };
  std::vector<std::string> shots(steps.size());
  constexpr int kWarm = 6;
  std::string problem;
  ui::HostOptions options;
  options.title = "partial";
  options.width = kW;
  options.height = kH;
  options.decorated = false;
  options.try_gl3 = GetParam();
  options.allow_gl2_fallback = false;
  options.max_frames = kWarm + int(steps.size()) + 2;
  GLFWwindow* glfw_window = nullptr;
  options.on_window = [&](void* w) { glfw_window = static_cast<GLFWwindow*>(w); };
  // Halfway through the partial frames the window grows: the driver's back buffer keeps its
  // old size until a swap, and the frames after it are partial again at the new size.
  const int resize_at = 6;
  auto ran = ui::run_window(options, [&](ui::HostFrame& frame) {
    const int f = frame.index();
    if (f == kWarm - 1) {
      if (auto w = x->wait_for_window("^partial$")) {
        window = *w;
        if (auto g = x->geometry(window)) at = *g;
      }
      if (window.empty()) problem = "no window";
    }
    const int step = f - kWarm;
    if (step == resize_at && glfw_window) glfwSetWindowSize(glfw_window, kW + 60, kH + 30);
    if (step >= 1 && step <= int(steps.size())) shots[std::size_t(step - 1)] = grab();
    if (step >= int(steps.size())) {
      frame.close();
      draw(scenes.back());
      return;
    }
    if (step < 0) {
      draw(scenes.front());
      return;
    }
    draw(scenes[steps[std::size_t(step)].scene]);
    if (steps[std::size_t(step)].full) frame.capture([](const ui::Image&) {});
  });
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_EQ(ran->renderer, GetParam() ? ui::Renderer::OpenGl3 : ui::Renderer::OpenGl2);
  ASSERT_TRUE(problem.empty()) << problem;
  // The window system here presents parts of the window: most scenes came as partial frames
  // (not the first, nor the two after the resize).
  EXPECT_GE(ran->partial, int(scenes.size()) - 4);

  const std::size_t bytes = std::size_t(kW) * kH * 3;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    SCOPED_TRACE("scene " + std::to_string(i));
    const std::string& partial = shots[i];
    const std::string& full = shots[scenes.size() + i];
    ASSERT_EQ(partial.size(), bytes);
    ASSERT_EQ(full.size(), bytes);
    int differing = 0, first = -1;
    for (std::size_t p = 0; p < bytes; p += 3)
      if (partial.compare(p, 3, full, p, 3) != 0) {
        if (first < 0) first = int(p / 3);
        ++differing;
      }
    EXPECT_EQ(differing, 0) << "first at " << first % kW << "," << first / kW;
    // Each scene shows something the one before did not, so the comparison has teeth.
    if (i > 0) {
      EXPECT_NE(shots[i], shots[i - 1]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Renderers, PartialPresent, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Gl3" : "Gl2"; });

// The product's own window (tests/app/window/partial_present_window.sh): characters typed into
// the prompt and the caret's blink reach the screen as partial frames; covering and uncovering
// the window then redraws it whole. Only the caret's pixels may differ between the two, and
// only as the caret's two states do.
class PartialPresentWindow : public test::TempHomeTest {};

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(PartialPresentWindow, TypedTextAndTheBlinkingCaretShowWhatAFullRedrawShows) {
  const std::string log =
      test::run_window_script("tests/app/window/partial_present_window.sh", "drav", home(), 300);
  ASSERT_EQ(test::output_value(log, "window"), "yes") << log;
  ASSERT_EQ(test::output_number(log, "partial_shots"), 24) << log;
  ASSERT_EQ(test::output_number(log, "full_shots"), 24) << log;
  std::vector<std::string> partial, full;
  for (int i = 1; i <= 24; ++i) {
    partial.push_back(read_file(home() / ("partial_" + std::to_string(i) + ".rgb")));
    full.push_back(read_file(home() / ("full_" + std::to_string(i) + ".rgb")));
  }
  const std::size_t bytes = partial.front().size();
  ASSERT_GT(bytes, 0u) << log;
  for (const auto& shot : partial) ASSERT_EQ(shot.size(), bytes);
  for (const auto& shot : full) ASSERT_EQ(shot.size(), bytes);
  const std::size_t pixels = bytes / 3;
  const auto pixel_differs = [](const std::string& a, const std::string& b, std::size_t p) {
    return a.compare(p * 3, 3, b, p * 3, 3) != 0;
  };
  // The pixels that change while nothing is typed: the caret's.
  std::vector<std::size_t> moving;
  for (std::size_t p = 0; p < pixels; ++p)
    if (std::any_of(partial.begin(), partial.end(), [&](const std::string& s) { return pixel_differs(s, partial[0], p); }))
      moving.push_back(p);
  ASSERT_FALSE(moving.empty()) << "the caret did not blink on screen";
  EXPECT_LT(moving.size(), 2000u) << "more than a caret changes by itself";
  const auto caret = [&](const std::string& s) {
    std::string c;
    for (std::size_t p : moving) c.append(s, p * 3, 3);
    return c;
  };
  std::set<std::string> partial_states, full_states;
  for (const auto& s : partial) partial_states.insert(caret(s));
  EXPECT_EQ(partial_states.size(), 2u) << "the caret shows on and off";
  std::vector<bool> still(pixels, true);
  for (std::size_t p : moving) still[p] = false;
  for (std::size_t i = 0; i < full.size(); ++i) {
    SCOPED_TRACE("redraw " + std::to_string(i + 1));
    std::size_t differing = 0, first = 0;
    for (std::size_t p = 0; p < pixels; ++p)
      if (still[p] && pixel_differs(full[i], partial[0], p) && differing++ == 0) first = p;
    EXPECT_EQ(differing, 0u) << "first at pixel " << first;
    const std::string state = caret(full[i]);
    EXPECT_TRUE(partial_states.contains(state)) << "the caret as a full redraw draws it is not as partial frames left it";
    full_states.insert(state);
  }
  // Both of the caret's states were seen redrawn whole (two in three shots find it on).
  EXPECT_EQ(full_states, partial_states);
}

}  // namespace
}  // namespace drav::app
