#include "drav/platform/limited_run.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "drav/platform/process_tree.h"

namespace drav::platform {

namespace {

struct FactChildren {
  std::mutex lock;
  std::condition_variable gone;
  std::vector<std::pair<pid_t, std::uint64_t>> live;
  bool ended = false;
  pid_t noted_by = 0;
};

// Never destroyed: owners on detached threads may unmark after main returns.
FactChildren& fact_children() {
  static auto& f = *new FactChildren;
  return f;
}

// The book is of one process: a forked copy starts an empty one of its own, and leaves its
// parent's children alone. Called with the lock held.
void take_book(FactChildren& f) {
  if (f.noted_by == ::getpid()) return;
  f.noted_by = ::getpid();
  f.live.clear();
  f.ended = false;
}

void end_fact_children_at_exit() { end_fact_children(kFactChildrenReap); }

}  // namespace

FactChildMark::FactChildMark(const Child& child) : pid_(child.pid()), start_time_(child.start_time()) {
  if (pid_ <= 0) return;
  // A program that returns from main or calls exit ends them too; one that ends otherwise calls
  // end_fact_children itself.
  static const bool at_exit = std::atexit(end_fact_children_at_exit) == 0;
  (void)at_exit;
  if (start_time_ == 0) start_time_ = process_start_time(pid_).value_or(0);
  FactChildren& f = fact_children();
  {
    std::lock_guard g(f.lock);
    take_book(f);
    if (!f.ended) {
      f.live.emplace_back(pid_, start_time_);
      return;
    }
  }
  // Started after the end was called: its owner sees it die and reaps it.
  kill_process_tree(pid_, start_time_);
}

FactChildMark::~FactChildMark() {
  if (pid_ <= 0) return;
  FactChildren& f = fact_children();
  std::lock_guard g(f.lock);
  auto it = std::find(f.live.begin(), f.live.end(), std::pair{pid_, start_time_});
  if (it != f.live.end()) f.live.erase(it);
  f.gone.notify_all();
}

bool end_fact_children(std::chrono::milliseconds limit) {
  FactChildren& f = fact_children();
  std::vector<std::pair<pid_t, std::uint64_t>> live;
  {
    std::lock_guard g(f.lock);
    take_book(f);
    f.ended = true;
    live = f.live;
  }
  // The start time guards against a pid its owner reaped and the system gave to another.
  for (const auto& [pid, start] : live) kill_process_tree(pid, start);
  std::unique_lock g(f.lock);
  return f.gone.wait_for(g, limit, [&] { return f.live.empty(); });
}

void end_fact_children_on_stop_signal() {
  on_stop_signal([] { end_fact_children(kFactChildrenReap); });
}

Result<Output> output_within(Command cmd, std::chrono::milliseconds limit) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + limit;
  cmd.set_stdin(Stdio::null()).set_stdout(Stdio::piped()).set_stderr(Stdio::null()).own_process_group();
  cmd.parent_death_signal(SIGKILL);
  // The kernel ends the child with this thread; what the child started carries the mark, so
  // the owner's watch ends it too when the owner is killed outright.
  mark_owned(cmd);
  auto child = cmd.spawn();
  if (!child) return std::unexpected(child.error());
  const FactChildMark mark(*child);
  Output out;
  auto remaining_ms = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
  };
  auto timed_out = [&]() -> Result<Output> {
    kill_child_tree(*child);
    return fail("timed out", IoKind::TimedOut);
  };
  char buf[8192];
  while (child->stdout_pipe.valid()) {
    pollfd p{child->stdout_pipe.get(), POLLIN, 0};
    const int left = remaining_ms();
    if (left == 0) return timed_out();
    const int r = ::poll(&p, 1, left);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) return timed_out();
    const ssize_t n = ::read(p.fd, buf, sizeof buf);
    if (n > 0) out.stdout_text.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) child->stdout_pipe.reset();
  }
  // Output closed: the child is ending; still bounded, as it may have closed stdout early.
  for (;;) {
    if (auto st = child->try_wait()) {
      out.status = *st;
      return out;
    }
    if (remaining_ms() == 0) return timed_out();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace drav::platform
