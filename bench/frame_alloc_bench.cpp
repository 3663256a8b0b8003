// Heap allocations made by one idle frame of the whole window (both halves of the frame loop
// and the toolkit's render), at one terminal pane, at 20 tabs of 4 panes, at one agent pane
// (its landing page, then a loaded conversation), beside the toolkit's own demo window frame. Every operator new and every toolkit allocation on the frame's thread
// counts. FRAME_ALLOC_TRACE=1 (or =20x4, =landing, =conversation) prints a backtrace of each
// one counted in one frame.
#include <execinfo.h>
#include <imgui.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>

#include "agent/agent_session.h"
#include "agent/context/session_context.h"
#include "app/tabs/agent_panes.h"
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

enum class First { Terminal, AgentLanding, AgentConversation };

// A settled conversation of a few turns: prompts, tool cards, Markdown answers with a
// heading, a list, code, a table and a link.
void load_conversation(drav::agent::AgentSession& s) {
  using namespace drav::agent;
  s.conversation_title = "Fix the flaky test";
  for (int i = 0; i < 12; ++i) {
    s.items.push_back(ChatItem::user("Why does test " + std::to_string(i) + " fail on the second run?"));
    chat::Tool t;
    t.title = "Read tests/case_" + std::to_string(i) + ".cpp";
    t.status = ToolStatus::Ok;
    s.items.push_back(ChatItem(t));
    s.items.push_back(ChatItem(chat::Assistant{"## Cause\n\nThe fixture keeps **state** between runs:\n\n- `setup()` "
                                               "opens the file\n- nothing closes it\n\n```cpp\nint x = 1;\n```\n"
                                               "| run | result |\n|---|---|\n| first | passes |\n| second | fails |\n\n"
                                               "Close it in `teardown()`, as [the testing guide]"
                                               "(https://example.com/guide/testing-fixtures) says.",
                                               "", true}));
  }
  s.transcript_items = s.items.size();
}

// Allocations per frame over `frames` idle frames, after the frames that bake fonts and start
// the panes' first probes have run.
double window_frame(int tabs, int panes, int frames, First first = First::Terminal) {
  drav::test::UiHarness ui;
  App app = drav::test::window_of(tabs, panes);
  if (first != First::Terminal) {
    Pane& p = *focused_pane(app);
    send_prompt_to_agent(p, std::nullopt);
    if (first == First::AgentConversation && p.agent) load_conversation(*p.agent);
  }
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
  // Every 3 s each pane probes its folder again, and an agent pane's frames gather the folder's
  // session context again 5 s after the last gathering: frames that start workers. The frames
  // measured follow a probe of every pane and a gathering that have just ended, so they are
  // the idle ones whatever the machine's load.
  const auto settled = [&] {
    const auto now = std::chrono::steady_clock::now();
    bool quiet = true;
    for (Tab& tab : app.tabs)
      for_each_pane(tab.root, [&](Pane& p) {
        quiet = quiet && !p.context_rx && now - p.context_refreshed_at < std::chrono::seconds(1);
      });
    if (!quiet || first == First::Terminal) return quiet;
    const auto e = drav::agent::session_context_entry(focused_pane(app)->cwd);
    return e && !e->refreshing && drav::agent::ContextClock::now() - e->updated < std::chrono::seconds(1);
  };
  for (int i = 0; i < 2000 && !settled(); ++i) {
    ui.run_bare(1, frame);
    ::usleep(5 * 1000);
  }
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
  const bool trace_one = g_trace && std::string_view(std::getenv("FRAME_ALLOC_TRACE")) == "1";
  const double one = g_trace && !trace_one ? 0.0 : window_frame(1, 1, frames);
  const double many = g_trace && !trace_many ? 0.0 : window_frame(20, 4, frames);
  const char* trace = std::getenv("FRAME_ALLOC_TRACE");
  const bool trace_landing = trace && std::string_view(trace) == "landing";
  const bool trace_convo = trace && std::string_view(trace) == "conversation";
  const double landing = g_trace && !trace_landing ? 0.0 : window_frame(1, 1, frames, First::AgentLanding);
  const double convo = g_trace && !trace_convo ? 0.0 : window_frame(1, 1, frames, First::AgentConversation);
  const double demo = g_trace ? 0.0 : demo_frame(frames);
  std::printf("frame_alloc per idle frame: drav 1x1 %.2f, drav 20x4 %.2f, agent landing %.2f, agent conversation %.2f, "
              "toolkit demo window %.2f\n",
              one, many, landing, convo, demo);
  const bool met = one == 0 && many == 0 && landing == 0 && convo == 0;
  std::printf("frame_alloc target 0 per idle frame, terminal and agent panes: %s\n", met ? "met" : "missed");
  return 0;
}
