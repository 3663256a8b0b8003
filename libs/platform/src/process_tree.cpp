#include "drav/platform/process_tree.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "drav/core/thread.h"
#include "drav/platform/file_io.h"
#include "own_starts.h"

namespace drav::platform {
namespace {

bool parse_stat(const std::string& line, ProcessInfo& info) {
  auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  info.pid = static_cast<pid_t>(std::strtol(line.c_str(), nullptr, 10));
  const char* p = line.c_str() + close + 2;
  info.state = *p;
  // Fields from 4 on: ppid, pgrp, session, tty_nr, tpgid, flags, minflt, cminflt, majflt,
  // cmajflt, utime, stime, cutime, cstime, priority, nice, num_threads, itrealvalue, starttime.
  char* end = nullptr;
  std::uint64_t fields[19];
  p += 1;
  for (int i = 0; i < 19; ++i) {
    fields[i] = static_cast<std::uint64_t>(std::strtoll(p, &end, 10));
    if (end == p) return false;
    p = end;
  }
  info.ppid = static_cast<pid_t>(fields[0]);
  info.pgid = static_cast<pid_t>(fields[1]);
  info.sid = static_cast<pid_t>(fields[2]);
  info.start_time = fields[18];
  return true;
}

bool is_dead_state(char s) { return s == 'Z' || s == 'X' || s == 'x'; }

// Alive and still the same process.
bool same_live_process(pid_t pid, std::uint64_t start) {
  auto info = read_process_info(pid);
  return info && info->start_time == start && !is_dead_state(info->state);
}

void signal_if_same(pid_t pid, std::uint64_t start, int sig) {
  if (same_live_process(pid, start)) ::kill(pid, sig);
}

struct Tree {
  pid_t root = 0;
  bool leads_group = false;
  bool leads_session = false;
  std::map<pid_t, std::uint64_t> members;

  // Adds the members of a snapshot reached from the known ones; sends `sig` to each new one.
  bool grow(const std::vector<ProcessInfo>& snap, int sig) {
    bool any = false;
    for (bool changed = true; changed;) {
      changed = false;
      for (const auto& p : snap) {
        if (members.contains(p.pid) || p.pid == ::getpid() || is_dead_state(p.state)) continue;
        auto parent = members.find(p.ppid);
        bool child_of_member = parent != members.end();
        bool in_group = leads_group && p.pgid == root;
        bool in_session = leads_session && p.sid == root;
        if (!child_of_member && !in_group && !in_session) continue;
        members[p.pid] = p.start_time;
        if (sig != 0) ::kill(p.pid, sig);
        changed = any = true;
      }
    }
    return any;
  }

  bool all_gone() const {
    for (auto [pid, start] : members)
      if (same_live_process(pid, start)) return false;
    return true;
  }

  void signal_all(int sig) {
    if (leads_group && same_live_process(root, members[root])) ::killpg(root, sig);
    for (auto [pid, start] : members) signal_if_same(pid, start, sig);
  }
};

struct Queue {
  std::mutex lock;
  std::vector<QueuedProcessTree> entries;
};

Queue& queue() {
  static Queue* q = new Queue();
  return *q;
}

}  // namespace

bool is_live_copy_of_this_program(pid_t pid) {
  if (pid == ::getpid()) return true;
  if (pid <= 0) return false;
  const std::string dir = "/proc/" + std::to_string(pid);
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) return false;
  auto exe = std::filesystem::read_symlink(dir + "/exe", ec);
  if (!ec && exe == std::filesystem::read_symlink("/proc/self/exe", ec) && !ec) return true;
  auto comm = [](const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
  };
  const std::string theirs = comm(dir + "/comm");
  return !theirs.empty() && theirs == comm("/proc/self/comm");
}

std::optional<ProcessInfo> read_process_info(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  ProcessInfo info;
  if (!parse_stat(line, info)) return std::nullopt;
  return info;
}

