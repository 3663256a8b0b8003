/*
 * Writes an agent session to its conversation file and settles which account the file belongs to.
 * save_conversation runs the steps in order: settle the owner, take a snapshot, serialize it,
 * compare its hash with the last one written, then write the file. The session's path and
 * fingerprint change only after a successful write, so a failed save is tried again by the next
 * call. While another account is current, the path waits in hidden_conversation_file, and it
 * returns to conversation_file once the owner matches again.
 */
#include "agent/session/save_hook.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <string>

#include "agent/agent_session.h"
#include "agent/saved/checkpoint.h"
#include "agent/saved/conversation_file.h"
#include "agent/saved/conversation_store.h"
#include "agent/saved/last_conversation.h"
#include "agent/neighbours.h"
#include "drav/core/atomic_file.h"
#include "drav/core/siphash.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "logsink/events.h"
#include "settings/data_dirs.h"

namespace drav::agent {

namespace fs = std::filesystem;

namespace {

std::string harness_text(std::uint8_t h) {
  switch (h) {
    case 1: return "claude";
    case 2: return "codex";
    case 3: return "shell";
    default: return "drav";
  }
}

// Status 1 is the value kPlanApprovedStatus holds, so an approved plan is saved as "in_progress";
// any number above 2 reads as "abandoned".
std::string plan_status_name(std::uint8_t status) {
  switch (status) {
    case 0: return "awaiting_approval";
    case 1: return "in_progress";
    case 2: return "completed";
    default: return "abandoned";
  }
}

std::uint64_t now_seconds() {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
  return secs < 0 ? 0 : std::uint64_t(secs);
}

// The session's choice in the catalogue's id form ("o3", "o3:high", "auto:genius").
std::string model_choice_text(const AgentSession& s) {
  if (s.model == "auto") return "auto:" + s.model_mode;
  return s.reasoning_variant ? s.model + ":" + *s.reasoning_variant : s.model;
}

}  // namespace

// Builds "<created>-<slug>" from at most 32 letters, digits and spaces of the title; other
// characters, path separators among them, are dropped. Created 1700 with the title "Fix: a/b test"
// gives "1700-Fix-ab-test", and an empty title gives "1700-".
std::string conversation_file_stem(const AgentSession& s) {
  std::string kept;
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.title.size() && n < 32;) {
    auto d = core::decode_utf8_char(s.title, i);
    if (d.length == 0) break;
    if (d.valid && (d.code_point == U' ' || core::is_alphanumeric(d.code_point))) {
      // The original bytes are copied but n counts characters, so a non-ASCII slug can be longer
      // than 32 bytes.
      kept.append(s.title, i, d.length);
      ++n;
    }
    i += d.length;
  }
  // Trimming comes before spaces turn into dashes, so a cut right after a space leaves no dash at
  // the end.
  std::string slug(core::trim(kept));
  for (auto& c : slug)
    if (c == ' ') c = '-';
  return std::to_string(s.created) + "-" + slug;
}

namespace {

// Restores the hidden path only when the session belongs to the given account and has no visible
// file, so a newer path is never overwritten.
void take_back_file(AgentSession& s, const std::string& key) {
  if (s.owner != key || s.conversation_file || !s.hidden_conversation_file) return;
  s.conversation_file = std::move(s.hidden_conversation_file);
  // A moved-from optional still counts as holding a value, so it has to be cleared by hand.
  s.hidden_conversation_file.reset();
}

}  // namespace

void hide_conversation_file(AgentSession& s) {
  // Hiding twice is harmless: with no visible file left, the path hidden first stays in place.
  if (s.conversation_file) s.hidden_conversation_file = std::move(s.conversation_file);
  s.conversation_file.reset();
}

void take_back_conversation_file(AgentSession& s) { take_back_file(s, current_account_key_string()); }

