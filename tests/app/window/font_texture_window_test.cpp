// The fixed-pipeline renderer's font texture on a real X server (Xvfb): an atlas without colour
// glyphs is held as alpha alone from the very first frame, and text still draws in its colour.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "drav/ui/window_host.h"
#include "support/x_session.h"

namespace drav::app {
namespace {

TEST(FontTextureWindow, TheFirstFramesAtlasIsAlphaAndTextDrawsWhite) {
  test::XSession x(false);
  ASSERT_TRUE(x.ready()) << x.problem();
  ::setenv("DISPLAY", x.display().c_str(), 1);
  ui::HostOptions options;
  options.title = "font texture";
  options.width = 320;
  options.height = 120;
  options.max_frames = 4;
  options.try_gl3 = false;  // the fixed pipeline, as software GL gets it
  std::optional<GLint> red, alpha;
  std::size_t white = 0;
  auto ran = ui::run_window(options, [&](ui::HostFrame& frame) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(320, 120));
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
    ImGui::TextUnformatted("MMMM WWWW mmmm wwww");
    ImGui::PopStyleColor();
    ImGui::End();
    if (frame.index() == 0) {
      GLint last = 0, r = -1, a = -1;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
      glBindTexture(GL_TEXTURE_2D, GLuint(intptr_t(ImGui::GetIO().Fonts->TexID)));
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &r);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &a);
      glBindTexture(GL_TEXTURE_2D, GLuint(last));
      red = r;
      alpha = a;
    }
    if (frame.index() == 3)
      frame.capture([&](const ui::Image& img) {
        for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4)
          white += img.rgba[i] >= 240 && img.rgba[i + 1] >= 240 && img.rgba[i + 2] >= 240;
      });
  });
  ASSERT_TRUE(ran) << ran.error().message;
  ASSERT_EQ(ran->renderer, ui::Renderer::OpenGl2);
  ASSERT_TRUE(red && alpha);
  EXPECT_EQ(*red, 0) << "the first frame's atlas carries colour channels";
  EXPECT_EQ(*alpha, 8);
  EXPECT_GT(white, 150u) << "the text did not draw white";
}

}  // namespace
}  // namespace drav::app