std::optional<std::uint64_t> process_start_time(pid_t pid) {
  auto info = read_process_info(pid);
  if (!info) return std::nullopt;
  return info->start_time;
}

std::vector<ProcessInfo> snapshot_processes() {
  std::vector<ProcessInfo> out;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto info = read_process_info(static_cast<pid_t>(std::atoi(name.c_str())))) out.push_back(*info);
  }
  return out;
}

namespace {

// Freezes what the tree holds and reaches, sends SIGTERM, then SIGKILL to what is left after
// the grace, until the tree is gone or the deadline passes.
void end_tree(Tree& tree, std::chrono::steady_clock::time_point deadline) {
  while (tree.grow(snapshot_processes(), SIGSTOP) && std::chrono::steady_clock::now() < deadline) {
  }
  if (tree.members.empty()) return;

  tree.signal_all(SIGTERM);
  tree.signal_all(SIGCONT);

  auto grace_end = std::chrono::steady_clock::now() + kTreeTermGrace;
  while (std::chrono::steady_clock::now() < grace_end) {
    tree.grow(snapshot_processes(), SIGTERM);
    if (tree.all_gone()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (;;) {
    tree.signal_all(SIGKILL);
    bool grew = tree.grow(snapshot_processes(), SIGKILL);
    if (!grew && tree.all_gone()) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

void kill_process_tree(pid_t pid, std::uint64_t start_time) {
  if (pid <= 1 || pid == ::getpid()) return;
  auto info = read_process_info(pid);
  if (!info || info->start_time != start_time) return;
  auto started = std::chrono::steady_clock::now();
  auto deadline = started + kTreeKillLimit;

  Tree tree;
  tree.root = pid;
  pid_t own_group = ::getpgrp();
  tree.leads_group = info->pgid == pid && pid != own_group;
  tree.leads_session = info->sid == pid && pid != ::getsid(0);
  tree.members[pid] = start_time;

  // Freeze first, so nothing forks while the tree is walked.
  if (!is_dead_state(info->state)) ::kill(pid, SIGSTOP);
  if (tree.leads_group) ::killpg(pid, SIGSTOP);
  end_tree(tree, deadline);
}

void kill_session(pid_t sid) {
  if (sid <= 1) return;
  // Ending our own session is allowed only to its leader, which then ends what it started.
  if (sid == ::getsid(0) && sid != ::getpid()) return;
  Tree tree;
  tree.root = sid;
  tree.leads_session = true;
  end_tree(tree, std::chrono::steady_clock::now() + kTreeKillLimit);
}

void kill_process_tree(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return;
  auto start = process_start_time(static_cast<pid_t>(pid));
  if (!start) return;
  kill_process_tree(static_cast<pid_t>(pid), *start);
}

void kill_child_tree(Child& child) {
  if (child.pid() <= 0 || child.reaped()) return;  // reaped: its pid may belong to another now
  if (!child.ended_unreaped()) {
    std::uint64_t start = child.start_time();
    if (start == 0) start = process_start_time(child.pid()).value_or(0);
    kill_process_tree(child.pid(), start);
    ::kill(child.pid(), SIGKILL);  // still unreaped, so the pid is ours
  }
  if (child.leads_session()) {
    // Unreaped, the child still holds its session's id: what it left behind (orphans handed to
    // init) is found by that id and ended before the id can be reused.
    for (int i = 0; i < 400 && !child.ended_unreaped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (child.ended_unreaped()) kill_session(child.pid());
  }
  (void)child.wait();  // only the reaping matters: it was killed or had ended
}

void queue_process_tree(std::uint32_t pid, std::filesystem::path folder) {
  auto start = process_start_time(static_cast<pid_t>(pid)).value_or(0);
  auto& q = queue();
  std::lock_guard g(q.lock);
  q.entries.push_back({pid, std::move(folder), start});
}

void remove_queued_process_tree(std::uint32_t pid) {
  auto& q = queue();
  std::lock_guard g(q.lock);
  std::erase_if(q.entries, [&](const QueuedProcessTree& e) { return e.pid == pid; });
}

std::vector<QueuedProcessTree> queued_process_trees() {
  auto& q = queue();
  std::lock_guard g(q.lock);
  return q.entries;
}

void kill_queued_process_trees() {
  std::vector<QueuedProcessTree> taken;
  {
    auto& q = queue();
    std::lock_guard g(q.lock);
    taken.swap(q.entries);
  }
  for (const auto& e : taken) {
    if (e.start_time != 0) kill_process_tree(static_cast<pid_t>(e.pid), e.start_time);
    std::error_code ec;
    if (!e.folder.empty()) std::filesystem::remove_all(e.folder, ec);
  }
}

}  // namespace drav::platform

namespace drav::platform {

std::int64_t process_id() { return static_cast<std::int64_t>(::getpid()); }

std::uint32_t user_id() { return static_cast<std::uint32_t>(::getuid()); }

bool running_as_root() { return ::geteuid() == 0; }

Status kill_group(pid_t group) {
  if (::killpg(group, SIGKILL) != 0) return std::unexpected(Error::from_errno(errno, "killpg"));
  return {};
}

Status probe_group(pid_t group) {
  if (::killpg(group, 0) != 0) return std::unexpected(Error::from_errno(errno, "killpg"));
  return {};
}

// ---- owners that take back their orphans ----

namespace own_starts {
namespace {

struct Book {
  std::mutex lock;
  std::vector<std::pair<pid_t, std::uint64_t>> children;  // (pid, start time)
  std::atomic<bool> adopting{false};
};

// Never destroyed: a detached thread may start a child after main returns.
Book& book() {
  static auto& b = *new Book;
  return b;
}

}  // namespace

std::unique_lock<std::mutex> hold() { return std::unique_lock(book().lock); }

void note(pid_t pid, const std::unique_lock<std::mutex>&) {
  Book& b = book();
  if (!b.adopting.load(std::memory_order_acquire) || pid <= 0) return;
  // Reaped children leave the book once it grows: their ids are free for others.
  if (b.children.size() >= 64)
    std::erase_if(b.children, [](const auto& e) { return process_start_time(e.first) != e.second; });
  b.children.emplace_back(pid, process_start_time(pid).value_or(0));
}

}  // namespace own_starts

namespace {

// Asked under the book's lock.
bool started_here(const ProcessInfo& p) {
  for (const auto& [pid, start] : own_starts::book().children)
    if (pid == p.pid && (start == 0 || start == p.start_time)) return true;
  return false;
}

// This process's children in a snapshot; `orphans_only` keeps those none of its starts made.
std::vector<ProcessInfo> own_children(const std::vector<ProcessInfo>& snap, bool orphans_only) {
  std::vector<ProcessInfo> out;
  const pid_t self = ::getpid();
  for (const auto& p : snap)
    if (p.ppid == self && (!orphans_only || !started_here(p))) out.push_back(p);
  return out;
}

// The children the kernel lists for this process's threads: cheap, and good enough to find the
// ended orphans to reap (a list read while children come and go may miss one; the next finds it).
std::vector<ProcessInfo> listed_children() {
  std::vector<ProcessInfo> out;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::ifstream in(it->path() / "children");
    for (pid_t pid; in >> pid;)
      if (auto info = read_process_info(pid)) out.push_back(*info);
  }
  return out;
}

void reap_ended(const std::vector<ProcessInfo>& orphans) {
  for (const auto& p : orphans) {
    // Ended by the signal just sent, or by itself: never blocks on one that still runs.
    for (int i = 0; i < 100; ++i) {
      const pid_t r = ::waitpid(p.pid, nullptr, WNOHANG);
      if (r == p.pid || (r < 0 && errno != EINTR)) break;
      if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

// Freezes and ends the given processes with everything below them.
void end_all_of(const std::vector<ProcessInfo>& roots) {
  Tree tree;
  for (const auto& p : roots) {
    if (is_dead_state(p.state)) continue;
    tree.members[p.pid] = p.start_time;
    signal_if_same(p.pid, p.start_time, SIGSTOP);
  }
  if (!tree.members.empty()) end_tree(tree, std::chrono::steady_clock::now() + kTreeKillLimit);
}

}  // namespace

Status adopt_orphans() {
  // Before the flag, so no child is noted while this process does not yet take orphans back.
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return std::unexpected(Error::from_errno(errno, "PR_SET_CHILD_SUBREAPER"));
  own_starts::book().adopting.store(true, std::memory_order_release);
  return {};
}

bool adopts_orphans() {
  int on = 0;
  return ::prctl(PR_GET_CHILD_SUBREAPER, &on) == 0 && on != 0;
}

void end_adopted_orphans() {
  if (!adopts_orphans()) return;
  // What an ended orphan started comes back in turn: a few rounds take it too.
  for (int round = 0; round < 5; ++round) {
    std::vector<ProcessInfo> orphans;
    {
      const auto held = own_starts::hold();
      orphans = own_children(snapshot_processes(), true);
    }
    if (orphans.empty()) return;
    end_all_of(orphans);
    reap_ended(orphans);
  }
}

void reap_adopted_orphans() {
  if (!own_starts::book().adopting.load(std::memory_order_acquire)) return;
  std::vector<ProcessInfo> ended;
  {
    const auto held = own_starts::hold();
    for (const auto& p : listed_children())
      if (is_dead_state(p.state) && !started_here(p)) ended.push_back(p);
  }
  reap_ended(ended);
}

void end_descendants() {
  for (int round = 0; round < 5; ++round) {
    std::vector<ProcessInfo> children;
    {
      const auto held = own_starts::hold();
      children = own_children(snapshot_processes(), false);
    }
    std::erase_if(children, [](const ProcessInfo& p) { return is_dead_state(p.state); });
    if (children.empty()) break;
    end_all_of(children);
  }
  // The orphans among them are this process's to reap; its own children, their owners'.
  std::vector<ProcessInfo> orphans;
  {
    const auto held = own_starts::hold();
    if (adopts_orphans()) orphans = own_children(snapshot_processes(), true);
  }
  reap_ended(orphans);
}

namespace {

int g_stop_pipe = -1;
std::atomic<bool> g_stopping{false};

void on_stop_signal(int sig) {
  g_stopping.store(true);
  const unsigned char b = static_cast<unsigned char>(sig);
  if (::write(g_stop_pipe, &b, 1) < 0) ::_exit(128 + sig);
}

}  // namespace

void on_stop_signal(std::move_only_function<void()> work) {
  static std::once_flag once;
  std::call_once(once, [&] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    g_stop_pipe = fds[1];
    const int read_end = fds[0];
    // The work is not signal-safe: a thread does it once the handler has said which signal came.
    auto watcher = core::spawn_named("stop-signals", [read_end, work = std::move(work)]() mutable {
      unsigned char sig = 0;
      ssize_t n;
      do n = ::read(read_end, &sig, 1);
      while (n < 0 && errno == EINTR);
      if (n != 1) return;
      if (work) work();
      ::_exit(128 + sig);
    });
    if (!watcher) return;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(s, &sa, nullptr);
  });
}

void wait_for_stop_in_progress() {
  if (!g_stopping.load()) return;
  for (;;) ::pause();  // the watch exits the process
}

void end_descendants_on_stop_signal(std::move_only_function<void()> first) {
  on_stop_signal([first = std::move(first)]() mutable {
    if (first) first();
    end_descendants();
  });
}

void reset_inherited_signals() {
  // Only an ignored disposition and the mask outlive exec: a handler found here was set in this
  // process (a sanitizer's) and stays.
  for (int s = 1; s < NSIG; ++s) {
    if (s == SIGKILL || s == SIGSTOP) continue;
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigemptyset(&dfl.sa_mask);
      ::sigaction(s, &dfl, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

namespace {

// `pid` runs as this user and its environment holds NAME=value exactly (entries are
// NUL-separated); the environment's file belongs to the process's user.
bool own_environment_holds(pid_t pid, std::string_view entry) {
  auto fd = open_for_read("/proc/" + std::to_string(pid) + "/environ");
  if (!fd) return false;
  auto info = open_file_info(fd->get());
  if (!info || info->owner != user_id()) return false;
  // An environment is bounded by the kernel's argument limit; a larger read is not one.
  constexpr std::size_t kMost = std::size_t{16} << 20;
  std::string text(1, '\0');
  char buf[16384];
  while (text.size() <= kMost) {
    auto n = read_some(fd->get(), buf, sizeof buf);
    if (!n && n.error().os_code == EINTR) continue;
    if (!n || *n == 0) break;
    text.append(buf, *n);
  }
  if (text.back() != '\0') text.push_back('\0');
  std::string wanted(1, '\0');
  wanted.append(entry);
  wanted.push_back('\0');
  return text.find(wanted) != std::string::npos;
}

struct OwnerWatch {
  std::mutex lock;
  std::filesystem::path program;
  std::vector<std::string> args;
  bool started = false;
  UniqueFd pipe;  // the write end, held until this process ends
};

OwnerWatch& owner_watch() {
  static OwnerWatch* w = new OwnerWatch();
  return *w;
}

void start_owner_watch_once() {
  OwnerWatch& w = owner_watch();
  std::lock_guard g(w.lock);
  if (w.started || w.program.empty()) return;
  w.started = true;
  Command cmd(w.program.string());
  cmd.args(w.args).arg(owner_mark()).env_remove(std::string(kOwnerMarkVariable));
  // Its own session: a signal to the window's group (Ctrl+C where it was started) spares it.
  cmd.set_stdin(Stdio::piped()).set_stdout(Stdio::null()).set_stderr(Stdio::null()).new_session();
  auto child = cmd.spawn();
  if (!child) return;
  w.pipe = std::move(child->stdin_pipe);
}

}  // namespace

const std::string& owner_mark() {
  static const std::string mark = std::to_string(::getpid()) + "." +
                                  std::to_string(process_start_time(::getpid()).value_or(0));
  return mark;
}

void mark_owned(Command& cmd) {
  cmd.env(std::string(kOwnerMarkVariable), owner_mark());
  start_owner_watch_once();
}

std::vector<ProcessInfo> processes_marked(std::string_view mark) {
  std::vector<ProcessInfo> out;
  if (mark.empty()) return out;
  std::string entry(kOwnerMarkVariable);
  entry += '=';
  entry += mark;
  for (const ProcessInfo& p : snapshot_processes()) {
    if (p.pid == ::getpid() || is_dead_state(p.state)) continue;
    if (own_environment_holds(p.pid, entry)) out.push_back(p);
  }
  return out;
}

void end_marked_processes(std::string_view mark) {
  for (int round = 0; round < 4; ++round) {
    const std::vector<ProcessInfo> found = processes_marked(mark);
    if (found.empty()) return;
    Tree tree;  // no root: members only, with what they started
    for (const ProcessInfo& p : found) {
      ::kill(p.pid, SIGSTOP);
      tree.members[p.pid] = p.start_time;
    }
    end_tree(tree, std::chrono::steady_clock::now() + kTreeKillLimit);
  }
}

void set_owner_watch(std::filesystem::path program, std::vector<std::string> args) {
  OwnerWatch& w = owner_watch();
  std::lock_guard g(w.lock);
  w.program = std::move(program);
  w.args = std::move(args);
}

int run_owner_watch(std::string_view mark) {
  if (mark.empty() || mark.find_first_not_of("0123456789.") != std::string_view::npos) return 2;
  char buf[256];
  for (;;) {
    auto n = read_some(0, buf, sizeof buf);
    if ((n && *n > 0) || (!n && n.error().os_code == EINTR)) continue;
    break;
  }
  end_marked_processes(mark);
  return 0;
}

}  // namespace drav::platform
