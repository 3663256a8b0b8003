// Time from the start-up's window call to the first drawn frame, beside a bare GLFW + ImGui
// program doing one frame. Needs a display: run it as `xvfb-run -a build/bench/startup_bench`.
#include <cstdlib>

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl2.h>

#include "drav/ui/window_host.h"
#include "startup/lib.h"
#include "startup/renderer_choice.h"

namespace {

bool have_display() { return std::getenv("DISPLAY") != nullptr; }

void BM_StartWindowFirstFrame(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no DISPLAY; run under xvfb-run");
    return;
  }
  drav::app::RendererChoice choice{drav::app::kRendererCompat, "default"};
  for (auto _ : state) {
    auto ran = drav::app::start_window(choice, [](const drav::ui::HostOptions& base) -> drav::Status {
      auto o = base;
      o.max_frames = 1;
      o.wait_when_idle = false;
      auto r = drav::ui::run_window(o, [](drav::ui::HostFrame&) {
        ImGui::Begin("first");
        ImGui::End();
      });
      if (!r) return std::unexpected(r.error());
      return {};
    });
    benchmark::DoNotOptimize(ran);
  }
}
BENCHMARK(BM_StartWindowFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareGlfwImguiFrame(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no DISPLAY; run under xvfb-run");
    return;
  }
  for (auto _ : state) {
    glfwInit();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    GLFWwindow* w = glfwCreateWindow(1000, 680, "bare", nullptr, nullptr);
    glfwMakeContextCurrent(w);
    ImGui::CreateContext();
    ImGui_ImplGlfw_InitForOpenGL(w, true);
    ImGui_ImplOpenGL2_Init();
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::Begin("first");
    ImGui::End();
    ImGui::Render();
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(w);
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(w);
  }
}
BENCHMARK(BM_BareGlfwImguiFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
