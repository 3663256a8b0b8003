/*
 * Runs a shell command for the model and turns what happened into the text it reads.
 * tool_run_command settles approval, picks a time limit and calls run_local_command, which runs
 * the command remotely or spawns it here. In a local run a reader thread sends lines through a
 * bounded channel to a polling loop; there LineDrain shows some of them live and passes them all
 * to OutputSink, which builds the final text. The loop ends on a stop, an exit or the limit, and
 * at the limit it may hand the child and the channel to the job registry instead of killing the
 * child.
 */
#include "agent/relay_client/tools/local_tools.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "agent/harness/line_readers.h"
#include "agent/preview/preview_links.h"
#include "agent/relay_client/guards/danger.h"
#include "agent/relay_client/tools/jobs.h"
#include "agent/relay_client/guards/readonly_commands.h"
#include "agent/relay_client/guards/secret_guard.h"
#include "agent/relay_client/tools/ssh_runner.h"
#include "agent/relay_client/tools/result_cap.h"
#include "drav/core/log.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/file_io.h"
#include "drav/platform/process_tree.h"

namespace drav::relay {
namespace fs = std::filesystem;
namespace ev = agent::event;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kMiddleMarker = "\n\xE2\x80\xA6[middle truncated]\xE2\x80\xA6\n";

// The reader thread of a run: one line per "\n" (a "\r" before it stays), invalid UTF-8
// replaced, the last unterminated line at the end. A full channel holds the child back.
// The run's output as the model will see it: whole while short; past the shortening
// threshold the whole text streams to the spill file and only the head and a tail ring stay.
class OutputSink {
 public:
  explicit OutputSink(std::optional<fs::path> spill) : spill_path_(std::move(spill)) {}
  ~OutputSink() { flush(); }

  void append(std::string_view s) {
    // Counts bytes over the whole run, also after text has been dropped from the ring; tail()
    // derives its dropped count from it.
    bytes_ += s.size();
    if (!spilled_) {
      text_.append(s);
      chars_ += core::char_count(s);
      // The threshold is in characters, not bytes, and output of exactly kResultCap characters is
      // still returned whole.
      if (chars_ > kResultCap) start_spill();
      return;
    }
    ring_.append(s);
    // Trimming waits until the ring is twice its size, so the cost of erasing from the front is
    // spread over many lines and not paid on each one.
    if (ring_.size() > 2 * kRunTailRing) trim_ring();
    if (file_) {
      pending_.append(s);
      // Writes go out in batches of at least 65,536 bytes; flush() sends the rest.
      if (pending_.size() >= 1 << 16) flush();
    }
  }

  // The last part of the output (at most the ring) and how many bytes came before it.
  std::pair<std::string, std::uint64_t> tail() {
    // Works on a copy and leaves the sink usable, since the hand-over calls finish() after it.
    if (!spilled_) return {text_, 0};
    trim_ring();
    return {ring_, bytes_ - ring_.size()};
  }

  // The text for the model and the spill file when it was shortened.
  std::pair<std::string, std::optional<fs::path>> finish() {
    // Moves the text out, so finish() can be called once only.
    if (!spilled_) return {std::move(text_), std::nullopt};
    flush();
    // The path is returned only when every write and the close succeeded, because a write error
    // may first show at the close. The model is then not pointed to a file that lacks part of the
    // output.
    const bool written = file_ && !write_failed_ && platform::close_file(std::move(*file_)).has_value();
    file_.reset();
    trim_ring();
    std::string out = std::move(head_);
    out.append(kMiddleMarker);
    out.append(core::tail_chars(ring_, kResultHeadTail));
    return {std::move(out), written ? spill_path_ : std::nullopt};
  }

 private:
  // Switches once from whole text to head, ring and file. The text so far seeds all three, so the
  // file begins with the first byte of the output. The head must be taken before text_ is moved
  // away.
  void start_spill() {
    spilled_ = true;
    head_ = std::string(core::truncate_chars(text_, kResultHeadTail));
    if (spill_path_) {
      std::error_code ec;
      // The error is not looked at: if the folder is missing, the open below fails. Without a file
      // the output is still shortened, only with no path to report.
      fs::create_directories(spill_path_->parent_path(), ec);
      auto fd = platform::open_for_write(*spill_path_, 0666);
      if (fd) file_ = std::move(*fd);
    }
    pending_ = std::move(text_);
    ring_ = pending_;
    trim_ring();
    text_ = {};
    flush();
  }

