// The window's key glue on a real X server (Xvfb), GLFW and the toolkit's GLFW glue: a chord
// typed while the window is busy arrives whole (pressed and let go before the frame reads any
// of it) and is handed on over the next frames; the toolkit still sees its key with Ctrl held.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/window/frame_input.h"
#include "app/window/frame_input_glfw.h"
#include "support/x_session.h"

namespace drav::app {
namespace {

using namespace std::chrono_literals;

TEST(KeyGlue, ACtrlChordReachesTheToolkitWithCtrlHeldHoweverLateItIsHandedOn) {
  test::XSession x(false);
  ASSERT_TRUE(x.ready()) << x.problem();
  ::setenv("DISPLAY", x.display().c_str(), 1);
  ASSERT_TRUE(glfwInit());
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  GLFWwindow* window = glfwCreateWindow(200, 200, "keyglue", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  glfwSetWindowPos(window, 0, 0);
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  // As the window does: the toolkit's glue first, the frame's input over it.
  ASSERT_TRUE(ImGui_ImplGlfw_InitForOther(window, true));
  FrameInput input;
  attach_frame_input(window, &input);

  int ctrl_l = 0, bare_l = 0;
  auto frame = [&] {
    glfwPollEvents();
    take_arrived_input(input);
    deliver_frame_input(window, input);
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    if (ImGui::IsKeyPressed(ImGuiKey_L, false)) ++(io.KeyCtrl ? ctrl_l : bare_l);
    ImGui::EndFrame();
    input.begin_frame();
  };
  auto frames_for = [&](std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
      frame();
      std::this_thread::sleep_for(5ms);
    }
  };
  x.xdotool("search --sync --name '^keyglue$' windowfocus --sync");
  frames_for(300ms);

  struct Case {
    const char* name;
    bool busy;  // no frame reads the keys until the whole chord has come
  };
  const Case cases[] = {{"read as it comes", false}, {"come whole while the window was busy", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctrl_l = bare_l = 0;
    if (c.busy) {
      x.xdotool("key ctrl+l");
      std::this_thread::sleep_for(300ms);
    } else {
      std::thread typist([&] { x.xdotool("key --delay 100 ctrl+l"); });
      frames_for(600ms);
      typist.join();
    }
    frames_for(300ms);
    EXPECT_EQ(ctrl_l, 1);
    EXPECT_EQ(bare_l, 0);
    EXPECT_FALSE(io.KeyCtrl) << "Ctrl stayed down after the chord";
  }

  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext(ctx);
  glfwDestroyWindow(window);
  glfwTerminate();
}

}  // namespace
}  // namespace drav::app
