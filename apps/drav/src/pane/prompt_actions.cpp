/*
 * Carries out what the user asks of a pane from its prompt. Slash commands and attachments leave
 * requests and fields on the pane, while typed lines go on to be run and answers are written
 * straight to the running session. The pane's blocks feed both the history picker and the attached
 * output, and both read them from the newest end.
 */
#include "pane/prompt_actions.h"

#include <algorithm>
#include <set>

#include "agent/session/composer_rules.h"
#include "agent/session/sending.h"
#include "chips/suggest.h"
#include "drav/shell/ansi.h"
#include "drav/shell/pty_session.h"
#include "pane/run_command.h"
#include "history/history_popup.h"
#include "pane/text_util.h"

namespace drav::pane {

void run_typed_command(Pane& pane, std::string_view text, PaneUi& ui) { run_pane_command(pane, text, text, ui); }

// The answer is dropped when no plain command session is open; a program in the live view sits in
// `pane.interactive` and is not reached from here.
void answer_running_command(Pane& pane, std::string line) {
  if (!pane.session) return;
  line.push_back('\r');
  shell::write_input(*pane.session, std::move(line));
}

void run_pane_slash_command(Pane& pane, std::string_view command) {
  if (command == "/plan") {
    request_agent_start(pane, NewSessionKind::Agent, std::nullopt, true);
  } else if (command == "/prompts") {
    pane.drive_request = true;
  } else if (command == "/explorer") {
    pane.explorer_request = true;
  } else if (command == "/open-file") {
    pane.open_file_request = true;
  } else if (command == "/conversations") {
    pane.picker_query.clear();
    pane.picker_selected = 0;
    pane.conversation_picker_request = true;
  } else if (command == "/orchestrate-cli") {
    request_agent_start(pane, NewSessionKind::Orchestrator, std::nullopt);
  } else if (command == "/orchestrate-agent") {
    request_agent_start(pane, NewSessionKind::OrchestratorAgents, std::nullopt);
  } else {
    request_agent_start(pane, NewSessionKind::Agent, std::nullopt);
  }
}

// Blocks hold steady-clock starts, so the unix time is rebuilt as now minus age: with now 1000000
// and a start 90 seconds ago it is 999910. Walking from the newest end keeps the latest run of a
// repeated command.
std::vector<std::pair<std::string, std::uint64_t>> recent_pane_commands(const Pane& pane, const core::Clock& clock) {
  auto since_epoch = clock.system_now().time_since_epoch();
  std::uint64_t now = since_epoch.count() > 0
                          ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count())
                          : 0;
  auto steady = clock.steady_now();
  std::vector<std::pair<std::string, std::uint64_t>> out;
  // The views point into the blocks' own strings, which this function leaves untouched while it
  // walks them.
  std::set<std::string_view> taken;
  for (auto it = pane.blocks.rbegin(); it != pane.blocks.rend() && out.size() < kHistoryPickerCommands; ++it) {
    if (is_blank(it->command)) continue;
    if (!taken.insert(it->command).second) continue;
    std::uint64_t when = now;
    if (it->started) {
      auto age = std::chrono::duration_cast<std::chrono::seconds>(steady - *it->started).count();
      // An age at or beyond the clock's value gives 0 instead of wrapping the unsigned
      // subtraction; a start in the future keeps now.
      if (age > 0) when = static_cast<std::uint64_t>(age) >= now ? 0 : now - static_cast<std::uint64_t>(age);
    }
    out.emplace_back(it->command, when);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

void open_history_picker(Pane& pane, const core::Clock& clock) {
  std::vector<agent::CommandRecord> commands;
  for (auto& [text, time] : recent_pane_commands(pane, clock)) commands.push_back({std::move(text), time});
  history::open_history_popup(pane.history, agent::build_history_entries(commands, chips::load_shell_history().entries(),
                                                                        agent::recent_conversation_prompts(20), {}));
}

void attach_last_output_as_context(Pane& pane) {
  // A command still running is passed over in favour of the newest one that has ended; with none,
  // nothing changes and no notice is set.
  auto it = std::find_if(pane.blocks.rbegin(), pane.blocks.rend(),
                         [](const shell::CommandBlock& b) { return b.state != shell::BlockState::Running; });
  if (it == pane.blocks.rend()) return;
  attach_to_prompt(pane, it->command + "\n" + shell::strip_ansi(it->output));
  set_pane_notice(pane, kAttachedOutputNotice);
}

void attach_to_prompt(Pane& pane, std::string_view text) {
  if (!pane.prompt_text.empty() && pane.prompt_text.back() != ' ') pane.prompt_text.push_back(' ');
  pane.prompt_text += text;
  pane.prompt_attached = true;
  pane.focus_prompt_request = true;
}

}  // namespace drav::pane