  void trim_ring() {
    if (ring_.size() <= kRunTailRing) return;
    // The cut is in bytes and may land inside a UTF-8 character. Bytes of the form 10xxxxxx are
    // skipped, so for E2 82 AC a cut at 82 moves past AC and the ring starts on a whole character.
    std::size_t cut = ring_.size() - kRunTailRing;
    while (cut < ring_.size() && (static_cast<unsigned char>(ring_[cut]) & 0xC0) == 0x80) ++cut;
    ring_.erase(0, cut);
  }

  void flush() {
    if (!file_ || pending_.empty()) return;
    // A failure is remembered and not retried; the run goes on and finish() then withholds the
    // path.
    if (!platform::write_all(file_->get(), pending_)) write_failed_ = true;
    pending_.clear();
  }

  std::optional<fs::path> spill_path_;
  std::string text_;
  std::size_t chars_ = 0;
  std::uint64_t bytes_ = 0;
  bool spilled_ = false;
  std::string head_;
  std::string ring_;
  std::string pending_;
  std::optional<platform::UniqueFd> file_;
  bool write_failed_ = false;
};

// Takes the waiting lines into the sink; the pane sees at most a screenful of them per poll.
struct LineDrain {
  // These refer to locals of the run, so the drain must not outlive them or be used once the
  // receiver has been moved to a job.
  core::Receiver<std::string>& lines;
  OutputSink& sink;
  const agent::EventSender& sender;
  std::optional<std::string>& link;
  std::size_t live = 0;
  std::size_t hidden = 0;

  // The live limit affects the pane only; hidden lines still reach the sink and so the model's
  // text.
  void take(std::string line) {
    if (live < kLiveLinesPerPoll) {
      ++live;
      agent::post_event(sender, ev::ToolOutput{line});
    } else {
      ++hidden;
    }
    // The plain substring test spares most lines the fuller search. A later link replaces an
    // earlier one.
    if (line.find("http") != std::string::npos)
      if (auto found = agent::find_preview_links(line)) link = std::move(found);
    line.push_back('\n');
    sink.append(line);
  }

  // Closes one poll: reports how many lines were held back and resets the counts, so the next poll
  // may show lines again.
  void end_poll() {
    if (hidden > 0)
      agent::post_event(sender, ev::ToolOutput{"\xE2\x80\xA6[" + std::to_string(hidden) + " more lines not shown live]"});
    live = 0;
    hidden = 0;
  }

  // Lines already waiting; true when the reader has ended and nothing is left.
  bool drain_now() {
    for (;;) {
      auto l = lines.try_recv();
      if (!l) {
        end_poll();
        // Empty only means that nothing is waiting now; Disconnected means that no more lines can
        // come.
        return l.error() == core::TryRecvError::Disconnected;
      }
      take(std::move(*l));
    }
  }

  // Lines until the deadline; true when the reader has ended and nothing is left.
  bool drain_until(Clock::time_point deadline) {
    for (;;) {
      auto l = lines.recv_deadline(deadline);
      if (!l) {
        end_poll();
        return l.error() == core::RecvTimeoutError::Disconnected;
      }
      take(std::move(*l));
    }
  }