// Has three outcomes: the owner matches and its hidden file comes back; a session without an owner
// takes the current account; or the session belongs to another account, its file is hidden and
// nullopt tells the caller not to write.
std::optional<std::string> save_owner(AgentSession& s) {
  const std::string key = current_account_key_string();
  if (s.owner == key) {
    take_back_file(s, key);
    return key;
  }
  if (s.owner.empty()) {
    s.owner = key;
    // A file saved while signed out comes along into the account, so the signed-out copy
    // cannot be moved in later beside this one; any other file is left and a new one made.
    if (!s.conversation_file) s.conversation_file = std::move(s.hidden_conversation_file);
    s.hidden_conversation_file.reset();
    std::optional<fs::path> moved;
    if (s.conversation_file && !key.empty()) moved = adopt_signed_out_file(*s.conversation_file);
    // Assigned even when nothing was moved: the old path is then dropped and the coming save makes
    // a new file.
    s.conversation_file = moved;
    if (moved) {
      // Without a fingerprint the coming save cannot be skipped, so the moved file gets written.
      s.save_fingerprint.reset();
      hold_conversation_path(*moved);
    }
    return key;
  }
  hide_conversation_file(s);
  return std::nullopt;
}

std::uint64_t fingerprint_bytes(std::string_view bytes) { return core::siphash13(bytes, 0, 0); }

// Reads neither the clock nor the current account; both come from the caller, so owner_uid is the
// owner settled for this save.
SavedConversation conversation_snapshot(const AgentSession& s, const std::string& owner, std::uint64_t now_secs) {
  SavedConversation c;
  c.title = s.title;
  c.created_epoch = s.created;
  const bool orchestrates = s.orchestrate_with_panes || s.orchestrate_with_agents;
  // The order matters when several marks are set: an orchestrating session that also has an
  // ssh_host is saved as Orchestrator, not Remote.
  c.source = orchestrates      ? ConversationSource::Orchestrator
             : s.worker_mark   ? ConversationSource::Worker
             : s.ssh_host      ? ConversationSource::Remote
                               : ConversationSource::App;
  // The real folder, not its "~" display: the hand-off job and the export read it.
  c.cwd = s.context.folder ? core::from_utf8_lossy(s.context.folder->native()) : std::string();
  c.updated_at = now_secs;
  c.orchestrator = orchestrates;
  c.worker_panes.reserve(s.workers.size());
  for (const OrchestrationWorker& w : s.workers)
    c.worker_panes.push_back(SavedWorker{w.pane_id, w.name, harness_text(w.harness), w.model, w.task, w.conversation});
  c.owner_uid = owner;
  c.plan_mode = flag_set(s.plan_flag) || s.plan_mode;
  if (s.plan)
    c.plan = SavedPlan{s.plan->title, s.plan->markdown, s.plan->prompt, plan_status_name(s.plan->status),
                       s.plan->file.value_or("")};
  // A ratio the reader would refuse (non-finite) or never take back is saved as uncalibrated.
  const float ratio = load_ratio(s.token_ratio);
  // Both bounds belong to the range: 0.6 and 1.8 are kept, 1.9 becomes 0.
  c.token_ratio = std::isfinite(ratio) && ratio >= 0.6f && ratio <= 1.8f ? ratio : 0.0f;
  c.auto_approve_edits = s.auto_approve_edits;
  c.auto_approve_commands = s.auto_approve_commands;
  c.token_ratio_epoch = 3;
  if (s.handoff) {
    Handoff h;
    h.job_id = s.handoff->job_id;
    // Negative times become 0, since a cast of -1 to unsigned would give the largest 64-bit value.
    h.deadline = s.handoff->deadline < 0 ? 0 : std::uint64_t(s.handoff->deadline);
    h.branch = s.handoff->branch.value_or("");
    h.repo = s.handoff->repo.value_or("");
    h.started_epoch = s.handoff->started_epoch < 0 ? 0 : std::uint64_t(s.handoff->started_epoch);
    if (s.handoff->cost != 0) h.cost = std::to_string(s.handoff->cost);
    c.handoff = std::move(h);
  }
  c.items = s.items;
  c.model = model_choice_text(s);
  return c;
}

