#include "pane/runloop.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "drav/core/thread.h"
#include "drav/platform/opener.h"
#include "pane/dictation.h"
#include "pane/run_command.h"
#include "pane/text_util.h"

namespace drav::pane {
namespace {

std::mutex& starter_lock() {
  static std::mutex m;
  return m;
}
ProbeStarter& starter_slot() {
  static ProbeStarter s;
  return s;
}

bool start_probe_thread(core::Sender<PaneContext> tx, std::filesystem::path cwd, std::optional<std::string> nvm,
                        std::optional<PaneContext> previous) {
  ProbeStarter custom;
  {
    std::lock_guard g(starter_lock());
    custom = starter_slot();
  }
  if (custom) {
    custom(std::move(tx), std::move(cwd), std::move(nvm), std::move(previous));
    return true;
  }
  auto st = core::spawn_named("pane-context", [tx = std::move(tx), cwd = std::move(cwd), nvm = std::move(nvm),
                                               previous = std::move(previous)]() mutable {
    collect_pane_context(std::move(tx), std::move(cwd), std::move(nvm), std::move(previous));
  });
  return st.has_value();
}

shell::CommandBlock* find_block(Pane& pane, std::uint64_t id) {
  for (auto& b : pane.blocks)
    if (b.id == id) return &b;
  return nullptr;
}

void poll_interactive(PaneFrame& frame, Pane& pane) {
  if (!pane.interactive) return;
  auto& inter = *pane.interactive;
  std::optional<std::int32_t> exit_code;
  for (;;) {
    auto ev = inter.session.events.try_recv();
    if (!ev) {
      if (ev.error() == core::TryRecvError::Disconnected) exit_code = -1;
      break;
    }
    if (auto* ex = std::get_if<shell::PtyExited>(&*ev)) {
      exit_code = ex->code;
      break;
    }
    // Output is drawn from the live grid, not from the chunks.
  }
  // New output wakes the window through the session, so a program that waits costs no frames.
  if (!exit_code) return;
  std::string screen;
  if (inter.session.terminal) {
    std::lock_guard g(inter.session.terminal->lock);
    screen = shell::screen_text(inter.session.terminal->terminal.grid);
  }
  if (auto* block = find_block(pane, inter.id)) {
    if (!is_blank(screen)) {
      screen.push_back('\n');
      shell::block_append_output(*block, screen);
    }
    shell::block_finish(*block, *exit_code, frame.clock.steady_now());
  }
  pane.focus_prompt_request = true;
  pane.context_refresh_requested = true;
  pane.interactive.reset();
}

// Where a chunk switches the terminal to the alternate screen, or npos.
std::size_t alt_screen_switch(std::string_view text) {
  std::size_t best = std::string_view::npos;
  for (std::string_view seq : {std::string_view("\x1b[?1049h"), std::string_view("\x1b[?1047h"), std::string_view("\x1b[?47h")})
    best = std::min(best, text.find(seq));
  return best;
}

bool on_alt_screen(shell::PtySession& session) {
  return session.terminal && session.terminal->alt_screen.load(std::memory_order_acquire);
}

// A command that took over the screen goes on in the live view, in the same block, as a
// full-screen program named on the list would.
void move_to_interactive(PaneFrame& frame, Pane& pane) {
  InteractiveSession inter;
  if (auto* block = find_block(pane, pane.running_block_id)) {
    inter.program = block->command;
    shell::block_update_lines(*block);
  }
  inter.session = std::move(*pane.session);
  pane.session.reset();
  inter.kind = SessionKind::program();
  inter.id = pane.running_block_id;
  if (inter.session.terminal) {
    std::lock_guard g(inter.session.terminal->lock);
    inter.cols = inter.session.terminal->terminal.grid.cols;
    inter.rows = inter.session.terminal->terminal.grid.rows;
  }
  pane.interactive = std::move(inter);
  frame.ui.request_repaint();
}

// Finishes the exited command's block once its output is styled; until then each frame styles
// one more slice, as while it ran, so the exit of a flood costs no frame the whole rest of it.
// `at_once` (another command exits meanwhile) styles all that is left in this frame.
void finish_styled(PaneFrame& frame, Pane& pane, bool at_once = false) {
  if (!pane.finishing) return;
  shell::CommandBlock* block = find_block(pane, pane.finishing->block_id);
  if (!at_once && block && !block->lines && block->running_lines.seen() < block->output.size()) {
    shell::block_update_lines(*block);
    if (block->running_lines.seen() < block->output.size()) {
      frame.ui.request_repaint();
      return;
    }
  }
  if (block) shell::block_finish(*block, pane.finishing->code, pane.finishing->exited);
  pane.finishing.reset();
}

void poll_running(PaneFrame& frame, Pane& pane) {
  finish_styled(frame, pane);
  if (!pane.session) return;
  // The live view holds one program; a second command beside it keeps to its block.
  const bool may_take_screen = !pane.interactive;
  bool got_output = false;
  bool appended = false;
  for (;;) {
    auto ev = pane.session->events.try_recv();
    std::int32_t code = -1;
    if (!ev) {
      if (ev.error() == core::TryRecvError::Empty) {
        if (may_take_screen && got_output && on_alt_screen(*pane.session)) {
          move_to_interactive(frame, pane);
          return;
        }
        bool more = got_output;
        if (auto* block = find_block(pane, pane.running_block_id)) {
          if (appended || block->running_lines.seen() < block->output.size()) shell::block_update_lines(*block);
          // Styling goes in slices: what is left takes the next frame.
          more = more || block->running_lines.seen() < block->output.size();
        }
        // One more frame lets the list follow the grown output; a quiet command waits for its
        // session's wake instead of drawing every frame.
        if (more) frame.ui.request_repaint();
        return;
      }
    } else if (auto* out = std::get_if<shell::PtyOutput>(&*ev)) {
      // What a full-screen program draws belongs to the live view, not to the block.
      const std::size_t cut = may_take_screen ? alt_screen_switch(out->text) : std::string::npos;
      auto* block = find_block(pane, pane.running_block_id);
      if (block && cut != 0)
        appended = shell::block_append_output(*block, std::string_view(out->text).substr(0, cut)) || appended;
      got_output = true;
      if (cut != std::string::npos) {
        move_to_interactive(frame, pane);
        return;
      }
      continue;
    } else {
      code = std::get<shell::PtyExited>(*ev).code;
    }
    if (auto* block = find_block(pane, pane.running_block_id)) {
      if (code == 0) {
        std::string command = block->command;
        follow_cd_command(pane, command);
      }
      finish_styled(frame, pane, true);
      pane.finishing = Pane::Finishing{block->id, code, frame.clock.steady_now()};
      finish_styled(frame, pane);
    }
    pane.session.reset();
    pane.focus_prompt_request = true;
    pane.context_refresh_requested = true;
    frame.ui.request_repaint();
    return;
  }
}

void poll_context(PaneFrame& frame, Pane& pane) {
  if (pane.context_rx) {
    auto got = pane.context_rx->try_recv();
    if (got) {
      pane.context_rx.reset();
      // The probe runs every few seconds; an unchanged answer leaves nothing to redraw.
      if (*got != pane.context) {
        pane.context = std::move(*got);
        frame.ui.request_repaint();
      }
    } else if (got.error() == core::TryRecvError::Empty) {
      frame.ui.request_repaint_within(kProbeWaitRepaint, kProbeSlack);
      return;
    } else {
      pane.context_rx.reset();
    }
  }
  auto now = frame.clock.steady_now();
  bool requested = pane.context_refresh_requested;
  if (!requested && now - pane.context_refreshed_at <= kProbeInterval) {
    frame.ui.request_repaint_within(kProbeInterval, kProbeSlack);
    return;
  }
  pane.context_refresh_requested = false;
  pane.context_refreshed_at = now;
  auto [tx, rx] = core::make_channel<PaneContext>(std::nullopt);
  pane.context_rx = std::move(rx);
  std::optional<PaneContext> previous;
  if (!requested) previous = pane.context;
  // A thread that cannot start is skipped; the next probe comes after the interval.
  if (!start_probe_thread(std::move(tx), pane.cwd, pane.nvm_version, std::move(previous))) pane.context_rx.reset();
}

void poll_agent(Pane& pane) {
  if (!pane.agent) return;
  pane.agent->poll();
  // A conversation read back from its file (a take-back or another device's copy) takes over.
  if (auto next = std::move(pane.agent->replacement)) pane.agent = std::move(*next);
  if (auto cd = pane.agent->take_pending_cd()) {
    follow_cd_command(pane, *cd);
    pane.context_refresh_requested = true;
  }
}

}  // namespace

ProbeStarter set_probe_starter(ProbeStarter starter) {
  std::lock_guard g(starter_lock());
  return std::exchange(starter_slot(), std::move(starter));
}

void poll_pane(PaneFrame& frame, Pane& pane) {
  poll_interactive(frame, pane);
  poll_running(frame, pane);
  poll_context(frame, pane);
  poll_agent(pane);
  deliver_dictation(pane);
  if (!frame.panes_on_screen && pane.dictation_rx && pane.recording) {
    pane.dictation_rx.reset();
    pane.dictation_hold.reset();
    platform::push_toast("Dictation stopped \u2014 the microphone closed when the panes left the screen.");
  }
  if (pane.agent) pane.agent->maximized = frame.maximized && frame.maximized_pane == pane.id;
}

}  // namespace drav::pane
