/*
 * Builds commands for shells, git and helper tools, and moves bytes through the pipes of running
 * children. Every builder removes the session secrets from the child's environment, and those for
 * a working folder also apply the git hardening. The pipe readers differ in what they do with too
 * much output: one stops reading, the others read on and discard. Most helpers own the descriptor
 * they are given and close it when done, which is how the other side learns of the end.
 */
#include "drav/platform/child_commands.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "drav/platform/git_scan.h"
#include "drav/platform/path_search.h"

namespace drav::platform {
namespace {

Command hardened_git(const std::filesystem::path& folder, bool hooks_allowed, bool own_group) {
  Command cmd("git");
  cmd.scrub_secrets().current_dir(folder).own_process_group(own_group);
  harden_git_command(cmd, folder, hooks_allowed);
  return cmd;
}

// The error_code form does not throw when the system's temporary folder is unusable; /tmp then
// takes its place.
std::filesystem::path temp_folder() {
  std::error_code ec;
  auto p = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : p;
}

}  // namespace

Command scrubbed_command(std::string program) {
  Command cmd(std::move(program));
  cmd.scrub_secrets();
  return cmd;
}

// Nothing is special between single quotes except the quote itself, so each one closes the string,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_single_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += "'";
  return out;
}

std::string shell_word(std::string_view text) {
  const auto plain = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
  };
  // An empty text must be quoted, or the word would vanish from the command line. a-b.txt stays as
  // it is, while a text with a space is quoted.
  if (!text.empty() && std::all_of(text.begin(), text.end(), plain)) return std::string(text);
  return shell_single_quote(text);
}

Command shell_command(const std::string& line) {
  Command cmd(kHelperShell);
  cmd.scrub_secrets().arg("-c").arg(line);
  return cmd;
}

Command shell_command_in_dir(const std::string& line, const std::filesystem::path& folder) {
  Command cmd = shell_command(line);
  // A process group of its own lets the shell and what it starts be signalled together.
  cmd.current_dir(folder).own_process_group();
  harden_git_command(cmd, folder, false);
  return cmd;
}

Command git_command(const std::filesystem::path& folder) { return hardened_git(folder, false, false); }
Command git_command_with_hooks(const std::filesystem::path& folder) { return hardened_git(folder, true, false); }
Command git_command_in_group(const std::filesystem::path& folder) { return hardened_git(folder, false, true); }

// BASH_ENV and ENV can name a script that a shell runs as it starts, so both are removed. All
// three streams are pipes, which the caller has to feed, read or close.
Command isolated_tool_command(std::string program) {
  Command cmd(std::move(program));
  cmd.scrub_secrets()
      .env_remove("BASH_ENV")
      .env_remove("ENV")
      .own_process_group()
      .current_dir(temp_folder())
      .set_stdin(Stdio::piped())
      .set_stdout(Stdio::piped())
      .set_stderr(Stdio::piped());
  return cmd;
}

// The search path only decides which file is run; it does not become the child's PATH. A name with
// a slash is left alone, and one that is not found stays bare for spawn to look up.
Command command_for_program(const std::string& name, const std::optional<std::string>& search_path) {
  std::optional<std::string> path = search_path;
  if (!path)
    if (const char* v = std::getenv("PATH")) path = v;
  std::string program = name;
  if (path && name.find('/') == std::string::npos)
    if (auto found = find_on_path(name, *path)) program = found->string();
  return scrubbed_command(std::move(program));
}

Result<std::pair<Child, UniqueFd>> spawn_merged_output(Command cmd) {
  auto p = make_pipe();
  if (!p) return std::unexpected(p.error());
  // Each stream setting owns its descriptor, so the write end is duplicated. Both lead into one
  // pipe, which keeps the two outputs in the order they were written.
  int dup_fd = ::fcntl(p->second.get(), F_DUPFD_CLOEXEC, 0);
  if (dup_fd < 0) return std::unexpected(Error::from_errno(errno, ""));
  cmd.set_stderr(Stdio::from_fd(UniqueFd(dup_fd)));
  cmd.set_stdout(Stdio::from_fd(std::move(p->second)));
  auto child = cmd.spawn();  // closes Drav's copies of both write ends
  if (!child) return std::unexpected(child.error());
  return std::pair<Child, UniqueFd>{std::move(*child), std::move(p->first)};
}

// Stops at kBoundedPipeRead bytes and closes the pipe, so a child that writes on after that gets a
// broken pipe.
std::string read_pipe_bounded(std::optional<UniqueFd> fd) {
  std::string out;
  if (!fd || !fd->valid()) return out;
  char buf[8192];
  while (out.size() < kBoundedPipeRead) {
    std::size_t want = std::min(sizeof buf, kBoundedPipeRead - out.size());
    ssize_t n = ::read(fd->get(), buf, want);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  fd->reset();
  return out;
}

// Keeps the first kDrainKeep bytes but reads to the end, so a child with more to say never blocks
// on a full pipe.
std::string read_pipe_then_drain(std::optional<UniqueFd> fd) {
  std::string out;
  if (!fd || !fd->valid()) return out;
  char buf[8192];
  for (;;) {
    std::size_t room = kDrainKeep - out.size();
    ssize_t n = ::read(fd->get(), buf, sizeof buf);
    if (n > 0) {
      out.append(buf, std::min(room, static_cast<std::size_t>(n)));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  fd->reset();
  return out;
}

std::string read_pipe_until_stopped(UniqueFd fd, const std::atomic<bool>& stop, std::size_t keep) {
  std::string kept;
  char buf[65536];
  while (!stop.load(std::memory_order_relaxed)) {
    pollfd p{fd.get(), POLLIN, 0};
    // The short wait lets the stop flag be seen within about 20 ms even when nothing arrives, for
    // example while a surviving grandchild holds the pipe open.
    const int r = ::poll(&p, 1, 20);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) continue;
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    if (n == 0) break;
    // The inner min keeps the unsigned subtraction from wrapping. Once keep is reached, room is 0
    // and further bytes are read but dropped.
    const std::size_t room = keep - std::min(keep, kept.size());
    kept.append(buf, std::min(room, static_cast<std::size_t>(n)));
  }
  return kept;
}

void write_lines_to_pipe(const std::vector<std::string>& lines, UniqueFd fd) {
  for (const auto& line : lines) {
    std::string with_nl = line + "\n";
    // A failed write means that later lines would fail too. Closing the descriptor afterwards
    // gives the reader its end of input.
    if (!write_all(fd.get(), with_nl)) break;
  }
  fd.reset();
}

void feed_checker_input(std::optional<UniqueFd> fd, std::string text) {
  // A checker that stopped reading (done, or ended at its limit) breaks the pipe: not an error.
  if (fd) {
    (void)write_all(fd->get(), text);
    // The checker sees the end of its input only once this end is closed.
    fd->reset();
  }
  std::string().swap(text);
}

}  // namespace drav::platform
