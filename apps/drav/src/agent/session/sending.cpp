// Where a sent text goes: the cloud marker, the agent or the shell, the queue or the running
// turn; shell commands and full-screen programs; cloud tasks on their own thread.
#include <ctime>

#include <fmt/format.h>

#include "agent/agent_session.h"
#include "agent/context/classify.h"
#include "agent/saved/conversation_store.h"
#include "agent/context/library_index.h"
#include "agent/session/prompt_run.h"
#include "agent/harness/text_helpers.h"
#include "agent/relay_client/account/cloud_jobs.h"
#include "agent/session/composer_rules.h"
#include "agent/session/sending.h"
#include "drav/core/log.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/opener.h"
#include "drav/shell/pty_session.h"
#include "settings/settings_store.h"

namespace drav::agent {

namespace {

// std::time reports failure as -1, which becomes 0 here.
std::uint64_t unix_seconds_now() {
  const auto t = std::time(nullptr);
  return t < 0 ? 0 : static_cast<std::uint64_t>(t);
}

bool autodetect_shell() { return settings::settings_snapshot()->autodetect_shell_in_agent; }

// Only the leading run of bangs goes: "!! ls " becomes "ls", while "! !ls" becomes "!ls".
std::string strip_bangs(std::string_view s) {
  s = core::trim(s);
  while (s.starts_with('!')) s.remove_prefix(1);
  return std::string(core::trim(s));
}
}  // namespace

std::vector<LibraryPromptRow> usable_library_prompts(const std::filesystem::path& folder) {
  return usable_library_prompts(library_for_folder(folder)->snapshot());
}

// A null snapshot gives an empty list.
std::vector<LibraryPromptRow> usable_library_prompts(const LibraryItems& items) {
  std::vector<LibraryPromptRow> out;
  if (!items) return out;
  for (const auto& it : *items) {
    if (it.kind != LibraryItem::Kind::Prompt || !it.enabled || is_builtin_slash_command("/" + it.name)) continue;
    bool seen = false;
    // Skipped items never reach this check, so a disabled prompt does not block an enabled one of
    // the same name further on.
    for (const auto& o : out) seen |= o.name == it.name;
    if (!seen) out.push_back({it.name, it.description});
  }
  return out;
}

std::vector<SlashEntry> library_slash_entries(const std::vector<LibraryPromptRow>& prompts) {
  std::vector<SlashEntry> out;
  for (const auto& p : prompts) out.push_back({"/" + p.name, flatten_to_one_line(p.description), p.name, 5});
  return out;
}

std::optional<std::string> take_undelivered_steer(SteeringCell& cell) { return cell.take_follow_up(); }

void AgentSession::send_input_box(const std::filesystem::path& folder) { send_input_box(folder, false); }

// Empties the box first, so a path that does not send has to put text back itself. The checks run
// from the narrowest case to the widest: nothing to send, a bare "&", a cloud task, then ordinary
// text.
void AgentSession::send_input_box(const std::filesystem::path& folder, bool steer) {
  std::string text = std::exchange(input_text, std::string());
  focus_input = true;
  prompt_content_height = 0;
  const std::string trimmed(core::trim(text));
  // Attachments alone are enough to send; the text may be blank.
  if (trimmed.empty() && attachments.empty()) return;
  if (trimmed == "&") {
    input_text = "& ";
    platform::push_toast("Type the task after & \xE2\x80\x94 Drav will run it in the cloud");
    return;
  }
  // Returns before shell_override is taken, so a pending flip stays for the next send.
  if (is_cloud_task_text(trimmed)) {
    composer.pending_cloud_task = cloud_task_of(trimmed);
    return;
  }
  // The flip holds for one send and is cleared as it is read.
  const bool flipped = std::exchange(shell_override, false);
  bool natural = true;
  const bool prompt =
      trimmed.starts_with('/') && slash_prompt_request(trimmed, library::library_for_folder(folder)->items);
  // A library prompt or an attachment skips the classifier. A flip then makes natural false only
  // for a prompt without attachments. With autodetection the flip inverts the classifier's answer;
  // without it, text is natural unless flipped.
  if (prompt || !attachments.empty()) natural = flipped ? !attachments.empty() : true;
  else if (autodetect_shell()) natural = classify_prompt(trimmed) != flipped;
  else natural = !flipped;
  send_or_queue(trimmed, natural, folder, steer);
}

// Runs an ordinary command in its own pty session, or leaves an interactive one in
// interactive_request for the pane to open. Each route takes one at a time and gives the text back
// to the box when it is busy.
void AgentSession::run_as_shell_command(std::string display, std::string command, const std::filesystem::path& folder) {
  display = strip_bangs(display);
  command = strip_bangs(command);
  if (command.empty()) return;
  if (shell_run) {
    // Left open by the design: the text goes back to the box with the reason.
    restore_input(display);
    set_status_line(0, "A shell command is still running.");
    return;
  }
  // Noted after the busy check, so a command handed back there is not in the history, but before
  // the spawn, so one that fails to start is.
  note_command(composer.command_history, display, unix_seconds_now());
  const InteractiveKind kind = classify_interactive_command(command);
  if (kind.kind == InteractiveKind::None) {
    auto spawned = shell::spawn_session(command, folder.string(), 100, 40);
    if (!spawned) {
      // A failed start leaves an item in the conversation for the save below, and shell_run stays
      // empty, so the next command is not refused.
      push_item(ChatItem(std::in_place_index<kShell>, chat::Shell{display, "<failed to spawn shell>", -1}));
    } else {
      shell_run = ShellRun{display, std::make_shared<shell::PtySession>(std::move(*spawned)), std::nullopt};
      shell_command_running = true;
    }
    scroll_to_latest = true;
    save_conversation();
    return;
  }
  // A request not yet picked up blocks just like a tool already running; otherwise the newer
  // command would overwrite it.
  if (composer.interactive_request || cli_session) {
    restore_input(display);
    set_status_line(0, "A command-line tool is running \xE2\x80\x94 exit it first.");
    return;
  }
  // The pane's owner opens it in its full-screen view.
  composer.interactive_request = command;
  scroll_to_latest = true;
}

bool interrupt_and_merge(AgentSession& s) {
  std::vector<std::string> parts;
  // Both waiting texts are taken out before end_turn, so that call finds neither of them.
  if (auto steer = take_undelivered_steer(*s.steering)) parts.push_back(std::move(*steer));
  if (auto q = std::exchange(s.queued_message, std::nullopt)) parts.push_back(std::move(*q));
  // Remembered before end_turn, which works on the same session, and set again afterwards if the
  // plan is still there.
  const bool approved = s.plan && s.plan->status == kPlanApprovedStatus;
  s.end_turn(2);
  if (approved && s.plan) s.plan->status = kPlanApprovedStatus;
  if (!parts.empty()) {
    // The box's own text goes last: steer "a", queued "b" and box "c" become "a", "b" and "c" with
    // a blank line between them. If nothing was waiting, the box is left as it is.
    parts.push_back(s.input_text);
    std::string joined;
    for (const auto& p : parts) joined += (joined.empty() ? "" : "\n\n") + p;
    s.input_text = std::move(joined);
  }
  return approved;
}

// Sends the box's text to the cloud, or the latest user message when the box is blank.
void AgentSession::start_cloud_task() {
  // Counts every request, even one that ends below for lack of a prompt.
  ++cloud_task_requests;
  std::string prompt(core::trim(input_text));
  if (prompt.empty())
    for (auto it = items.rbegin(); it != items.rend(); ++it)
      if (it->is_user()) {
        // Stops at the newest user message even if it is blank; older ones are not tried, and the
        // toast below then asks for a prompt.
        prompt = std::string(core::trim(it->plain_text()));
        break;
      }
  if (prompt.empty()) {
    platform::push_toast("Type a prompt first \xE2\x80\x94 Drav will run it in the cloud while you close the laptop");
    return;
  }
  // Shows at most 120 characters, while the request carries the whole prompt. It has to come
  // before the prompt is moved into the request.
  notice("\xE2\x98\x81 Starting cloud task\xE2\x80\xA6\n" + std::string(core::truncate_chars(prompt, 120)));
  relay::CloudRunRequest req;
  req.prompt = std::move(prompt);
  req.conversation_id = current_conversation_id();
  req.model = model;
  // The running turn's folder comes before the session's working folder.
  req.cwd = (turn_folder ? *turn_folder : working_folder).string();
  req.autonomous = autonomous;
  // 7200 seconds are two hours.
  req.deadline_secs = 7200;
  relay::start_cloud_run_job(std::move(req));
}

std::vector<RecentPrompt> recent_conversation_prompts(std::size_t n) {
  std::vector<RecentPrompt> out;
  const ConversationList list = conversation_list_snapshot();
  if (!list) return out;
  // n limits the conversations looked at, not the rows returned: with n at 5, one unreadable file
  // and one without user text leave 3 rows. Each one looked at is loaded from disk, so the cost
  // grows with n.
  for (std::size_t i = 0; i < list->size() && i < n; ++i) {
    const ConversationListEntry& e = (*list)[i];
    const std::optional<SavedConversation> c = load_conversation_file(e.path);
    if (!c) continue;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(e.time.time_since_epoch()).count();
    for (const ChatItem& item : c->items) {
      if (!item.is_user() || core::trim(item.plain_text()).empty()) continue;
      // A file time at or before 1970 is given as 0.
      out.push_back({std::string(item.plain_text()), secs > 0 ? std::uint64_t(secs) : 0});
      break;
    }
  }
  return out;
}

}  // namespace drav::agent
