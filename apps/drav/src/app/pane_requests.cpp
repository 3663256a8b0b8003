/*
 * Resolves pane ids through worker replacements, tells workers of an earlier run from live ones,
 * and builds the answers as plain strings. Nothing here sends a message or changes a pane: the
 * refusal and status functions only read the pane passed in, taking the terminal's lock while a
 * program's screen is copied. The texts tell the model what to do next, so one that says NOT
 * delivered must go out only when nothing was submitted.
 */
#include "app/pane_requests.h"

#include <algorithm>
#include <mutex>

#include "drav/shell/grid.h"
#include "drav/shell/pty_session.h"
#include "drav/shell/terminal.h"
#include "pane/interactive/terminal_input.h"
#include "pane/text_util.h"

namespace drav::app {

namespace {

bool reads(PaneRequestKind k) { return k == PaneRequestKind::ReadPane || k == PaneRequestKind::ReadAgent; }

}  // namespace

ResolvedTarget resolve_worker_target(const std::map<std::uint64_t, std::uint64_t>& substitutions,
                                     std::uint64_t pane_id) {
  ResolvedTarget r{pane_id, false};
  // The hop limit also ends a cycle such as 7 to 9 to 7. With 7 to 9 and 9 to 12 in the map, pane
  // 7 resolves to 12 with replaced set.
  for (std::size_t hop = 0; hop < kMaxSubstitutionHops; ++hop) {
    auto it = substitutions.find(r.pane_id);
    if (it == substitutions.end()) break;
    r.pane_id = it->second;
    r.replaced = true;
  }
  return r;
}

bool is_live_worker(const agent::OrchestrationWorker& w) { return !w.restored && !w.previous_session; }

std::optional<std::string> previous_run_answer(const std::vector<agent::OrchestrationWorker>& workers,
                                               std::uint64_t target, PaneRequestKind kind) {
  const agent::OrchestrationWorker* earlier = nullptr;
  for (const auto& w : workers) {
    if (w.pane_id != target) continue;
    // One live record outweighs the old ones wherever it stands in the list, so the loop must not
    // stop at the first old record.
    if (is_live_worker(w)) return std::nullopt;
    // Of several old records the first supplies the name.
    if (!earlier) earlier = &w;
  }
  if (!earlier) return std::nullopt;
  const std::string name = "\"" + earlier->name + "\"";
  // A read has to stop the model from polling, while a message has to say that nothing arrived,
  // hence two texts.
  if (reads(kind))
    return "status: DETACHED\n" + name +
           " ran in a PREVIOUS session and is not running \u2014 Drav does not restore terminal sessions. Its "
           "transcript is saved as its own conversation and the user can open it from the fleet strip, but you "
           "cannot poll it and it will never report. Do not wait for it: treat its result as unavailable, and "
           "spawn a fresh worker if the task still needs doing.";
  return "NOT delivered \u2014 " + name +
         " ran in a PREVIOUS session and is not running. Nothing received this message. The user can open its "
         "conversation from the fleet strip and continue it there; from here, spawn a fresh worker if the task "
         "still needs doing.";
}

std::string pane_not_found_answer(PaneRequestKind kind, std::uint64_t pane_id) {
  const bool worker = kind == PaneRequestKind::MessageAgent || kind == PaneRequestKind::ReadAgent;
  return std::string(worker ? "Worker pane " : "Pane ") + std::to_string(pane_id) + " not found.";
}

std::string with_substitution_prefix(const std::string& answer) {
  return "(WORKER SUBSTITUTED: the original CLI harness failed to start, and a drav-agent replacement now "
         "carries the same task \u2014 this is the replacement's state. Report this substitution in the "
         "worker's roll-up entry.) " +
         answer;
}

std::string open_pane_answer(std::uint64_t pane_id, const std::optional<std::string>& command) {
  std::string running;
  // An empty command is treated like none, so the answer never shows an empty pair of backquotes.
  if (command && !command->empty()) running = " running `" + *command + "`";
  return "Opened background pane id " + std::to_string(pane_id) + running + ".";
}

std::string ran_in_pane_answer(std::string_view command, std::uint64_t pane_id) {
  return "ran `" + std::string(command) + "` in pane " + std::to_string(pane_id);
}

std::string sent_to_interactive_answer(std::uint64_t pane_id) {
  return "sent to pane " + std::to_string(pane_id) + " (interactive agent)";
}

std::string spawned_worker_answer(std::uint64_t pane_id, std::string_view model) {
  const auto id = std::to_string(pane_id);
  return "Spawned background worker agent (pane id " + id + ", model " + std::string(model) +
         "). Poll it with read_agent(" + id + ").";
}

std::string not_a_worker_answer(std::uint64_t pane_id) {
  return "Pane " + std::to_string(pane_id) + " is not a Drav-agent worker.";
}

std::string interactive_send_bytes(std::string_view text, bool bracketed) {
  // One paste helper for every write, so an ESC in the text never ends the paste early.
  std::string out = pane::paste_bytes(text, bracketed);
  // The carriage return is added after the finished paste, outside its brackets when there are
  // any, so the program gets it as a key press and not as pasted text.
  out += '\r';
  return out;
}

std::optional<std::string> message_refusal(const pane::Pane& pane, std::string_view text) {
  const auto id = std::to_string(pane.id);
  // This check must come first because the next one reads through the agent. A blank message to a
  // busy worker is answered as busy, not as empty.
  if (!pane.agent) return not_a_worker_answer(pane.id);
  if (pane.agent->busy)
    return "NOT delivered \u2014 pane " + id + "'s worker is still RUNNING. Poll read_agent(" + id +
           ") until it reports IDLE, then resend this message.";
  if (pane::is_blank(text)) return "NOT delivered \u2014 the message for pane " + id + " was empty.";
  return std::nullopt;
}

std::string message_sent_answer(std::uint64_t pane_id) {
  return "Sent to worker in pane " + std::to_string(pane_id) + ".";
}

std::string clip_pane_status(std::string_view text) {
  auto t = pane::trim_space(text);
  std::size_t chars = 0;
  // Walk back from the end to where the last 4,000 characters begin.
  std::size_t cut = t.size();
  while (cut > 0) {
    // Steps back over UTF-8 continuation bytes to the lead byte, so the cut never falls inside a
    // character.
    std::size_t start = cut - 1;
    while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
    // Reached only when a character remains beyond the limit: a text of exactly 4,000 comes back
    // whole, one of 4,001 loses its first character and gains the marker.
    if (chars == kPaneStatusChars) {
      return "\u2026[earlier output omitted]\n" + std::string(t.substr(cut));
    }
    ++chars;
    cut = start;
  }
  return std::string(t);
}

std::string terminal_pane_status(const pane::Pane& pane) {
  std::string text;
  if (pane.interactive) {
    // An interactive pane may have no terminal; the text then stays empty.
    auto& term = pane.interactive->session.terminal;
    if (term) {
      // The lock covers only the copying of the screen; clipping works on the copy after it is
      // released.
      std::lock_guard g(term->lock);
      text = shell::screen_text(term->terminal.grid);
    }
  } else {
    // With 5 blocks this takes indexes 2 to 4; with none, n is 0, the loop does not run and the
    // status is empty.
    const std::size_t n = std::min<std::size_t>(3, pane.blocks.size());
    for (std::size_t i = pane.blocks.size() - n; i < pane.blocks.size(); ++i)
      text += "$ " + pane.blocks[i].command + "\n" + pane.blocks[i].output + "\n";
  }
  return clip_pane_status(text);
}

}  // namespace drav::app