  // Goes to the pane past the live limit and into the sink as well, so the model also reads why
  // the run ended.
  void note(const std::string& text) {
    agent::post_event(sender, ev::ToolOutput{text});
    sink.append("\n" + text + "\n");
  }
};

// Rounds down: 1,500 ms gives "1".
std::string whole_seconds(std::chrono::milliseconds d) { return std::to_string(d.count() / 1000); }

RunClock& run_clock() {
  static RunClock clock;
  return clock;
}

// Both ways to fail before the loop return a message as the text. After that the run ends in one
// of two ways: the child is finished here and its output closed, or the child and its channel pass
// to a job and the function returns early without killing it.
RunOutcome run_on_this_computer(const std::string& command, const fs::path& folder, const agent::SharedFlag& stop,
                                const RunLimit& limit, const agent::EventSender& sender, RunOptions options) {
  RunOutcome out;
  platform::Command cmd = platform::shell_command_in_dir(command, folder);
  cmd.set_stdin(platform::Stdio::null());
  platform::mark_owned(cmd);
  auto started = platform::spawn_merged_output(std::move(cmd));
  if (!started) {
    out.text = "<failed to spawn " + std::string(platform::kHelperShell) + ": " + started.error().message + ">";
    return out;
  }
  auto [child, pipe] = std::move(*started);
  // The clock of this call comes first, then the one set for the process, then the steady clock.
  // It measures the run's age only; the polls and the closing grace use real time.
  RunClock clock = options.clock ? options.clock : run_clock();
  if (!clock) clock = [] { return Clock::now(); };
  auto [tx, rx] = core::make_channel<std::string>(kRunLineQueue);
  auto reader = core::spawn_joined("run-reader", [pipe = std::move(pipe), tx = std::move(tx)]() mutable {
    agent::output_reader_thread(std::move(pipe), std::move(tx));
  });
  if (!reader) {
    log::warn("drav::tools", "run-reader: " + reader.error().message);
    platform::kill_child_tree(child);
    out.text = "<failed to read the command's output: " + reader.error().message + ">";
    return out;
  }

  OutputSink sink(options.spill_file);
  LineDrain drain{rx, sink, sender, out.preview_link};
  const auto start = clock();
  const std::chrono::milliseconds after =
      std::visit([](const auto& l) { return std::chrono::duration_cast<std::chrono::milliseconds>(l.after); }, limit);
  // Stays -1 when the command is stopped or timed out, so such a run cannot pass for exit code 0.
  std::int32_t code = -1;
  bool reader_done = false;
  for (;;) {
    // drain_now stands first in the expression so that it runs on every pass; the other way round,
    // it would be skipped once reader_done is true.
    reader_done = drain.drain_now() || reader_done;
    // The order of the checks decides ties: a stop wins over an exit, and an exit wins over the
    // limit, so a command that has just ended is not reported as timed out or moved to a job.
    if (agent::flag_set(stop)) {
      platform::kill_child_tree(child);
      drain.note("<stopped>");
      break;
    }
    if (auto st = child.try_wait()) {
      code = st->code();
      break;
    }
    if (clock() - start > after) {
      if (const auto* hand = std::get_if<RunHandOver>(&limit)) {
        // Takes in what is waiting before the tail is copied. Lines that come later stay in the
        // channel, which the job's forwarder goes on reading, so each line lands either in the
        // tail or in the forwarded output.
        reader_done = drain.drain_now() || reader_done;
        auto [tail, dropped] = sink.tail();
        const std::uint64_t id = adopt_foreground_into_job(hand->owner, command, folder, start, std::move(child),
                                                           std::move(rx), std::move(tail), dropped);
        // The reader thread keeps filling the channel the job now owns, so it must outlive this
        // call.
        reader->detach();
        // The pane sees the move; the model reads it in the result's header.
        agent::post_event(sender, ev::ToolOutput{"<still running after " + whole_seconds(after) +
                                    "s \xE2\x80\x94 moved to the background as job " + std::to_string(id) + ">"});
        // The model's text covers the output up to the move; what follows is in the job's buffer.
        auto [text, spilled] = sink.finish();
        out.text = std::move(text);
        out.spill_path = std::move(spilled);
        out.moved_to_job = true;
        out.job_id = id;
        return out;
      }
      platform::kill_child_tree(child);
      drain.note("<command timed out after " + whole_seconds(after) + "s>");
      break;
    }
    // Lines are taken as they come; the child and the flags are checked every poll.
    if (reader_done) std::this_thread::sleep_for(kRunPoll);
    else reader_done = drain.drain_until(Clock::now() + kRunPoll);
  }
  (void)child.wait();  // only reaps: an exit seen above has its code, a killed child's is not wanted
  const auto grace_end = Clock::now() + kClosingGrace;
  // The last lines may still be in the pipe after the exit. They are taken in slices of 10 ms, the
  // last one cut to the end of the grace, and the wait stops early once the reader is done.
  while (!reader_done && Clock::now() < grace_end)
    reader_done = drain.drain_until(std::min(grace_end, Clock::now() + std::chrono::milliseconds(10)));
  // A descendant that keeps the pipe open past the grace is left to its reader.
  if (reader_done) reader->join();
  else {
    reader->detach();
  }
  auto [text, spilled] = sink.finish();
  out.text = std::move(text);
  out.spill_path = std::move(spilled);
  out.exit_code = code;
  return out;
}

std::string trim_text(std::string_view s) { return std::string(core::trim(s)); }

// Tells a longer word from a delimiter with text after it in check_heredoc_terminators.
bool is_word_char(char32_t c) { return c == '_' || core::is_alphanumeric(c); }

}  // namespace

