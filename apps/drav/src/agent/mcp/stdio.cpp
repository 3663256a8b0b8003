/*
 * Runs one MCP request against a local program: it starts the program, writes the whole session to
 * its input, waits for a single reply and then ends the process group. Two helper threads read the
 * output pipes, one passing the reply through a channel and the other keeping the end of stderr in
 * a shared buffer. When no result arrives, the failure text is built from how the program ended
 * and from that buffer. This happens before the process is ended, because the text may depend on
 * its exit code.
 */
#include "agent/mcp/stdio.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "agent/mcp/key_store.h"
#include "agent/relay_client/wire/records/stdio_reply.h"
#include "drav/core/channel.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/command.h"
#include "drav/platform/credential_store.h"
#include "drav/platform/file_io.h"
#include "drav/platform/process_tree.h"
#include "drav/shell/login_env.h"

namespace drav::agent::mcp {
namespace {

// Bounds the memory used for a server that writes to stderr without end.
constexpr std::size_t kTailBytes = 2048;

std::mutex g_path_mu;
// Outer empty: use the captured PATH. Outer set with inner empty: act as if the login PATH were
// unknown. Both set: use that text.
std::optional<std::optional<std::string>> g_path_override;

std::optional<std::string> login_path() {
  {
    std::lock_guard lock(g_path_mu);
    if (g_path_override) return *g_path_override;
  }
  return shell::captured_path_var();
}

}  // namespace

// Shared between the reader thread and the thread running the request, and held by shared_ptr so
// the reader may outlive the request. `mu` guards `bytes` and `truncated`; `done_mu` guards
// `finished`.
struct StderrTail {
  std::mutex mu;
  std::deque<char> bytes;
  bool truncated = false;
  std::mutex done_mu;
  std::condition_variable done_cv;
  bool finished = false;

