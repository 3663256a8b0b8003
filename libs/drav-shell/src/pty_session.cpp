#include "drav/shell/pty_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <thread>

#include "drav/core/thread.h"
#include "drav/platform/command.h"
#include "drav/platform/path_search.h"
#include "drav/platform/process_tree.h"
#include "drav/platform/pty.h"
#include "drav/shell/login_env.h"
#include "drav/shell/output_pipeline.h"

namespace drav::shell {
namespace pty_detail {

struct Master {
  std::mutex lock;
  platform::UniqueFd fd;
};

// Input waits here for the writer thread: a pty takes only a few KiB of unread input before
// write(2) blocks, and the GUI thread must never wait on a child that does not read.
struct Writer {
  std::mutex lock;
  std::condition_variable cv;
  std::deque<std::string> queue;
  bool closed = false;

  void push(std::string&& bytes) {
    if (bytes.empty()) return;
    {
      std::lock_guard g(lock);
      if (closed) return;
      queue.push_back(std::move(bytes));
    }
    cv.notify_one();
  }
  void close() {
    {
      std::lock_guard g(lock);
      closed = true;
      queue.clear();
    }
    cv.notify_all();
  }
};

struct SessionState {
  pid_t pid = -1;
  std::uint64_t start_time = 0;
  std::chrono::steady_clock::time_point started;

  // The child is signalled only while it is unreaped, so its pid is still ours.
  std::mutex child_lock;
  std::condition_variable child_cv;
  bool exited = false;

  std::atomic<std::uint64_t> last_output_ms{0};
  std::mutex done_lock;
  std::condition_variable done_cv;
  bool reader_done = false;

  // Shared by the reader and the waiter, so every byte read before the waiter decides goes
  // out ahead of Exited.
  std::mutex pending_lock;
  PendingOutput pending;

  std::uint64_t elapsed_ms() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  }
  void signal_child(int sig) {
    std::lock_guard g(child_lock);
    if (!exited) ::kill(pid, sig);
  }
};

}  // namespace pty_detail

namespace {

using pty_detail::Master;
using pty_detail::SessionState;
using pty_detail::Writer;

std::atomic<void (*)()> g_wake{nullptr};

void wake_owner() {
  if (auto wake = g_wake.load(std::memory_order_acquire)) wake();
}

class EventSender {
 public:
  explicit EventSender(core::Sender<PtyEvent> s) : sender_(std::move(s)) {}
  TrySend try_send_output(std::string& text) {
    auto r = sender_.try_send(PtyEvent{PtyOutput{std::move(text)}});
    if (r) return TrySend::Sent;
    text = std::move(std::get<PtyOutput>(r.error().value).text);
    return r.error().error == core::TrySendError::Full ? TrySend::Full : TrySend::Disconnected;
  }
  bool send_output_blocking(std::string text) { return sender_.send(PtyEvent{PtyOutput{std::move(text)}}).has_value(); }
  // A pane that closed has dropped its end and no longer asks how the child ended.
  void send_exited(std::int32_t code) { (void)sender_.send(PtyEvent{PtyExited{code}}); }

 private:
  core::Sender<PtyEvent> sender_;
};

void reader_thread(std::shared_ptr<SessionState> st, platform::UniqueFd fd, EventSender sender,
                   std::shared_ptr<LockedTerminal> terminal, std::shared_ptr<Writer> writer) {
  std::string carry;
  char buf[kPtyReadSize];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: every holder of the slave side is gone
    // A flood reaches the master a few hundred bytes at a time: what is already waiting is
    // taken before the screen is fed, so a chunk costs one feed and one wake, not several.
    for (int waiting = 0; static_cast<std::size_t>(n) < sizeof buf &&
                          ::ioctl(fd.get(), FIONREAD, &waiting) == 0 && waiting > 0;) {
      ssize_t more = ::read(fd.get(), buf + n, sizeof buf - static_cast<std::size_t>(n));
      if (more < 0 && errno == EINTR) continue;
      if (more <= 0) break;
      n += more;
    }
    st->last_output_ms.store(st->elapsed_ms());
    std::string_view bytes(buf, static_cast<std::size_t>(n));
    bool delivered = true;
    {
      std::lock_guard pending(st->pending_lock);
      writer->push(feed_locked_terminal(*terminal, bytes));
      std::string text = decode_utf8_lossy_chunk(carry, bytes);
      if (!text.empty()) delivered = send_output(st->pending, sender, std::move(text));
    }
    // The grid changed even when the bytes made no text (cursor moves, colours).
    wake_owner();
    if (!delivered) {
      st->signal_child(SIGKILL);  // the owner is gone
      break;
    }
  }
  {
    std::lock_guard pending(st->pending_lock);
    flush_output(st->pending, sender);
  }
  {
    std::lock_guard g(st->done_lock);
    st->reader_done = true;
  }
  st->done_cv.notify_all();
}

