/*
 * Runs a review as a second process and covers both ends of its pipes. The parent side starts the
 * child with an adjusted environment, writes one line of JSON instructions to its standard input,
 * and waits a limited time for one line of JSON back. The child side reads that line, runs a
 * single headless turn with a short list of reading tools and an approver that refuses each
 * request, and prints the outcome. The two ends share the JSON descriptions of both structs, so a
 * field changed there changes both directions. The provider table also feeds two steps: collecting
 * the user's own keys and removing those variables from the child's environment.
 */
#include "agent/headless/review_task.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include "agent/harness/threads.h"
#include "agent/neighbours.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/limited_run.h"
#include "drav/platform/process_tree.h"
#include "drav/shell/login_env.h"
#include "logsink/events.h"
#include "startup/review_roots.h"

namespace drav::agent {
namespace fs = std::filesystem;

namespace {

// Upper bound for one line in either direction, 64 << 20 = 67,108,864 bytes. A line that the
// bounded reader does not return as a whole line counts as no line at all.
constexpr std::size_t kLineLimit = 64u << 20;
constexpr std::string_view kPrefix = "drav-review: ";


// Repeats write until the whole text is out, since a pipe may accept only part of it. An
// interrupted call is retried; any other failure returns false with errno still set by write,
// which run_review_child reads for its message.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const auto n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Every line of the child's answer channel, until its end or a line that is not UTF-8.
void answer_reader(platform::UniqueFd fd, core::Sender<std::string> tx) {
  // The reader owns the descriptor from here on. Leaving the loop for any reason ends the thread
  // and drops the sender, and that is how the parent learns that no further answer will come.
  relay::FdReader reader(std::move(fd), relay::kPumpBuffer);
  for (;;) {
    auto l = relay::read_bounded_line(reader, kLineLimit);
    if (l.kind != relay::BoundedLine::Kind::Line) break;
    // The line end is already gone, so a CRLF line would otherwise keep its carriage return.
    if (l.text.ends_with('\r')) l.text.pop_back();
    if (!core::is_valid_utf8(l.text)) break;
    if (!tx.send(std::move(l.text))) break;  // nobody listens any more
  }
  reader.close();
}

}  // namespace

// One row per provider: the id used as the key name in the JSON, a label, and the environment
// variable. run_review_child removes each variable listed here from the child's environment, so a
// new row takes effect there as well.
const std::array<OwnKeyProvider, 11>& own_key_providers() {
  static constexpr std::array<OwnKeyProvider, 11> rows = {{
      {"groq", "Groq", "GROQ_API_KEY"},
      {"gemini", "Gemini", "GEMINI_API_KEY"},
      {"openai", "OpenAI", "OPENAI_API_KEY"},
      {"anthropic", "Anthropic", "ANTHROPIC_API_KEY"},
      {"deepseek", "DeepSeek", "DEEPSEEK_API_KEY"},
      {"moonshot", "Moonshot", "MOONSHOT_API_KEY"},
      {"glm", "GLM", "GLM_API_KEY"},
      {"xai", "xAI", "X_AI_API"},
      {"minimax", "MiniMax", "MINIMAX_API"},
      {"alibaba", "Alibaba (Qwen)", "ALIBABA_API_KEY"},
      {"nvidia", "NVIDIA (NIM)", "NVIDIA_API_KEY"},
  }};
  return rows;
}

// Collects keys in table order. A variable that is unset, not UTF-8 or only white space is skipped
// without a message, and surrounding white space is cut, so " abc " becomes "abc".
std::vector<OwnKey> own_provider_keys() {
  std::vector<OwnKey> out;
  for (const OwnKeyProvider& p : own_key_providers()) {
    const char* v = std::getenv(std::string(p.variable).c_str());
    if (!v || !core::is_valid_utf8(v)) continue;
    const std::string_view key = core::trim(v);
    if (!key.empty()) out.push_back({std::string(p.id), std::string(key)});
  }
  return out;
}

// Writes one JSON object that maps provider id to key. If a provider occurs twice in the list, the
// later key replaces the earlier one. O_EXCL makes the open fail when keys.json already exists, so
// the folder has to be one without it.
bool write_child_keys_file(const fs::path& folder, const std::vector<OwnKey>& keys) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return false;
  json::Value v = json::Value::object();
  for (const OwnKey& k : keys) v[k.provider] = k.key;
  const std::string text = json::write_value_text(v, true);
  // Created new and private: the file holds the user's model keys.
  const int fd = ::open((folder / "keys.json").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = write_all(fd, text);
  // close stands on the left so that it runs even after a failed write. Its own result counts too,
  // because some file systems report a write error only then.
  return ::close(fd) == 0 && ok;
}

// These names are the keys on the pipe: run_review_child writes them and run_review_task_on reads
// them back.
const json::TypeDesc& json_desc(json::Tag<ReviewInstructions>) {
  static const json::TypeDesc d = json::record<ReviewInstructions>("ReviewInstructions")
                                      .field<&ReviewInstructions::root>("root")
                                      .field<&ReviewInstructions::prompt>("prompt")
                                      .field<&ReviewInstructions::model>("model")
                                      .field<&ReviewInstructions::deadline_secs>("deadline_secs")
                                      .no_array_form()
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<ReviewOutcome>) {
  static const json::TypeDesc d = json::record<ReviewOutcome>("Outcome")
                                      .field<&ReviewOutcome::end>("end")
                                      .field<&ReviewOutcome::model>("model")
                                      .field<&ReviewOutcome::reads>("reads")
                                      .no_array_form()
                                      .done();
  return d;
}

// Refuses without looking at the kind, the detail or the deadline, so the turn is never held up
// waiting for a person.
ApprovalVerdict ReviewApprover::decide(std::uint8_t, std::string_view, TaskDeadline, const std::function<bool()>&) {
  return {ApprovalVerdict::Refused};
}
std::string ReviewApprover::approved_note() { return "\u2705 Approved."; }
std::string ReviewApprover::refused_note() { return "\u2717 Refused \u2014 a pull-request review is read-only."; }

// Returns the outcome from the child's first answer line, or an error that names the stage that
// failed. The call blocks until the child has been waited for, and each path after a successful
// spawn goes through end_child, so no zombie is left. The child's exit code is not looked at; only
// the answer line counts.
Result<ReviewOutcome> run_review_child(const std::string& run_token, const fs::path& work_dir,
                                       const fs::path& home, const ReviewInstructions& instructions,
                                       const ReviewChildTimings& timings) {
  std::error_code ec;
  // Reading the link gives the path of the running binary, so both ends normally speak the same
  // JSON. With timings.program set, ec stays clear and the check below passes.
  const fs::path self = timings.program ? *timings.program : fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find Drav's own binary: " + ec.message(), io_kind_from_errno(ec.value()));
  platform::Command cmd = platform::scrubbed_command(self.string());
  cmd.args({"review", "--child"}).current_dir(work_dir);
  // Settings and data are looked up under the given home instead of the user's. The ceiling keeps
  // Git, when started in a folder below work_dir, from climbing up to a repository outside it.
  cmd.env("DRAV_TOKEN", run_token)
      .env("HOME", home.string())
      .env("XDG_DATA_HOME", (home / ".local" / "share").string())
      .env("GIT_CEILING_DIRECTORIES", work_dir.string())
      .env_remove("DRAV_API_KEY")
      .env_remove("GITHUB_TOKEN")
      .env_remove("INPUT_GITHUB-TOKEN");
  for (const OwnKeyProvider& p : own_key_providers()) cmd.env_remove(std::string(p.variable));
  cmd.env_remove("APPDATA");
  // The run token must reach the child although the command scrubs the session secrets.
  cmd.scrub_secrets(false);
  cmd.set_stdin(platform::Stdio::piped()).set_stdout(platform::Stdio::piped()).set_stderr(platform::Stdio::inherit());
  // This thread waits for the child: a review killed outright stops its child too.
  cmd.parent_death_signal(SIGTERM);
  auto child = cmd.spawn();
  if (!child) return fail("cannot start the review process: " + child.error().message);

  // Waits in both cases, since a killed child also has to be reaped.
  auto end_child = [&](bool kill) {
    if (kill) platform::kill_child_tree(*child);
    (void)child->wait();
  };
  if (!child->stdin_pipe) {
    end_child(true);
    return fail("the review process has no stdin");
  }
  {
    // The pipe is closed at the end of this block, so the child sees the end of its input right
    // after the one line.
    platform::UniqueFd in = std::move(child->stdin_pipe);
    const std::string line = json::to_json(instructions) + "\n";
    if (!write_all(in.get(), line)) {
      // errno is copied first, because closing the pipe and killing the child may both change it.
      const int err = errno;
      in.reset();
      end_child(true);
      return fail("cannot hand the review its instructions: " + std::string(std::strerror(err)), io_kind_from_errno(err));
    }
  }
  if (!child->stdout_pipe) {
    end_child(true);
    return fail("the review process has no stdout");
  }
  auto [tx, rx] = core::unbounded_channel<std::string>();
  // A refused start closes the channel: the review ends without an answer.
  core::spawn_named_or_log("review-answer", [out = std::move(child->stdout_pipe), tx = std::move(tx)]() mutable {
    answer_reader(std::move(out), std::move(tx));
  });

  // The child starts its own deadline only after it has set itself up, so grace has to cover that
  // start and the writing of the answer. With 600 s in the instructions and the default grace of
  // 60 s, the parent waits 660 s.
  const auto limit = std::chrono::seconds(instructions.deadline_secs) + timings.grace;
  auto first = rx.recv_timeout(limit);
  if (first) {
    // An answered child that lingers (a tool's grandchild holding it) is ended after a while.
    const auto until = std::chrono::steady_clock::now() + timings.after_answer;
    // Polls every 20 ms, up to 10 s by default, so that a child that has answered can exit by
    // itself.
    while (!child->try_wait() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    end_child(!child->reaped());
  } else {
    end_child(true);
  }
  // A timeout means the child was still silent at the limit. Otherwise the reader ended first: the
  // child closed its output, sent an unreadable line, or the reader thread did not start.
  if (!first) {
    if (first.error() == core::RecvTimeoutError::Timeout)
      return fail("the review process did not end within " + std::to_string(limit.count()) + " s");
    return fail("the review process ended without an answer");
  }
  auto outcome = json::from_json<ReviewOutcome>(core::trim(*first));
  if (!outcome) return fail("the review process answered in a shape Drav does not read");
  return std::move(*outcome);
}

// Returns 2 when no usable instructions arrive and 0 once they have been understood, even if the
// turn could not start; that case is told by a bad_spec outcome.
int run_review_task_on(int in_fd, int out_fd, const ReviewTaskTimings& timings) {
  auto [tx, rx] = core::unbounded_channel<std::string>();
  // Reading on a thread lets the wait below have a limit, which a plain blocking read would not.
  // The thread holds only its own copies, so it may outlive this function while still blocked.
  core::spawn_named_or_log("review-input", [in_fd, tx = std::move(tx)]() mutable {
    relay::FdReader reader(platform::UniqueFd(in_fd), relay::kPumpBuffer);
    auto l = relay::read_bounded_line(reader, kLineLimit);
    if (l.kind == relay::BoundedLine::Kind::Line) (void)tx.send(std::move(l.text));
    (void)reader.release();
  });

  auto answer = [&](ReviewOutcome o, int code) {
    (void)write_all(out_fd, json::to_json(o) + "\n");
    return code;
  };
  auto bad_spec = [&](std::string message, int code) {
    return answer({task_outcome("bad_spec", std::move(message)), std::nullopt, {}}, code);
  };
  auto line = rx.recv_timeout(timings.instructions_wait);
  std::optional<ReviewInstructions> instructions;
  // Silence, a closed input and malformed JSON all leave instructions empty and end in the same
  // answer.
  if (line)
    if (auto s = json::from_json<ReviewInstructions>(core::trim(*line))) instructions = std::move(*s);
  if (!instructions) return bad_spec("the review never received its instructions", 2);
  std::error_code ec;
  if (!fs::is_directory(instructions->root, ec)) return bad_spec("the review's folder is not a directory", 0);

  const fs::path root(instructions->root);
  app::register_review_root(root);
  shell::start_env_capture();
  AgentSession s = AgentSession::make(root, std::nullopt, 0);
  s.focus_input = false;
  // An empty model keeps the session's own default. "auto" is set without a message, and a model
  // that no longer resolves falls back to auto with a log event and a note on standard error.
  if (const auto model = core::trim(instructions->model); !model.empty()) {
    const auto pin = resolve_model_pin(model);
    if (model == "auto" || !pin.id) {
      if (model != "auto") {
        logsink::log_retired_pin_event("pr_review", model);
        note_to_stderr(kPrefix, "the model " + std::string(model) + " is no longer offered \u2014 the review runs on auto");
      }
      s.model = "auto";
    } else {
      s.model = *pin.id;
    }
  }
  s.allowed_tools = std::vector<std::string>{"read_file", "list_dir", "grep", "find_files", "glob"};
  s.submit_input(instructions->prompt, root);
  // submit_input reports nothing here, so the running flag is the sign that a turn began.
  if (!s.turn_running) return bad_spec("the review did not start a turn", 0);

  ReviewApprover approver;
  const HeadlessEnd end = run_headless_task(s, task_deadline_after(instructions->deadline_secs), approver);
  note_to_stderr(kPrefix, "the review's turn ended: " + task_summary_lines(end));
  ReviewOutcome o;
  o.end = session_task_outcome(s, end);
  if (!s.model.empty()) o.model = s.model;
  // Lists each path once, in the order first read: a, b, a gives a, b. The match is on the tool
  // item's title, so a change to that wording would leave the list empty.
  std::set<std::string> seen;
  for (const auto& it : s.items)
    if (auto* t = it.as<chat::Tool>(); t && t->title == "Read file" && seen.insert(t->detail).second)
      o.reads.push_back(t->detail);
  return answer(std::move(o), 0);
}

int run_review_task() {
  // Only the answer line on the real standard output: a stray print goes to standard error.
  const int out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  // The copy is made before descriptor 1 is pointed at standard error, or the answer pipe would be
  // lost. It is numbered 3 or higher and closes on exec, so programs started by tools do not hold
  // the pipe open.
  if (out < 0) return 2;
  ::dup2(2, 1);
  // Stopped by its review (or by the review's death), it ends its probes first.
  platform::end_fact_children_on_stop_signal();
  relay::install_turn_tools();
  return run_review_task_on(0, out, {});
}

}  // namespace drav::agent