// The clock is process-wide and has no lock, so set it while no run is starting on another thread.
// An empty clock brings back the steady clock.
void set_run_clock(RunClock clock) { run_clock() = std::move(clock); }

RunOutcome run_local_command(const std::string& command, const fs::path& folder,
                             const std::optional<RemoteTarget>& remote, const agent::SharedFlag& stop,
                             const RunLimit& limit, const agent::EventSender& sender, RunOptions options) {
  // The remote path uses only the duration of the limit, so it does not move a command to a job.
  // The folder and options are not used either: a remote folder must already be part of the
  // command, as tool_run_command arranges.
  if (remote) {
    const auto after =
        std::visit([](const auto& l) { return std::chrono::duration_cast<std::chrono::milliseconds>(l.after); }, limit);
    RemoteRun run = run_remote_command(*remote, command, SshLimits{stop, after});
    std::string_view rest = run.text;
    // The lines reach the pane after the remote run has ended. "a\nb\n" posts "a" and "b", with no
    // empty line for the final newline; a trailing "\r" is dropped for the pane but stays in the
    // returned text.
    while (!rest.empty()) {
      const std::size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      if (line.ends_with('\r')) line.remove_suffix(1);
      agent::post_event(sender, ev::ToolOutput{std::string(line)});
      rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    }
    RunOutcome out;
    out.text = std::move(run.text);
    out.exit_code = run.exit_code;
    return out;
  }
  return run_on_this_computer(command, folder, stop, limit, sender, std::move(options));
}

// Looks for heredocs that trailing text keeps from closing. In "cat <<EOF\nhi\nEOF > out.txt" the
// last line begins with EOF but is not EOF alone, so the command is refused with advice. With no
// such line, an unclosed heredoc passes.
std::optional<std::string> check_heredoc_terminators(std::string_view command) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = command.find("<<", from);
    if (at == std::string_view::npos) return std::nullopt;
    from = at + 2;
    std::size_t p = at + 2;
    // Here-strings (<<<) and the <<- form are not checked.
    if (p < command.size() && (command[p] == '<' || command[p] == '-')) continue;
    while (p < command.size() && command[p] == ' ') ++p;
    if (p < command.size() && (command[p] == '"' || command[p] == '\'')) ++p;
    const std::size_t d0 = p;
    while (p < command.size() && (std::isalnum(static_cast<unsigned char>(command[p])) || command[p] == '_')) ++p;
    const std::string_view delim = command.substr(d0, p - d0);
    // No plain word follows, as in "<<$X", so there is no delimiter to look for.
    if (delim.empty()) continue;
    std::string_view rest = command.substr(p);
    std::optional<std::string_view> remembered;
    bool closed = false;
    while (!rest.empty()) {
      const std::size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      line = core::trim_start(line);
      if (line == delim) {
        closed = true;
        break;
      }
      // Only the first suspect line is kept for the message. The search goes on, because a proper
      // closing line further down clears it.
      if (remembered || !line.starts_with(delim)) continue;
      const std::string_view after = line.substr(delim.size());
      if (after.empty()) continue;
      const auto first = core::code_points(after).begin();
      // With the delimiter EOF, a line such as EOF2 or EOF_x is a different word and counts as
      // ordinary body text.
      if (is_word_char((*first).value)) continue;
      if (trim_text(after).empty()) continue;
      remembered = line;
    }
    if (closed || !remembered) continue;
    const std::string excerpt(core::truncate_chars(*remembered, 60));
    const std::string d(delim);
    return "<the heredoc opened with <<" + d + " never closes: the line " + excerpt +
           " begins with the delimiter but has trailing text, so " + d +
           " and everything after it is written into the file instead of ending the heredoc. Put the redirect on "
           "the `cat`/command line (e.g. `cat >> file 2>&1 <<'" +
           d + "'`) and end the heredoc with " + d + " alone.>";
  }
}