  std::vector<std::string> lines() {
    std::lock_guard lock(mu);
    return stderr_tail_lines(std::string(bytes.begin(), bytes.end()), truncated);
  }
  // Returns at once if the reader has already finished, and gives up quietly after `limit`,
  // leaving whatever was collected so far.
  void wait_drained(std::chrono::milliseconds limit) {
    std::unique_lock lock(done_mu);
    done_cv.wait_for(lock, limit, [this] { return finished; });
  }
};

namespace {

// Reads until end of file or a real error and closes the descriptor on return. The buffer's lock
// is taken after each read, so a silent server never blocks someone asking for the lines.
void stderr_tail_reader(platform::UniqueFd fd, std::shared_ptr<StderrTail> tail) {
  char buf[4096];
  for (;;) {
    auto n = platform::read_some(fd.get(), buf, sizeof buf);
    if (!n) {
      // A signal interrupted the read; the pipe is still good.
      if (n.error().os_code == EINTR) continue;
      break;
    }
    if (*n == 0) break;
    std::lock_guard lock(tail->mu);
    tail->bytes.insert(tail->bytes.end(), buf, buf + *n);
    if (tail->bytes.size() > kTailBytes) {
      // Drops the oldest bytes. With 2,000 held and 100 new ones, 52 go from the front and 2,048
      // stay.
      tail->bytes.erase(tail->bytes.begin(), tail->bytes.begin() + static_cast<long>(tail->bytes.size() - kTailBytes));
      tail->truncated = true;
    }
  }
  {
    std::lock_guard lock(tail->done_mu);
    tail->finished = true;
  }
  tail->done_cv.notify_all();
}

// A closed pipe can be noticed shortly before the process can be reaped, so the exit code is
// polled every 20 ms up to `exit_poll`. The wait for the stderr reader lets the last error lines
// reach the text.
std::string exit_note(std::string_view server, platform::Child& child, StderrTail* tail, const StdioWaits& waits) {
  const auto deadline = std::chrono::steady_clock::now() + waits.exit_poll;
  std::string reason;
  for (;;) {
    if (auto st = child.try_wait()) {
      if (tail) tail->wait_drained(waits.drain);
      reason = "exit code " + std::to_string(st->code());
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      if (tail) tail->wait_drained(waits.drain);
      reason = "it closed its output and was still running, so Drav stopped it";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "<mcp: '" + std::string(server) + "' exited before it answered (" + reason + ")." +
         stderr_tail_note(tail ? tail->lines() : std::vector<std::string>{}) + ">";
}

// Doesn't wait for stderr to drain: the server may still be running and holding it open.
std::string timeout_note(std::string_view server, StderrTail* tail) {
  return "<mcp: '" + std::string(server) +
         "' did not answer within 45 s (Drav waits that long for each request), so Drav stopped it." +
         stderr_tail_note(tail ? tail->lines() : std::vector<std::string>{}) + ">";
}

// The server and whatever it started: npx and shells leave grandchildren in the group.
void end_server(platform::Child& child) {
  const pid_t pid = child.pid();
  // Skipped when the child has already been reaped, for example while its exit code was being
  // asked for. The wait at the end collects the killed child so that no zombie stays behind.
  if (!child.reaped()) {
    (void)platform::kill_group(pid);
    platform::kill_process_tree(pid, child.start_time());
    (void)child.wait();
  }
  (void)platform::kill_group(pid);  // children that left the tree but kept the group
}

}  // namespace

// Turns the raw tail into at most six trimmed, non-empty lines. Invalid UTF-8 is replaced, since
// the cut can fall inside a character.
std::vector<std::string> stderr_tail_lines(std::string_view bytes, bool truncated) {
  const std::string text = core::from_utf8_lossy(bytes);
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    pieces.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // After a cut the first piece may be only the end of a line, so it goes: "ror: x\nfailed" gives
  // "failed". One long line without a newline therefore gives no lines at all.
  if (truncated && !pieces.empty()) pieces.erase(pieces.begin());
  std::vector<std::string> out;
  for (auto& p : pieces) {
    std::string t(core::trim(p));
    if (t.empty()) continue;
    // The limit counts characters, not bytes, so accented text isn't cut sooner.
    if (core::char_count(t) > 300) t = std::string(core::truncate_chars(t, 300)) + "\xE2\x80\xA6";
    out.push_back(std::move(t));
  }
  if (out.size() > 6) out.erase(out.begin(), out.end() - 6);
  return out;
}

// Starts with a space because it is appended to a finished sentence. The lines "a" and "b" come
// out indented by two spaces, one below the other.
std::string stderr_tail_note(const std::vector<std::string>& lines) {
  if (lines.empty()) return " It printed nothing on stderr.";
  std::string out = " The last it printed on stderr:\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += "  " + lines[i];
  }
  return out;
}

void set_stdio_login_path_for_tests(std::optional<std::optional<std::string>> path) {
  std::lock_guard lock(g_path_mu);
  g_path_override = std::move(path);
}

McpResult spawn_stdio_server(std::string_view server, const std::string& command, const std::vector<std::string>& args,
                             const TextPairs& env, const std::optional<std::string>& secret_scope,
                             std::string_view method, const json::Value& params, const StdioWaits& waits) {
  const std::optional<std::string> path = login_path();
  platform::Command cmd(command);
  // The own process group is what lets the server be ended together with the helpers it starts.
  cmd.args(args).own_process_group().scrub_secrets();
  // Removed before the entry's variables are applied, so an entry that sets one of these names
  // itself still gets its value.
  cmd.env_remove("DRAV_TOKEN").env_remove("DRAV_API_KEY");
  for (const auto& [name, value] : env) {
    // A literal value, or any value when there is no scope, is passed as written. Only an empty
    // value with a scope leads to the key store.
    if (!value.empty() || !secret_scope) {
      cmd.env(name, value);
      continue;
    }
    if (auto secret = server_secret_lookup(*secret_scope, name)) {
      cmd.env(name, *secret);
      platform::wipe_secret(*secret);
    } else {
      cmd.env_remove(name);  // Drav's own value of that name must not reach the server
    }
  }
  // Set after the entry's variables, so a known login PATH replaces one given there.
  if (path) cmd.env("PATH", *path);
  cmd.set_stdin(platform::Stdio::piped()).set_stdout(platform::Stdio::piped()).set_stderr(platform::Stdio::piped());
  auto spawned = cmd.spawn();
  // The environment held the server's secrets; the command is not needed any more.
  cmd = platform::Command(std::string());
  const std::string name(server);
  if (!spawned) {
    if (spawned.error().os_code == ENOENT) {
      // A bare name was searched for on the PATH, while one with a slash names a file, so the two
      // need different advice.
      if (command.find('/') == std::string::npos && command.find('\\') == std::string::npos)
        return fail("<mcp: could not start '" + name + "': the program \"" + command + "\" was not found on " +
                               (path ? "the PATH your login shell sets up" : "the PATH") +
                               ". Install it, or put its full path in the server's \"command\" \xE2\x80\x94 `command -v " +
                               command + "` in a terminal prints it.>");
      return fail("<mcp: could not start '" + name + "': the program \"" + command +
                             "\" does not exist. Fix the server's \"command\" in its entry (Settings \xE2\x96\xB8 Library "
                             "shows which file).>");
    }
    return fail("<mcp: could not start '" + name + "' (\"" + command + "\"): " +
                           std::strerror(spawned.error().os_code) + ">");
  }
  platform::Child child = std::move(*spawned);
  if (!child.stdin_pipe) {
    end_server(child);
    return fail("<mcp: no stdin>");
  }
  if (!child.stdout_pipe) {
    end_server(child);
    return fail("<mcp: no stdout>");
  }
  std::shared_ptr<StderrTail> tail;
  if (child.stderr_pipe) {
    tail = std::make_shared<StderrTail>();
    // stderr needs its own reader: a server that fills the pipe would block on writing and never
    // get to its answer. The raw descriptor passes to the thread, which owns it from then on.
    if (!core::spawn_named("mcp-stderr", [fd = child.stderr_pipe.release(), tail]() mutable {
          stderr_tail_reader(platform::UniqueFd(fd), tail);
        }).has_value())
      tail.reset();
  }
  // All three messages go out in one write, one per line, without waiting for the reply to the
  // first.
  const std::string out = initialize_request(kStdioProtocol) + "\n" + initialized_notification() + "\n" +
                          call_request(method, params) + "\n";
  McpResult result = fail(std::string());
  // A failed write usually means the program has already gone, so its exit is reported.
  if (!platform::write_all(child.stdin_pipe.get(), out)) {
    result = fail(exit_note(server, child, tail.get(), waits));
  } else {
    auto [tx, rx] = core::make_channel<relay::StdioReply>(std::optional<std::size_t>(1));
    const bool reading = core::spawn_named("mcp-stdout", [fd = child.stdout_pipe.release(), tx = std::move(tx)]() mutable {
      relay::stdio_reply_reader(platform::UniqueFd(fd), std::move(tx));
    }).has_value();
    std::optional<relay::StdioReply> got;
    if (reading)
      if (auto r = rx.recv_timeout(waits.answer)) got = std::move(*r);
    // No reply in time gives the timeout text, a closed output gives the exit text, and other
    // kinds carry their own error.
    if (!got) result = fail(timeout_note(server, tail.get()));
    else if (got->kind == relay::StdioReply::Kind::Closed) result = fail(exit_note(server, child, tail.get(), waits));
    else if (got->kind != relay::StdioReply::Kind::Result) result = fail(got->error);
    else result = std::move(got->result);
  }
  // Reached after success as well, since a server serves one request only. It must follow the exit
  // note, which still polls the running child.
  end_server(child);
  return result;
}

}  // namespace drav::agent::mcp
