// One frame of the session's poll: the probe and background channels, the shell run, the
// turn's updates and the frame pacing; and the streaming answer item.
#include <cmath>
#include <fstream>
#include <mutex>

#include "agent/agent_session.h"
#include "agent/around_turn.h"
#include "agent/context/classify.h"
#include "agent/neighbours.h"
#include "drav/shell/grid.h"
#include "drav/shell/pty_session.h"
#include "drav/core/panic.h"
#include "drav/core/unicode.h"
#include "settings/settings_store.h"

namespace drav::agent {

namespace {
constexpr auto kTurnFrame = std::chrono::milliseconds(60);
constexpr auto kTurnFrameArm = std::chrono::milliseconds(100);
constexpr auto kShellFrame = std::chrono::milliseconds(33);
constexpr auto kPromptFrame = std::chrono::milliseconds(30);
constexpr auto kMemoryFrame = std::chrono::milliseconds(500);

std::mutex& arch_mutex() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& arch_override() {
  static std::optional<std::string> a;
  return a;
}
// The two common machine names are mapped to the names used here and any other is passed on as it
// is. If the file cannot be read, "X64" is assumed.
std::string read_native_arch() {
  std::ifstream in("/proc/sys/kernel/arch");
  std::string machine;
  if (in >> machine) {
    if (machine == "aarch64" || machine == "arm64") return "ARM64";
    if (machine == "x86_64") return "X64";
    return machine;
  }
  return "X64";
}
}  // namespace

const std::string& native_arch() {
  // The file is read once, on the first call; the override is looked up on each call.
  static const std::string real = read_native_arch();
  std::lock_guard g(arch_mutex());
  return arch_override() ? *arch_override() : real;
}

void set_native_arch_for_tests(std::optional<std::string> arch) {
  std::lock_guard g(arch_mutex());
  arch_override() = std::move(arch);
}

void AgentSession::poll() {
  FrameUiContext ui;
  poll(ui);
}

void AgentSession::poll(UiContext& ui) {
  // Kept from before any step of the frame, so that the last line can tell a turn that ended
  // during this frame.
  const bool was_running = turn_running;

  // Started here rather than in the constructor, so that a session made and dropped without
  // ever being shown leaves no network thread behind.
  if (!relay_probe && relay_state == 2) {
    auto [tx, rx] = core::make_channel<bool>(std::size_t{1});
    relay_probe = std::move(rx);
    // Taken before the probe starts, so that any request that reaches the relay meanwhile shows as
    // a changed serial.
    relay_probe_from = relay::relay_reach().serial;
    if (!start_relay_probe(std::move(tx))) drav::panic("failed to spawn thread");
  }

  if (relay_probe) {
    if (auto v = relay_probe->try_recv()) {
      // A probe that gave up (a "/health" that never answered, say) does not outvote a turn
      // that reached the relay meanwhile.
      if (*v || relay::relay_reach().serial == relay_probe_from) relay_state = *v ? 1 : 0;
      relay_probe.reset();
    }
  }
  // Then the state follows what the relay last did for any request, so the footer never
  // contradicts the turn above it.
  if (const auto reach = relay::relay_reach(); reach.serial != relay_reach_seen) {
    relay_reach_seen = reach.serial;
    relay_state = reach.answered ? 1 : 0;
  }
  // One clock read serves the phone and cloud steps of this frame.
  const auto now = around_now();
  poll_phone(ui, now);
  poll_cloud(ui, now);
  poll_plan_question();

  if (preview.url && preview.closed && preview.closed->load()) {
    preview.url.reset();
    preview.closed.reset();
  }

  if (prompt_load) {
    auto got = prompt_load->rx.try_recv();
    if (!got && got.error() == core::TryRecvError::Empty) {
      ui.request_repaint_after(kPromptFrame);
    } else {
      // Taken out of the session before the result is handled, so that sending the prompt finds no
      // load still pending.
      auto load = std::move(*prompt_load);
      prompt_load.reset();
      // A loader that went away without a result is treated as a failed load, so the user still
      // gets a notice naming the prompt.
      library::SlashPromptResult r = got ? std::move(*got)
                                         : library::SlashPromptResult(library::slash_prompt::Failed{
                                               "Drav could not read \xE2\x80\x9C/" + load.name + "\xE2\x80\x9D."});
      if (auto* ready = std::get_if<library::slash_prompt::Ready>(&r)) {
        // The input is cleared only if it still starts with this command; text the user has typed
        // in its place is kept.
        if (core::trim(input_text).starts_with("/" + load.name)) input_text.clear();
        std::string text(core::trim(ready->text));
        last_library_prompt = text;
        if (!text.empty()) send_or_queue(std::move(text), true, load.folder, false);
      } else if (auto* needs = std::get_if<library::slash_prompt::NeedsInputs>(&r)) {
        LibraryRun run{true, needs->name, {}};
        for (const auto& row : needs->inputs)
          if (row.required && core::trim(row.value).empty()) run.missing.push_back(row.name);
        offer_library_run(std::move(run));
      } else if (auto* failed = std::get_if<library::slash_prompt::Failed>(&r)) {
        notice("\xE2\x9C\x97 " + failed->message);
      }
      ui.request_repaint();
    }
  }

  if (account_fetch) {
    if (auto text = account_fetch->try_recv()) {
      notice(std::move(*text));
      account_fetch.reset();
    } else if (text.error() == core::TryRecvError::Disconnected) {
      account_fetch.reset();
    }
  }

  if (memory_channel) {
    bool closed = false;
    // Drained to the end in one frame. If several recalls are waiting, the last one is what stays
    // in `memories`, while saved counts add up.
    while (true) {
      auto u = memory_channel->try_recv();
      if (!u) {
        closed = u.error() == core::TryRecvError::Disconnected;
        break;
      }
      if (auto* m = std::get_if<event::MemoriesRecalled>(&*u)) {
        memories = std::move(m->items);
        memories_changed = true;
      } else if (auto* s = std::get_if<event::MemoriesSaved>(&*u)) {
        // Added in 64 bits and capped, so the count stops at 4294967295 and does not wrap to a
        // small number.
        saved_memories = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{saved_memories} + s->count, UINT32_MAX));
        memories_changed = true;
      }
    }
    if (closed) memory_channel.reset();
    else ui.request_repaint_after(kMemoryFrame);
  }

  if (shell_run) {
    bool closed = false;
    while (true) {
      auto e = shell_run->session->events.try_recv();
      if (!e) {
        closed = e.error() == core::TryRecvError::Disconnected;
        break;
      }
      if (auto* x = std::get_if<shell::PtyExited>(&*e)) {
        shell_run->exit = x->code;
        closed = true;
      }
    }
    if (!closed) {
      ui.request_repaint_after(kShellFrame);
    } else {
      auto run = std::move(*shell_run);
      shell_run.reset();
      std::string output;
      if (run.session->terminal) {
        // The screen is read under the terminal's own lock. A session without a terminal leaves
        // the output empty.
        std::unique_lock lock(run.session->terminal->lock);
        output = shell::screen_text(run.session->terminal->terminal.grid);
      }
      // Each command runs in a shell of its own: a cd that worked moves the conversation's
      // folder, so the next command starts there. The label names the folder as it is.
      const auto cmd = core::trim(run.command);
      if (run.exit == 0 && (cmd == "cd" || cmd.starts_with("cd "))) pending_cd = run.command;
      push_item(ChatItem(std::in_place_index<kShell>, chat::Shell{run.command, std::move(output), run.exit}));
      save_conversation();
    }
  }

  if (shell_stream) {
    bool done = false;
    while (!done) {
      auto c = shell_stream->rx.try_recv();
      if (!c) {
        done = c.error() == core::TryRecvError::Disconnected;
        if (done) {
          shell_stream.reset();
          save_conversation();
        }
        break;
      }
      // The stream holds an index, not a pointer, because `items` may grow and move its contents.
      // If the index is out of range or names another kind of item, the output is dropped but the
      // exit still ends the stream.
      auto* sh = shell_stream->item < items.size() ? items[shell_stream->item].as<chat::Shell>() : nullptr;
      if (c->exit) {
        if (sh) {
          sh->exit = c->exit;
          const auto cmd = core::trim(sh->command);
          // Only a `cd` that succeeded moves the folder, as for the shell run above.
          if (*c->exit == 0 && (cmd == "cd" || cmd.starts_with("cd "))) pending_cd = sh->command;
        }
        shell_stream.reset();
        save_conversation();
        done = true;
      } else if (sh) {
        // Goes through append_capped_output, so a command that prints without end does not grow
        // the item without bound.
        append_capped_output(sh->output.edit(), c->text, "output");
        scroll_to_latest = true;
      }
    }
    ui.request_repaint_after(kShellFrame);
  }

  if (updates) {
    std::vector<AgentEvent> batch;
    bool closed = false;
    while (true) {
      auto u = updates->try_recv();
      if (!u) {
        closed = u.error() == core::TryRecvError::Disconnected;
        break;
      }
      // Collected first and applied afterwards, because applying an update may drop or replace
      // `updates` while it would still be read.
      batch.push_back(std::move(*u));
    }
    const auto counter = turn_counter;
    if (!batch.empty()) apply_updates(ui, batch);
    // An ending drops the channel, and a turn it starts brings a new one.
    if (closed && updates && turn_counter == counter) worker_gone();
  }

  if (turn_running) checkpoint_during_turn();
  // The flag is what counts; the plain copy is taken afresh each frame, so a change made through
  // the flag shows here.
  plan_mode = flag_set(plan_flag);
  // ARM64 machines get a longer pause between the frames of a running turn, 100 ms against 60.
  if (turn_running || shell_stream) ui.request_repaint_after(native_arch() == "ARM64" ? kTurnFrameArm : kTurnFrame);
  else if (memory_channel) ui.request_repaint_after(kMemoryFrame);
  // The fast-forward choice holds for one turn and is cleared in the frame that sees the turn end.
  if (was_running && !turn_running) fast_forward_flag->store(0);
}