void waiter_thread(std::shared_ptr<SessionState> st, EventSender sender, std::shared_ptr<Master> master_ref) {
  siginfo_t info{};
  int r;
  do r = ::waitid(P_PID, static_cast<id_t>(st->pid), &info, WEXITED | WNOWAIT);
  while (r != 0 && errno == EINTR);
  std::int32_t code = -1;
  if (r == 0) code = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  {
    std::lock_guard g(st->child_lock);
    st->exited = true;
  }
  st->child_cv.notify_all();
  int status = 0;
  while (::waitpid(st->pid, &status, 0) < 0 && errno == EINTR) {
  }

  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPtyExitCapMs);
  // Quiet is counted from the exit at the earliest: output written just before the exit may
  // not have been read yet, and a session is dropped at Exited.
  const std::uint64_t exit_ms = st->elapsed_ms();
  auto unread = [&] {
    int n = 0;
    return master_ref && ::ioctl(master_ref->fd.get(), FIONREAD, &n) == 0 && n > 0;
  };
  {
    std::unique_lock g(st->done_lock);
    while (!st->reader_done) {
      std::uint64_t elapsed = st->elapsed_ms();
      std::uint64_t last = std::max(st->last_output_ms.load(), exit_ms);
      if (elapsed > last && elapsed - last > static_cast<std::uint64_t>(kPtyQuietMs) && !unread()) break;
      if (std::chrono::steady_clock::now() >= deadline) break;
      st->done_cv.wait_for(g, std::chrono::milliseconds(50));
    }
  }
  {
    std::lock_guard pending(st->pending_lock);
    flush_output(st->pending, sender);
    sender.send_exited(code);
  }
  wake_owner();
  master_ref.reset();
}

void writer_thread(std::shared_ptr<Writer> writer, platform::UniqueFd fd) {
  for (;;) {
    std::string bytes;
    {
      std::unique_lock g(writer->lock);
      writer->cv.wait(g, [&] { return writer->closed || !writer->queue.empty(); });
      if (writer->closed) return;
      bytes = std::move(writer->queue.front());
      writer->queue.pop_front();
    }
    (void)platform::write_all(fd.get(), bytes);  // a failed write means the child is gone; the waiter reports it
  }
}

// Hang up the child's group; a child still running a second later goes with its tree.
void drop_thread(std::shared_ptr<SessionState> st) {
  ::killpg(st->pid, SIGHUP);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPtyDropGraceMs);
  bool exited;
  {
    std::unique_lock g(st->child_lock);
    exited = st->child_cv.wait_until(g, deadline, [&] { return st->exited; });
  }
  if (exited) {
    // Members that ignored the hang-up still hold the group after the leader is gone.
    std::this_thread::sleep_until(deadline);
    ::killpg(st->pid, SIGKILL);
    return;
  }
  platform::kill_process_tree(st->pid, st->start_time);
}

platform::UniqueFd dup_fd(int fd) { return platform::UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

}  // namespace

void set_session_wake(void (*wake)()) { g_wake.store(wake, std::memory_order_release); }

std::string session_shell() {
  if (const char* shell = std::getenv("SHELL"); shell != nullptr && shell[0] == '/' &&
                                                  platform::is_executable_file(shell))
    return shell;
  if (platform::is_executable_file("/bin/bash")) return "/bin/bash";
  return "/bin/sh";
}

PtySession& PtySession::operator=(PtySession&& other) noexcept {
  if (this != &other) {
    release();
    events = std::move(other.events);
    master = std::move(other.master);
    writer = std::move(other.writer);
    terminal = std::move(other.terminal);
    state_ = std::move(other.state_);
  }
  return *this;
}

PtySession::~PtySession() { release(); }

