// Time from the start-up's window call to the first drawn frame, beside a bare GLFW + ImGui
// program doing one frame. Without a display it runs itself again under xvfb-run.
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl2.h>

#include "drav/ui/window_host.h"
#include "startup/lib.h"
#include "startup/renderer_choice.h"

namespace {

// Tests only that the variable is set, not that a display server answers.
bool have_display() { return std::getenv("DISPLAY") != nullptr; }

// One iteration covers the whole life of a window: start_window, one frame, and whatever
// run_window does before it returns.
void BM_StartWindowFirstFrame(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no DISPLAY; run under xvfb-run");
    return;
  }
  drav::app::RendererChoice choice{drav::app::kRendererCompat, "default"};
  for (auto _ : state) {
    auto ran = drav::app::start_window(choice, [](const drav::ui::HostOptions& base) -> drav::Status {
      // The base options arrive const, so a copy is changed. max_frames = 1 ends the loop after
      // the first frame, and wait_when_idle = false keeps it from sitting idle for input that
      // never comes here.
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
    // Nothing in this loop terminates GLFW, so later iterations find it initialised and glfwInit
    // returns at once.
    glfwInit();
    // The OpenGL2 backend draws with the fixed-function pipeline, which a 2.1 context still has.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    GLFWwindow* w = glfwCreateWindow(1000, 680, "bare", nullptr, nullptr);
    glfwMakeContextCurrent(w);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // a benchmark leaves no imgui.ini behind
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
    // Tear-down runs in reverse: the backends need the ImGui context, and the renderer's shutdown
    // needs the window's GL context.
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(w);
  }
}
BENCHMARK(BM_BareGlfwImguiFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (!have_display() && std::getenv("DRAV_BENCH_UNDER_XVFB") == nullptr) {
    // One private X server for the run; the variable stops a second round if it has none.
    setenv("DRAV_BENCH_UNDER_XVFB", "1", 1);
    // -a makes xvfb-run pick a free server number, so a server already running does not get in the
    // way.
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                            const_cast<char*>("-screen 0 1280x800x24")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    // execvp needs a null pointer to mark the end of the arguments.
    args.push_back(nullptr);
    // Returns only on failure, such as xvfb-run not being installed. The run then goes on here
    // without a display, and both benchmarks report themselves skipped.
    execvp("xvfb-run", args.data());
  }
  benchmark::Initialize(&argc, argv);
  // Must follow Initialize, which removes the flags it knows from argv; what is left over is a
  // mistake on the command line.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