// Makes sure that the last item is an unfinished answer, and does nothing if it already is. The
// item is added without a transcript entry, which comes only when update_streaming_item closes the
// answer.
void AgentSession::open_streaming_item() {
  if (!items.empty())
    if (auto* a = items.back().as<chat::Assistant>(); a && !a->done) return;
  chat::Assistant a;
  a.thinking_open = settings::settings_snapshot()->thinking_auto_open;
  items.push_back(ChatItem(std::in_place_index<kAssistant>, std::move(a)));
  ++transcript_items;
}

// Closes the open answer at the end of the items. A finished answer or another kind of item there
// is left alone, so a second call adds no second transcript entry.
void AgentSession::update_streaming_item(std::optional<UsageView> final_usage) {
  if (items.empty()) return;
  auto* a = items.back().as<chat::Assistant>();
  if (!a || a->done) return;
  // An answer that never got text, thinking or usage would stay as an empty bubble; it is removed
  // and its count taken back.
  if (a->text.empty() && a->thinking.empty() && !final_usage) {
    items.pop_back();
    if (transcript_items > 0) --transcript_items;
    return;
  }
  a->done = true;
  a->usage = std::move(final_usage);
  // Thinking that was opened while the answer streamed is folded once it is done.
  a->thinking_open = false;
  // The panels see finished answers.
  TranscriptEntry e{false, a->text, std::nullopt};
  if (a->usage) e.usage = TurnUsage{a->usage->prompt_tokens, a->usage->completion_tokens, a->usage->cached_tokens};
  transcript.push_back(std::move(e));
}

