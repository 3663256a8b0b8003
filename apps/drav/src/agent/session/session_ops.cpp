// The session's own services apart from what the pane draws: its key, the composer's status line
// and the phone mirror's teardown.
#include <atomic>
#include <mutex>

#include "agent/agent_session.h"
#include "agent/remote/remote.h"
#include "agent/state/model_catalogue.h"
#include "agent/state/pane_neighbours.h"
#include "drav/core/log.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"

namespace drav::agent {

namespace {
std::mutex g_teardown_mutex;
MirrorTeardown& teardown_slot() {
  static MirrorTeardown t;  // empty: the relay's DELETE
  return t;
}
}  // namespace

// The factor is odd, so the multiplication modulo 2^64 is one-to-one: keys stay distinct until the
// counter itself wraps, and since the count starts at 1, the key 0 is not handed out before then.
// The atomic counter lets several threads ask at once.
std::uint64_t AgentSession::next_session_key() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1) * 0x9E3779B97F4A7C15ull;
}

// Auto stores the mode's id in model_mode and the literal "auto" in model, which model_label tests
// for. A catalogue row leaves model_mode as it was.
void AgentSession::set_model(const ModelChoice& choice) {
  if (choice.tag == ModelChoice::Auto) {
    model_mode = std::string(choice.mode().id);
    model = "auto";
    reasoning_variant.reset();
    return;
  }
  model = std::string(choice.catalogue_row().id);
  if (choice.level) reasoning_variant = std::string(*choice.level);
  else reasoning_variant.reset();
}

std::string AgentSession::model_label() const {
  if (model != "auto")
    if (auto row = model_choice_index(model)) {
      std::string label(MODEL_SPECS[*row].label);
      if (reasoning_variant) label += " (" + *reasoning_variant + " reasoning)";
      return label;
    }
  return auto_picked_model && !auto_picked_model->empty() ? "auto \xE2\x86\x92 " + *auto_picked_model : "auto";
}

void AgentSession::set_status_line(std::uint8_t kind, std::string text) {
  if (core::ascii_trim(text).empty()) composer_notice.reset();
  else composer_notice = ComposerNotice{std::move(text), kind};
}

void set_mirror_teardown(MirrorTeardown teardown) {
  std::lock_guard lock(g_teardown_mutex);
  teardown_slot() = std::move(teardown);
}

void spawn_telegram_mirror_teardown(const std::optional<std::string>& mirror_id,
                                    const std::shared_ptr<std::atomic<bool>>& live) {
  if (!mirror_id || !live || !live->load()) return;
  MirrorTeardown run;
  {
    // The hook is copied under the lock and called after its release, so a slow teardown does not
    // block set_mirror_teardown, and a later replacement leaves one already started alone.
    std::lock_guard lock(g_teardown_mutex);
    run = teardown_slot();
  }
  if (!run) {
    start_mirror_teardown(*mirror_id);
    return;
  }
  // The closure owns a copy of the id, because mirror_id is the caller's reference and may be gone
  // once the thread runs.
  auto started = core::spawn_named("tg-teardown", [run, id = *mirror_id] { run(id); });
  if (!started) log::warn("agent", "could not start the phone mirror teardown");
}

}  // namespace drav::agent
