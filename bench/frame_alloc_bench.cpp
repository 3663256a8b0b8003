// Heap allocations made by one idle frame of the whole window (both halves of the frame loop
// and the toolkit's render), at one pane and at 20 tabs of 4 panes, beside the toolkit's own
// demo window frame. Every operator new and every toolkit allocation on the frame's thread
// counts. FRAME_ALLOC_TRACE=1 (or =20x4) prints a backtrace of each one counted in one frame.
#include <execinfo.h>
#include <imgui.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>

#include "app/window/frame_loop.h"
#include "support/app_window.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace {

thread_local bool t_counting = false;
thread_local bool t_inside = false;
bool g_measuring = false;
std::atomic<long> g_count{0};
bool g_trace = false;

void note_allocation(std::size_t n) {
  if (!t_counting || t_inside) return;
  g_count.fetch_add(1, std::memory_order_relaxed);
  if (!g_trace) return;
  t_inside = true;
  void* frames[24];
  const int depth = ::backtrace(frames, 24);
  std::fprintf(stderr, "-- allocation of %zu bytes\n", n);
  ::backtrace_symbols_fd(frames, depth, 2);
  t_inside = false;
}

void* counted(std::size_t n) {
  note_allocation(n);
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* counted_aligned(std::size_t n, std::align_val_t a) {
  note_allocation(n);
  void* p = nullptr;
  if (::posix_memalign(&p, std::max(sizeof(void*), std::size_t(a)), n ? n : 1) != 0) throw std::bad_alloc();
  return p;
}

void* imgui_alloc(std::size_t n, void*) {
  note_allocation(n);
  return std::malloc(n);
}
void imgui_free(void* p, void*) { std::free(p); }

}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  note_allocation(n);
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  note_allocation(n);
  return std::malloc(n ? n : 1);
}
void* operator new(std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace drav::app;

// Allocations per frame over `frames` idle frames, after the frames that bake fonts and start
// the panes' first probes have run.
double window_frame(int tabs, int panes, int frames) {
  drav::test::UiHarness ui;
  App app = drav::test::window_of(tabs, panes);
  FrameInput input;
  std::optional<FrameEnv> env;
  drav::test::RecordingWindow window;
  ui.set_before_new_frame([&] {
    t_counting = false;
    env.emplace(FrameEnv{input});
    env->window = &window;
    t_counting = g_measuring;
    frame_before_toolkit(app, *env);
    deliver_to_imgui(input);
  });
  auto frame = [&] {
    frame_after_toolkit(app, *env);
    input.begin_frame();
  };
  ui.run_bare(120, frame);
  // Let the first probes of every pane come back, so the frames measured are the idle ones.
  ::usleep(1500 * 1000);
  ui.run_bare(30, frame);
  g_count = 0;
  g_measuring = true;
  for (int i = 0; i < frames; ++i) {
    ui.run_bare(1, [&] {
      t_counting = true;
      frame();
      t_counting = false;
    });
  }
  g_measuring = false;
  return double(g_count.load()) / frames;
}

double demo_frame(int frames) {
  drav::test::UiHarness ui;
  ui.run_bare(30, [] { ImGui::ShowDemoWindow(); });
  g_count = 0;
  for (int i = 0; i < frames; ++i) {
    ui.run_bare(1, [] {
      t_counting = true;
      ImGui::ShowDemoWindow();
      t_counting = false;
    });
  }
  return double(g_count.load()) / frames;
}

}  // namespace

int main() {
  g_trace = std::getenv("FRAME_ALLOC_TRACE") != nullptr;
  ImGui::SetAllocatorFunctions(imgui_alloc, imgui_free, nullptr);
  drav::test::TempHome home;
  const int frames = g_trace ? 1 : 200;
  const bool trace_many = g_trace && std::string_view(std::getenv("FRAME_ALLOC_TRACE")) == "20x4";
  const double one = trace_many ? 0.0 : window_frame(1, 1, frames);
  const double many = g_trace && !trace_many ? 0.0 : window_frame(20, 4, frames);
  const double demo = g_trace ? 0.0 : demo_frame(frames);
  std::printf("frame_alloc per idle frame: drav 1x1 %.2f, drav 20x4 %.2f, toolkit demo window %.2f\n", one, many,
              demo);
  return 0;
}