void PtySession::release() {
  if (!state_) return;
  events = core::Receiver<PtyEvent>();  // the reader's next send finds the owner gone
  if (writer) writer->close();
  auto st = std::move(state_);
  bool exited;
  {
    std::lock_guard g(st->child_lock);
    exited = st->exited;
  }
  if (exited) {
    ::killpg(st->pid, SIGHUP);  // background jobs of a finished command still hold the group
  } else if (!core::spawn_named("pty-drop", [st] { drop_thread(st); })) {
    drop_thread(st);
  }
  master.reset();
  writer.reset();
  terminal.reset();
}

int PtySession::pid() const { return state_ ? state_->pid : -1; }

Result<PtySession> spawn_session(std::string_view command, std::string_view cwd, std::uint16_t cols,
                                 std::uint16_t rows) {
  platform::PtyCommand cmd;
  cmd.program = session_shell();
  cmd.args = {"-c", std::string(command)};
  if (!cwd.empty()) cmd.cwd = std::filesystem::path(std::string(cwd));
  for (const auto& [name, value] : login_env_for_child()) cmd.env.emplace_back(name, value);
  cmd.env.emplace_back("TERM", "xterm-256color");
  cmd.env.emplace_back("COLORTERM", "truecolor");

  auto st = std::make_shared<SessionState>();
  st->started = std::chrono::steady_clock::now();
  auto proc = platform::spawn_pty(cmd, rows, cols);
  if (!proc) return std::unexpected(proc.error());
  st->pid = proc->pid;
  st->start_time = proc->start_time;

  platform::UniqueFd reader_fd = dup_fd(proc->master.get());
  platform::UniqueFd writer_fd = dup_fd(proc->master.get());
  if (!reader_fd || !writer_fd) {
    int err = errno;
    ::kill(proc->pid, SIGKILL);
    while (::waitpid(proc->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(Error::from_errno(err, "failed to clone the terminal"));
  }

  PtySession session;
  auto [tx, rx] = core::bounded_channel<PtyEvent>(kPtyEventCapacity);
  session.events = std::move(rx);
  session.master = std::make_shared<Master>();
  session.master->fd = std::move(proc->master);
  session.writer = std::make_shared<Writer>();
  session.terminal = std::make_shared<LockedTerminal>(cols, rows);
  session.state_ = st;

  auto reader_fd_ptr = std::make_shared<platform::UniqueFd>(std::move(reader_fd));
  auto writer_fd_ptr = std::make_shared<platform::UniqueFd>(std::move(writer_fd));
  auto terminal = session.terminal;
  auto writer = session.writer;
  auto master = session.master;
  bool ok = core::spawn_named("pty-writer", [writer, writer_fd_ptr] {
              writer_thread(writer, std::move(*writer_fd_ptr));
            }).has_value();
  ok = ok && core::spawn_named("pty-reader", [st, reader_fd_ptr, tx, terminal, writer] {
               reader_thread(st, std::move(*reader_fd_ptr), EventSender(tx), terminal, writer);
             }).has_value();
  ok = ok && core::spawn_named("pty-waiter", [st, tx, master] { waiter_thread(st, EventSender(tx), master); })
                 .has_value();
  if (!ok) return fail("failed to start the terminal session threads");  // dropping `session` ends the child
  return session;
}

std::string feed_locked_terminal(LockedTerminal& terminal, std::string_view bytes) {
  std::lock_guard g(terminal.lock);
  std::string replies = terminal_feed(terminal.terminal, bytes);
  terminal.alt_screen.store(terminal.terminal.grid.alt_screen, std::memory_order_release);
  return replies;
}

void write_input(PtySession& session, std::string bytes) {
  if (session.writer) session.writer->push(std::move(bytes));
}

bool session_wants_secret(PtySession& session) {
  if (!session.master) return false;
  std::lock_guard g(session.master->lock);
  const auto mode = platform::pty_input_mode(session.master->fd.get());
  return mode && !mode->echo && mode->canonical;
}

void resize_session(PtySession& session, std::uint16_t rows, std::uint16_t cols) {
  if (session.master) {
    std::lock_guard g(session.master->lock);
    (void)platform::resize_pty(session.master->fd.get(), rows, cols);  // a gone child needs no size; the grid follows below
  }
  if (session.terminal) {
    std::lock_guard g(session.terminal->lock);
    grid_resize(session.terminal->terminal.grid, cols, rows);
  }
}

}  // namespace drav::shell
