#include "drav/platform/process_tree.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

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

}  // namespace drav::platform