// Estimates how full the model's window is, from 0 to 1. With 40000 characters, two images and a
// `tools_size` of 8000 the sum is 10000 + 2200 + 2000 = 14200 tokens, or 0.071 of a window of
// 200000.
float AgentSession::context_fill() const {
  std::uint64_t chars = 0, images = 0, pdf = 0;
  // The PDF estimate decodes the attachments: it is kept per message until that message's
  // files change.
  if (fill_cache_.size() != history.size() * 3) fill_cache_.assign(history.size() * 3, UINT64_MAX);
  for (std::size_t i = 0; i < history.size(); ++i) {
    const auto& m = history[i];
    chars += m.content.size();
    for (const auto& c : m.tool_calls) chars += c.name.size() + c.arguments.size() + 24;
    images += m.images.size();
    if (m.files.empty()) continue;
    std::uint64_t bytes = 0;
    for (const auto& f : m.files) bytes += f.data_b64.size();
    auto* slot = &fill_cache_[i * 3];
    if (slot[0] != m.files.size() || slot[1] != bytes) {
      slot[0] = m.files.size();
      slot[1] = bytes;
      std::uint64_t pdf_tokens = 0;
      // Each call takes the total so far and returns the new one, so several PDFs in a message add
      // up. Files of other types add nothing here.
      for (const auto& f : m.files)
        if (f.media_type == "application/pdf") pdf_tokens = estimate_pdf_pages(pdf_tokens, f.data_b64);
      slot[2] = pdf_tokens;
    }
    pdf += slot[2];
  }
  std::uint64_t tokens = pdf + tools_size / 4 + 1100 * images + chars / 4;
  const float ratio = load_ratio(token_ratio);
  // The ratio scales the rough estimate: 1.5 turns 14200 into 21300. A ratio of 0 means that there
  // is none to apply, and the estimate stays as it is.
  if (ratio != 0.0f) tokens = static_cast<std::uint64_t>(std::llround(static_cast<double>(tokens) * ratio));
  const std::uint32_t window = context_window_for_model(one_turn_model, model);
  // Guards the division; an estimate beyond the window is capped at 1 below.
  if (window == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(tokens) / static_cast<float>(window));
}

}  // namespace drav::agent
