// The "interactive" scene of ui-shot: a real program in a pseudo terminal shown by the
// interactive view. --cmd runs the command (an agent CLI, ssh or a full-screen program as
// the detector sees it), --keys types text into it (\r Enter, \e Escape, \t Tab, \\), the
// scene waits until the output is quiet before typing and before the shot (--no-wait shows
// the very first frames), --voice recording|transcribing|idle sets the dictation state and
// --compose TEXT opens the compose box with that text.
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "drav/shell/pty_session.h"
#include "pane/interactive/interactive_view.h"
#include "ui_shot.h"

namespace {

using namespace std::chrono_literals;
using drav::pane::InputEvent;
using drav::pane::Key;

std::vector<InputEvent> key_events(const std::string& keys) {
  std::vector<InputEvent> out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    char c = keys[i];
    if (c == '\\' && i + 1 < keys.size()) {
      switch (keys[++i]) {
        case 'r': out.push_back(InputEvent::press(Key::Enter)); continue;
        case 'e': out.push_back(InputEvent::press(Key::Escape)); continue;
        case 't': out.push_back(InputEvent::press(Key::Tab)); continue;
        default: c = keys[i]; break;
      }
    }
    out.push_back(InputEvent::typed(std::string(1, c)));
  }
  return out;
}

struct Run {
  drav::pane::InteractiveSession inter;
  bool keys_sent = false;
  bool failed = false;
};

// Drains output until nothing new came for `quiet` (after something came), or `limit` passed.
void settle(drav::shell::PtySession& s, std::chrono::milliseconds quiet = 400ms, std::chrono::seconds limit = 8s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  auto last = std::chrono::steady_clock::now();
  bool any = false;
  while (std::chrono::steady_clock::now() < end) {
    auto ev = s.events.try_recv();
    if (ev) {
      any = true;
      last = std::chrono::steady_clock::now();
      continue;
    }
    if (ev.error() == drav::core::TryRecvError::Disconnected) return;
    if (any && std::chrono::steady_clock::now() - last > quiet) return;
    std::this_thread::sleep_for(10ms);
  }
}

void drain(drav::shell::PtySession& s) {
  while (s.events.try_recv()) {
  }
}

void interactive(drav::shot::ShotContext& ctx) {
  static std::unique_ptr<Run> run;
  const auto& p = ctx.params();
  auto param = [&](const char* k) -> std::string {
    auto it = p.find(k);
    return it == p.end() ? std::string() : it->second;
  };
  const bool wait = !p.contains("no-wait");
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  const drav::ui::Rect rect{{0, 0}, {size.x, size.y}};
  if (!run) {
    run = std::make_unique<Run>();
    const std::string cmd = param("cmd").empty() ? "bash --norc --noprofile -i" : param("cmd");
    run->inter.kind = drav::pane::detect_interactive_program(cmd).value_or(drav::pane::SessionKind::program());
    // The first frame's size, so the program starts at the size it is shown at.
    const auto metrics = drav::pane::cell_metrics();
    const auto regions = drav::pane::view_regions(rect, run->inter.kind.is_agent(), p.contains("compose"));
    const auto grid =
        drav::pane::grid_size_for(regions.grid.width(), regions.grid.height(), metrics.cell_width, metrics.line_height);
    auto s = drav::shell::spawn_session(cmd, std::filesystem::current_path().string(), std::uint16_t(grid.cols),
                                        std::uint16_t(grid.rows));
    if (!s) {
      std::fprintf(stderr, "interactive: %s\n", s.error().message.c_str());
      std::exit(1);
    }
    run->inter.session = std::move(*s);
    run->inter.cols = grid.cols;
    run->inter.rows = grid.rows;
    if (p.contains("compose")) {
      run->inter.compose_open = true;
      run->inter.compose_text = param("compose");
    }
    if (wait) settle(run->inter.session);
  }
  if (!run->keys_sent && ctx.frame() >= 1) {
    run->keys_sent = true;
    if (const std::string keys = param("keys"); !keys.empty()) {
      const auto events = key_events(keys);
      drav::pane::forward_keys_to_terminal(run->inter.session, events);
      if (wait) settle(run->inter.session);
    }
  }
  drain(run->inter.session);
  drav::pane::VoiceBeltState voice{75, 0.35f, drav::pane::voice_phase::kIdle, true};
  const std::string v = param("voice");
  if (v == "recording") voice.phase = drav::pane::voice_phase::kRecording;
  if (v == "transcribing") voice.phase = drav::pane::voice_phase::kTranscribing;
  drav::pane::draw_interactive_session(run->inter, rect, true, voice);

  if (const std::string screen = param("screen"); !screen.empty() && ctx.frame() + 1 == ctx.frames()) {
    std::string text;
    {
      std::lock_guard g(run->inter.session.terminal->lock);
      text = drav::shell::screen_text(run->inter.session.terminal->terminal.grid);
    }
    if (FILE* f = std::fopen(screen.c_str(), "w")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  const auto regions = drav::pane::view_regions(rect, run->inter.kind.is_agent(), run->inter.compose_open);
  ctx.mark("terminal", regions.grid.max.x - 3, regions.grid.max.y - 3);
  if (regions.belt) ctx.mark("belt", regions.belt->max.x - 5, regions.belt->max.y - 5);
}

[[maybe_unused]] const bool interactive_registered = (drav::shot::register_scene("interactive", interactive), true);

}  // namespace