// A session that has an id keeps it as its file name; otherwise a free name is made from the
// title. The id's path is not tested for being taken here, which is left to the no-replace write
// in save_conversation.
fs::path AgentSession::new_conversation_path() {
  const fs::path folder = settings::account_conversations_dir();
  if (conversation_id && !conversation_id->empty()) {
    fs::path p = folder / (*conversation_id + ".json");
    hold_conversation_path(p);
    return p;
  }
  return free_conversation_path(folder, conversation_file_stem(*this));
}

// Logs every failure but shows the notice once; save_warning stays set until a save succeeds.
void AgentSession::report_save_failure(std::string_view stage, std::string_view kind, std::uint64_t bytes, std::string why) {
  logsink::log_conversation_save_failed_event(stage, kind, bytes);
  if (save_warning) return;
  save_warning = true;
  // With no words given, stage and kind make them, as in "serialize failed: InvalidData".
  if (why.empty()) why = std::string(stage) + " failed: " + std::string(kind);
  notice("\xE2\x9A\xA0 This conversation could not be saved to disk (" + why +
         "). It is still on screen \xE2\x80\x94 copy anything you need before closing the pane.");
}

void AgentSession::save_conversation() {
  // Counts calls, including those that end without writing.
  ++saves;
  if (items.empty()) return;
  const auto owner_key = save_owner(*this);
  if (!owner_key) {
    // The flag is shared with report_save_failure, so a session shows one warning of either sort
    // until a save succeeds.
    if (save_warning) return;
    save_warning = true;
    notice(kAccountChangedNotice);
    return;
  }
  auto text = write_saved_conversation(conversation_snapshot(*this, *owner_key, now_seconds()));
  if (!text) {
    report_save_failure("serialize", "InvalidData", 0);
    return;
  }
  const std::uint64_t fp = fingerprint_bytes(*text);
  // An equal hash is not enough: without a file there is nothing on disk to rely on. The
  // checkpoint is queued even when the write is skipped.
  if (save_fingerprint == fp && conversation_file) {
    queue_checkpoint_save(*conversation_file, std::nullopt);
    return;
  }
  // Fixed before the write, because it decides whether an existing file may be replaced: yes for
  // the session's own file, no for a new name.
  const bool fresh = !conversation_file;
  fs::path path = fresh ? new_conversation_path() : *conversation_file;
  auto write = [&](const fs::path& to, bool no_replace) -> std::optional<core::WriteFailure> {
    auto r = replace_store_file(to, *text, no_replace);
    if (r) return std::nullopt;
    return r.error();
  };
  std::optional<core::WriteFailure> failed = write(path, fresh);
  // A new file never lands on another conversation's: at a taken name, take the next free one.
  for (int tries = 0; fresh && failed && failed->kind == IoKind::AlreadyExists && tries < 8; ++tries) {
    // Up to eight more names are tried, nine writes in all; any other kind of failure ends the
    // loop at once.
    path = free_conversation_path(path.parent_path(), conversation_file_stem(*this));
    // The id has to follow the file name, since new_conversation_path builds the name from it.
    conversation_id = path.stem().string();
    failed = write(path, true);
  }
  if (failed) {
    report_save_failure(core::write_stage_name(failed->stage), io_kind_name(failed->kind), text->size(),
                        core::write_refusal_words(path, *failed));
    return;
  }
  save_warning = false;
  save_fingerprint = fp;
  mark_conversation_list_changed();
  notify_conversation_saved(path);
  queue_checkpoint_save(path, std::nullopt);
  hold_conversation_path(path);
  // Must be compared before the next line stores the path, or it would always be false.
  const bool new_file = conversation_file != path;
  conversation_file = path;
  // A conversation started in a pane is the one to continue from its first file on, so a
  // crash before it leaves the pane still leaves it to be continued.
  if (new_file && pane_id != 0) save_last_conversation(path);
}

}  // namespace drav::agent
