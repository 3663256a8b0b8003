#pragma once
// One command line running in a pseudo terminal: a reader thread keeps the screen current
// and sends the output as text chunks, a waiter thread reports the exit code, a writer
// thread delivers input in order. The owner drains `events` without blocking.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

#include "drav/core/channel.h"
#include "drav/core/result.h"
#include "drav/shell/terminal.h"

namespace drav::shell {

inline constexpr std::size_t kPtyEventCapacity = 256;
// A read takes all a fast writer has queued: fewer reads, messages and owner wake-ups than
// 4 KiB steps, so the reader keeps the pty drained and the writer never waits on it.
inline constexpr std::size_t kPtyReadSize = 65536;
inline constexpr std::int64_t kPtyQuietMs = 199;        // quiet means more than this
inline constexpr std::int64_t kPtyExitCapMs = 2000;     // after the child ended
inline constexpr std::int64_t kPtyDropGraceMs = 1000;   // SIGHUP, then the tree is killed

struct PtyOutput {
  std::string text;  // valid UTF-8, never empty
};
struct PtyExited {
  std::int32_t code;  // exit status, 128 + signal when killed, -1 when waiting failed
};
using PtyEvent = std::variant<PtyOutput, PtyExited>;

struct LockedTerminal {
  std::mutex lock;
  Terminal terminal;
  // Mirrors terminal.grid.alt_screen after each feed, so the frame can ask without taking the
  // lock the reader holds through a flood.
  std::atomic<bool> alt_screen{false};
  LockedTerminal(std::uint16_t cols, std::uint16_t rows) : terminal(terminal_new(cols, rows)) {}
};

// Feeds the reader's bytes under the lock and keeps alt_screen current; answers the replies.
std::string feed_locked_terminal(LockedTerminal& terminal, std::string_view bytes);

namespace pty_detail {
struct Master;
struct Writer;
struct SessionState;
}  // namespace pty_detail

class PtySession {
 public:
  PtySession() = default;
  PtySession(PtySession&&) noexcept = default;
  PtySession& operator=(PtySession&&) noexcept;
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  // Dropping the session hangs up the child's group; a child still running a second later
  // is killed with its whole tree (on a thread of its own).
  ~PtySession();

  core::Receiver<PtyEvent> events;
  std::shared_ptr<pty_detail::Master> master;
  std::shared_ptr<pty_detail::Writer> writer;
  std::shared_ptr<LockedTerminal> terminal;

  // The child's process id (it leads its own session and group).
  int pid() const;

 private:
  friend Result<PtySession> spawn_session(std::string_view, std::string_view, std::uint16_t, std::uint16_t);
  void release();
  std::shared_ptr<pty_detail::SessionState> state_;
};

// The program that runs pane commands: SHELL when it is an absolute path to an executable,
// else /bin/bash, else /bin/sh.
std::string session_shell();

// Starts `command` through the shell (`-c`) in folder `cwd` on a cols x rows terminal.
Result<PtySession> spawn_session(std::string_view command, std::string_view cwd, std::uint16_t cols,
                                 std::uint16_t rows);

// Called on a session thread after output reached the screen and the channel, and after the
// exit was sent, so an owner asleep in its event wait looks again. Null: nobody is told.
void set_session_wake(void (*wake)());

// Queues bytes for the terminal's input; never blocks on the child.
void write_input(PtySession& session, std::string bytes);
// Whether the child waits for a secret: its terminal takes whole lines but echoes nothing (a
// password prompt). A line editor such as readline also turns echo off, but it takes the
// keys one by one and shows them itself. False when the pty cannot be asked.
bool session_wants_secret(PtySession& session);
// Resizes the pty, then the grid. Rows before columns here.
void resize_session(PtySession& session, std::uint16_t rows, std::uint16_t cols);

}  // namespace drav::shell