// Nothing means that no usable limit was given, which is not the same as 0: tool_run_command may
// hand a run without a limit to a job, while 0 is raised to the smallest limit. Examples: -5 gives
// 0, 2.9 gives 2, "+30000" gives 30000 and "30s" gives nothing.
std::optional<std::uint64_t> read_timeout_ms(const ToolArgs& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("timeout_ms");
  if (it == args.end()) return std::nullopt;
  // Must come before the integer test, which also accepts unsigned values; read as signed, those
  // above the int64 range would be misread.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    return v < 0 ? 0 : static_cast<std::uint64_t>(v);
  }
  if (it->is_number_float()) {
    const double v = it->get<double>();
    if (std::isnan(v) || v <= 0) return 0;
    // The bound is 2^64. Converting a double that large to uint64 is undefined, so it is caught
    // before the cast.
    if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
  }
  if (it->is_string()) {
    std::string_view s = core::trim(it->get_ref<const std::string&>());
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      // Tests for overflow before multiplying. At v = 1844674407370955161 the digit 5 still fits
      // and gives the largest uint64, while the digit 6 is refused.
      if (v > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(c - '0')) / 10) return std::nullopt;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
  }
  return std::nullopt;
}

// Only joins the paths: ".." stays in the result and nothing is looked up on disk.
fs::path resolve_tool_path(std::string_view path, const fs::path& base) {
  fs::path p{std::string(path)};
  return p.is_absolute() ? p : base / p;
}

std::string run_folder_note(const ToolCallContext& ctx, const std::optional<fs::path>& workdir) {
  if (!workdir) return {};
  // Compares the spelling only, so /w/x/../app equals /w/app, but symlinks are not followed. A
  // remote folder is always noted.
  if (!ctx.remote && workdir->lexically_normal() == ctx.cwd.lexically_normal()) return {};
  return "\n# runs in " + workdir->string();
}

// Has three results: a refusal, a checked folder, or neither, which means the current folder. A
// missing, null or blank workdir counts as not given.
WorkdirCheck check_run_workdir(const ToolArgs& args, const fs::path& cwd, const std::optional<RemoteTarget>& remote) {
  WorkdirCheck out;
  if (!args.is_object()) return out;
  auto it = args.find("workdir");
  if (it == args.end() || it->is_null()) return out;
  if (!it->is_string()) {
    out.refusal = "<run_command was not run: workdir must be a folder path as a string, not " + it->dump() +
                  ". Pass the folder the command should run in, or leave workdir out.>";
    return out;
  }
  const std::string workdir = trim_text(it->get_ref<const std::string&>());
  if (workdir.empty()) return out;
  const std::string note = workdir.starts_with('~') ? " (`~` is not expanded \xE2\x80\x94 pass the full path)" : "";
  if (remote) {
    // A remote folder is checked on the remote side and kept as written, since this computer's
    // current folder has no bearing on it.
    out.refusal = probe_remote_workdir(*remote, workdir, note);
    if (!out.refusal) out.workdir = fs::path(workdir);
    return out;
  }
  const fs::path resolved = resolve_tool_path(workdir, cwd);
  std::error_code ec;
  // status() follows symlinks, so a link to a folder is accepted as a folder.
  const auto st = fs::status(resolved, ec);
  if (ec || !fs::exists(st)) {
    out.refusal = "<run_command was not run: workdir \"" + workdir + "\" does not exist (resolved to " +
                  resolved.string() + ")" + note + ". Create it first or use a folder that exists.>";
    return out;
  }
  if (!fs::is_directory(st)) {
    out.refusal = "<run_command was not run: workdir \"" + workdir + "\" is not a folder (resolved to " +
                  resolved.string() + ", which is a file). Pass the folder the command should run in.>";
    return out;
  }
  out.workdir = resolved;
  return out;
}

