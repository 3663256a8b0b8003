/*
 * Runs one agent turn as a child process that speaks in lines: instructions and approval answers
 * come in on one descriptor, questions and the final outcome go out on another, and notes go to
 * standard error. A reader thread sorts the input into two channels. run_mcp_task_on waits for the
 * instructions, sets up the session and follows its turn, while McpFolderApprover settles
 * approvals from the folder's grant or by asking over the same lines. run_mcp_task prepares the
 * descriptors and the handling of child processes first, and ends leftover commands last.
 */
#include "agent/headless/mcp_task.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "agent/harness/threads.h"
#include "agent/mcp_serve/folder_grant.h"
#include "agent/neighbours.h"
#include "agent/relay_client/tools/jobs.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/process_tree.h"
#include "drav/shell/login_env.h"
#include "logsink/events.h"
#include "settings/settings_store.h"

namespace drav::agent {

namespace {

// The longest input line accepted, 64 << 20 or 67,108,864; a longer one is skipped with a note and
// does not end the reader.
constexpr std::size_t kTaskLineLimit = 64u << 20;
constexpr std::size_t kAskDetailLimit = 1500;


// Every command the task started ends with it: the task takes back its orphans, so one that
// left its session (setsid) is among its descendants too.
void end_own_commands() {
  relay::kill_tracked_children();
  platform::end_descendants();
}

// One lock for all report lines, whichever descriptor they go to; the local static is created on
// first use.
std::mutex& out_lock() {
  static std::mutex m;
  return m;
}

// The order must match the kind numbers that TaskApprover::decide takes: 2 gives "edit", and 7 or
// more falls back to "command".
std::string_view kind_word(std::uint8_t kind) {
  static constexpr std::string_view kWords[] = {"command",     "background_command", "edit",         "mcp_call",
                                                "secret_read", "destructive_command", "outside_write"};
  return kind < std::size(kWords) ? kWords[kind] : std::string_view("command");
}

// A grant outweighs the ability to ask. The noun depends on the exact words "Editing files", so
// changing them at the caller also changes this sentence.
std::string permission_line(std::string_view what, bool granted, bool can_ask, std::string_view client) {
  if (granted) return fmt::format("{} here: allowed (the user granted this folder in Drav's Settings).", what);
  if (can_ask)
    return fmt::format("{} here: each {} needs the user's OK, which Drav asks for through {}.", what,
                       what == "Editing files" ? "change" : "command", client);
  return fmt::format(
      "{} here: NOT available (the user has not granted this folder in Drav \xE2\x96\xB8 Settings \xE2\x96\xB8 Profiles "
      "\xE2\x96\xB8 Other apps).",
      what);
}

// The reader thread's sending ends. When the reader finishes they are destroyed, and the closed
// channels wake whoever waits for instructions or an answer.
struct Channels {
  core::Sender<mcp_serve::TaskSpec> instructions;
  core::Sender<mcp_serve::TaskAnswer> answers;
};

void mcp_task_line_reader(int fd, Channels ch) {
  relay::FdReader reader(platform::UniqueFd(fd), relay::kPumpBuffer);
  // Held in an optional so that it can be dropped after the first specification, which closes that
  // channel while answers keep flowing.
  std::optional<core::Sender<mcp_serve::TaskSpec>> instructions(std::move(ch.instructions));
  for (;;) {
    auto l = relay::read_bounded_line(reader, kTaskLineLimit);
    if (l.kind == relay::BoundedLine::Kind::End || l.kind == relay::BoundedLine::Kind::Error) break;
    // An overlong line ends up empty like an unreadable one: both are noted and skipped. Only the
    // end of input, a read error or a closed answer channel stops the loop.
    auto m = l.kind == relay::BoundedLine::Kind::Line ? mcp_serve::read_task_wire_request(l.text) : std::nullopt;
    if (!m) {
      note_to_stderr(mcp_task_stderr_prefix, "ignored a line from the MCP server that is not a task message");
    } else if (auto* s = std::get_if<mcp_serve::TaskSpec>(&*m)) {
      if (instructions) {
        (void)instructions->send(std::move(*s));
        instructions.reset();  // a later instructions is discarded
      }
    } else if (!ch.answers.send(std::get<mcp_serve::TaskAnswer>(std::move(*m)))) {
      break;  // nobody listens any more
    }
  }
  (void)reader.release();  // the descriptor stays open for its owner
}

}  // namespace

void write_report_line(int fd, const mcp_serve::TaskWireReport& report) {
  std::string line = mcp_serve::write_task_wire_report(report);
  line += '\n';
  // Held until the whole line is out, because write may accept only part of it and another report
  // could otherwise land in the middle.
  std::lock_guard hold(out_lock());
  std::string_view rest = line;
  while (!rest.empty()) {
    const auto n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // write errors are not reported
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reading tools are listed in every case. If the client can be asked, the editing and command
// tools are offered without a grant, since decide puts each request to the user; create_pdf,
// write_stdin, process_kill and http_request need the grant itself. With only can_ask set the list
// has 10 + 3 + 2 = 15 names.
std::vector<std::string> task_tool_allowlist(bool edit, bool run, bool can_ask) {
  std::vector<std::string> out = {"read_file", "list_dir", "grep",     "find_files",  "glob",
                                  "view_image", "skill",   "todo_write", "update_tasks", "record_decision"};
  if (edit || can_ask) out.insert(out.end(), {"write_file", "edit_file", "delete_file"});
  if (edit) out.push_back("create_pdf");
  if (run || can_ask) out.insert(out.end(), {"run_command", "await_command"});
  if (run) out.insert(out.end(), {"write_stdin", "process_kill", "http_request"});
  return out;
}

std::string folder_permission_lines(std::string_view client, std::string_view folder, bool edit, bool run, bool can_ask,
                                    std::string_view task) {
  return fmt::format(
      "[This task was started by {} through Drav's MCP server, in the folder `{}`. You can read and search files here. "
      "{} {} When you finish, reply with a short summary of what you found or did: it is returned to {} as the task's "
      "result.]\n\n{}",
      client, folder, permission_line("Editing files", edit, can_ask, client),
      permission_line("Running commands", run, can_ask, client), client, task);
}

// The limit counts bytes, and the cut moves back to a character boundary so that no UTF-8 sequence
// is split. For 2000 ASCII characters the first 1500 are kept and 500 are reported as not shown.
std::string ask_detail_text(std::string_view detail) {
  const auto t = core::trim(detail);
  if (t.size() <= kAskDetailLimit) return std::string(t);
  const auto cut = core::floor_char_boundary(t, kAskDetailLimit);
  return fmt::format("{}\xE2\x80\xA6 [{} more characters not shown]", t.substr(0, cut), t.size() - cut);
}

McpFolderApprover::McpFolderApprover(core::Receiver<mcp_serve::TaskAnswer> answers, std::filesystem::path folder,
                                     std::string client, bool can_ask, int out_fd, std::chrono::milliseconds ask_slice)
    : answers_(std::move(answers)),
      folder_(std::move(folder)),
      client_(std::move(client)),
      can_ask_(can_ask),
      out_fd_(out_fd),
      ask_slice_(ask_slice) {}

ApprovalVerdict McpFolderApprover::decide(std::uint8_t kind, std::string_view detail, TaskDeadline deadline,
                                          const std::function<bool()>& handed_off) {
  // Read afresh: a grant the user changed meanwhile counts from this request on.
  const auto access = mcp_serve::folder_grant_access(settings::load_settings_file().mcp_folders, folder_);
  // The run grant covers kinds 0 and 1 and the edit grant covers kind 2. Kinds 3 to 6 fall under
  // neither, so they are asked about or refused even in a fully granted folder.
  if (((kind == 0 || kind == 1) && access.run) || (kind == 2 && access.edit)) {
    // Remembered for approved_note and refused_note, which are called after the verdict and word
    // themselves by it.
    decided_by = "grant";
    return {ApprovalVerdict::Approved};
  }
  if (!can_ask_) {
    decided_by = "policy";
    return {ApprovalVerdict::Refused};
  }
  decided_by = "ask";
  // A fresh number for each question, so a late answer to an earlier one cannot settle this one.
  const std::string id = std::to_string(++ask_count);
  write_report_line(out_fd_, mcp_serve::TaskAsk{id, std::string(kind_word(kind)), ask_detail_text(detail)});
  if (handed_off()) return {ApprovalVerdict::HandedOff};
  for (;;) {
    // Waits in slices so that a hand-over is noticed even while no answer comes.
    auto wait = ask_slice_;
    if (deadline) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= *deadline) return {ApprovalVerdict::Deadline};
      // Rounded up: with 0.4 ms left, rounding down would give a wait of 0 and spin until the
      // deadline.
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
    }
    auto a = answers_.recv_timeout(wait);
    // An answer with another id is dropped and the wait goes on.
    if (a && a->id == id) {
      // Expiry is tested first, so it wins over whatever the approve field holds.
      if (a->expired) return {ApprovalVerdict::Expired};
      return {a->approve ? ApprovalVerdict::Approved : ApprovalVerdict::Refused};
    }
    if (!a && a.error() == core::RecvTimeoutError::Disconnected)
      return {ApprovalVerdict::Unreachable, "the MCP server that started this task went away"};
    if (handed_off()) return {ApprovalVerdict::HandedOff};
  }
}

std::string McpFolderApprover::approved_note() {
  if (decided_by == "grant")
    return "\xE2\x9C\x85 Approved by this folder's MCP permission in Drav \xE2\x96\xB8 Settings \xE2\x96\xB8 Profiles \xE2\x96\xB8 "
           "Other apps.";
  return fmt::format("\xE2\x9C\x85 Approved once, through {}.", client_);
}

std::string McpFolderApprover::refused_note() {
  if (decided_by == "policy")
    return "\xE2\x9C\x97 Refused \xE2\x80\x94 an outside app's task needs this folder's permission in Drav \xE2\x96\xB8 Settings "
           "\xE2\x96\xB8 Profiles \xE2\x96\xB8 Other apps to edit files or run commands, and this MCP client cannot be asked "
           "for a one-off OK.";
  return fmt::format("\xE2\x9D\x8C Declined through {}.", client_);
}

// Returns 2 when no turn could be started and 0 once a turn has ended, however it ended; the
// outcome line tells success from failure.
int run_mcp_task_on(int in_fd, int out_fd, const McpTaskTimings& t) {
  auto [task_tx, task_rx] = core::unbounded_channel<mcp_serve::TaskSpec>();
  auto [ans_tx, ans_rx] = core::unbounded_channel<mcp_serve::TaskAnswer>();
  // Reading needs its own thread because this one blocks inside the turn, where decide waits for
  // answers from the same input.
  core::spawn_named_or_log("mcp-task-input", [in_fd, ch = Channels{std::move(task_tx), std::move(ans_tx)}]() mutable {
    mcp_task_line_reader(in_fd, std::move(ch));
  });

  // Reports an outcome as well as giving the exit code, so the other side gets a closing line even
  // when no turn runs.
  auto bad_spec = [&](std::string_view message) {
    write_report_line(out_fd, task_outcome("bad_spec", std::string(message)));
    return 2;
  };
  auto got = task_rx.recv_timeout(t.instructions_wait);
  if (!got) {
    note_to_stderr(mcp_task_stderr_prefix, "no task instructions arrived within 30 s");
    return bad_spec("the task never received its instructions");
  }
  const mcp_serve::TaskSpec instructions = std::move(*got);
  std::error_code ec;
  // The overload with an error code makes a missing or unreadable path count as no directory
  // instead of throwing.
  if (!std::filesystem::is_directory(instructions.folder, ec)) return bad_spec("the task's folder is not a directory");

  shell::start_env_capture();
  const std::filesystem::path folder(instructions.folder);
  AgentSession s = AgentSession::make(folder, std::nullopt, 0);
  s.focus_input = false;
  // A blank model leaves the session's own choice. A name that does not resolve runs on auto, and
  // only a retired one is logged and noted.
  if (const auto model = core::trim(instructions.model); !model.empty()) {
    const auto pin = resolve_model_pin(model);
    if (pin.id) {
      s.model = *pin.id;
    } else {
      if (pin.retired) {
        logsink::log_retired_pin_event("mcp_task", model);
        note_to_stderr(mcp_task_stderr_prefix, fmt::format("model {} is no longer offered \xE2\x80\x94 the task runs on auto", model));
      }
      s.model = "auto";
    }
  }
  // Must be set before submit_input, which starts the turn. The same three permissions go into the
  // prompt, so what the model is told matches the tools it gets.
  s.allowed_tools = task_tool_allowlist(instructions.edit, instructions.run, instructions.can_ask);
  s.submit_input(folder_permission_lines(instructions.client, instructions.folder, instructions.edit, instructions.run, instructions.can_ask, instructions.task), folder);
  // run_headless_task needs a running turn, so a submission that started none ends here.
  if (!s.turn_running) return bad_spec("the task did not start a turn");

  McpFolderApprover approver(std::move(ans_rx), folder, instructions.client, instructions.can_ask, out_fd, t.ask_slice);
  // The time limit counts from this point, not from the start of the process.
  const HeadlessEnd end = run_headless_task(s, task_deadline_after(instructions.deadline_secs), approver);
  note_to_stderr(mcp_task_stderr_prefix, task_summary_lines(end));
  write_report_line(out_fd, session_task_outcome(s, end));
  return 0;
}

int run_mcp_task() {
  // Only task lines on the real standard output: a stray library print goes to standard error.
  const int out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  // The copy is numbered 3 or higher and closes on exec, so commands started by the task do not
  // inherit the report stream. Without it there is nowhere to report, hence the bare exit code.
  if (out < 0) return 2;
  ::dup2(2, 1);
  // Before any command starts: SIGTERM comes when the server that started the task dies (the
  // parent-death signal) or stops it; the task's commands go first, then the task.
  (void)platform::adopt_orphans();
  platform::end_descendants_on_stop_signal([] { relay::kill_tracked_children(); });
  relay::install_turn_tools();
  const int code = run_mcp_task_on(0, out, {});
  // Runs after the outcome line is written and on each return path of run_mcp_task_on, including a
  // rejected specification.
  end_own_commands();
  return code;
}

}  // namespace drav::agent