// The order matters: the heredoc check comes before approval, so nobody is asked about a command
// that would be refused anyway, and the tally and card come after it, so a denied command is not
// counted as run.
std::string tool_run_command(ToolRunState& state, std::string_view call_id, const ToolArgs& args,
                             const std::optional<fs::path>& workdir, const ToolCallSite& site, std::uint8_t& outcome,
                             bool* own_spill_note) {
  ToolCallContext& ctx = state.ctx;
  const std::string command = text_arg(args, "command");
  if (hardened(ctx))
    if (auto refusal = check_heredoc_terminators(command)) {
      end_tool_card(outcome, state.sender, kOutcomeDenied);
      return std::move(*refusal);
    }
  // The folder note is part of the text put up for approval, so the user sees where the command
  // would run.
  const std::string detail = command + run_folder_note(ctx, workdir);
  const fs::path run_folder = workdir ? *workdir : ctx.cwd;
  if (!take_preapproved_call(state, call_id)) {
    bool unasked = false;
    // The question is skipped only when the setting allows it, the run is local and all three
    // checks agree: not classed as dangerous, no secret path found, and classed as read-only. A
    // remote command without prior approval is always asked about.
    if (ctx.readonly_unasked && ctx.can_ask && !ctx.remote) {
      std::optional<std::string> run_dir;
      if (workdir) run_dir = workdir->string();
      ToolArgs only = ToolArgs::object();
      only["command"] = command;
      unasked = !classify_dangerous_command(command, ctx.cwd.string(), run_dir) &&
                !check_command_secret_paths("run_command", only, run_folder.string()) &&
                classify_readonly_command(command, program_lookup_in(run_folder.string()));
    }
    if (!unasked && !request_approval(state, site, 0, detail, 0)) {
      end_tool_card(outcome, state.sender, kOutcomeDenied);
      return "<the user denied this command>";
    }
  }
  ++state.tally->commands_run;
  open_tool_card(state.sender, "Run command", command);

  std::string to_run = command;
  // run_local_command ignores the folder for a remote run, so the change of folder is built into
  // the command.
  if (ctx.remote && workdir) to_run = wrap_command_in_workdir(command, workdir->string());
  const std::optional<std::uint64_t> timeout = read_timeout_ms(args);
  RunLimit limit = RunDeadline{};
  // A local run with no timeout given may move to a job at its limit. A given timeout is a
  // deadline that kills, clamped to the allowed range. What remains, such as a remote run without
  // a timeout, gets the default deadline.
  if (!ctx.remote && ctx.harness.tools && !ctx.conversation_id.empty() && !timeout) {
    // The conversation id becomes the job's owner; job_preview_links below must be given the same
    // id to find the job.
    limit = RunHandOver{ctx.conversation_id};
  } else if (timeout) {
    const auto ms = std::clamp<std::uint64_t>(*timeout, kSmallestRunLimit.count(), kLargestRunLimit.count());
    limit = RunDeadline{std::chrono::milliseconds(ms)};
  }
  RunOptions options;
  options.spill_file = spill_file_path(ctx.conversation_id, ctx.turn_id, call_id);
  RunOutcome run = run_local_command(to_run, run_folder, ctx.remote, ctx.cancelled, limit, state.sender, options);

  std::string result;
  if (!run.moved_to_job) {
    // A page is offered only after a local command that exited with 0. No job stands behind it, so
    // the event carries no finished flag.
    if (run.exit_code == 0 && !ctx.remote && run.preview_link)
      agent::post_event(state.sender, ev::PreviewPage{*run.preview_link, std::nullopt, false, nullptr});
    end_tool_card(outcome, state.sender, run.exit_code == 0 ? kOutcomeOk : kOutcomeFailed);
    result = "exit_code=" + std::to_string(run.exit_code) + "\n" + run.text;
  } else {
    // The job may have ended since the move, and then no preview is posted. Otherwise the event
    // carries the job's finished flag.
    if (run.preview_link)
      if (auto links = job_preview_links(run.job_id, ctx.conversation_id, *run.preview_link))
        agent::post_event(state.sender, ev::PreviewPage{links->link, std::nullopt, false, links->finished});
    // The exit code is not known yet, so the card ends as ok once the move has succeeded.
    end_tool_card(outcome, state.sender, kOutcomeOk);
    const std::string id = std::to_string(run.job_id);
    result = "<still running after 120s, so Drav moved it to the background instead of stopping it: it is now job_id=" +
             id + " (this call gave no timeout_ms). Use await_command(job_id=" + id +
             ", pattern=\"<a line it prints when done>\") to wait for it, process_list to see it, process_kill to "
             "stop it. Its output so far:>\n" +
             run.text;
  }
  if (run.spill_path) {
    result += spill_note_for(core::from_utf8_lossy(run.spill_path->native()));
    // Tells the caller that the result already names the spill file. It is only ever set to true
    // here, so the caller must start it at false; null is allowed.
    if (own_spill_note) *own_spill_note = true;
  }
  return result;
}

}  // namespace drav::relay
