#include "drav/platform/process_tree.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "drav/platform/child_commands.h"
#include "platform/proc_fixtures.h"

namespace drav::platform {
namespace {

using drav::testing::process_alive;
using drav::testing::TempDir;
using drav::testing::wait_until;

// Live descendants of `root` (by parent links) in a fresh snapshot.
std::set<pid_t> descendants(pid_t root) {
  auto snap = snapshot_processes();
  std::set<pid_t> found{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& p : snap)
      if (found.contains(p.ppid) && !found.contains(p.pid) && p.state != 'Z') grew = found.insert(p.pid).second;
  }
  found.erase(root);
  return found;
}

// Starts `line` and waits until it has at least `want` live descendants.
Child start_tree(const std::string& line, std::size_t want, bool own_group) {
  auto cmd = shell_command(line);
  cmd.own_process_group(own_group).set_stdin(Stdio::null());
  auto child = cmd.spawn();
  EXPECT_TRUE(child);
  if (!child) return {};
  EXPECT_TRUE(wait_until([&] { return descendants(child->pid()).size() >= want; }, std::chrono::seconds(5)));
  return std::move(*child);
}

TEST(ProcessTreeInfo, ReadsThisProcess) {
  auto me = read_process_info(::getpid());
  ASSERT_TRUE(me);
  EXPECT_EQ(me->ppid, ::getppid());
  EXPECT_EQ(me->pgid, ::getpgrp());
  EXPECT_EQ(me->start_time, process_start_time(::getpid()));
  EXPECT_FALSE(read_process_info(0x3fffffff));
}

TEST(ProcessTreeKill, WholeTreesAreGoneAlsoWhenSigtermIsIgnored) {
  struct Case {
    const char* name;
    std::string line;
    std::size_t tree_size;
    bool own_group;
  } cases[] = {
      {"two sleepers", "sleep 100 & sleep 100 & wait", 2, false},
      {"three levels", "sh -c 'sh -c \"sleep 100 & wait\" & wait' & wait", 3, true},
      {"ignores TERM", "trap '' TERM; sh -c 'trap \"\" TERM; sleep 100 & wait' & sleep 100 & wait", 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Child child = start_tree(c.line, c.tree_size, c.own_group);
    auto tree = descendants(child.pid());
    ASSERT_GE(tree.size(), c.tree_size);
    auto t0 = std::chrono::steady_clock::now();
    kill_child_tree(child);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(4000));
    EXPECT_TRUE(child.reaped());
    for (pid_t p : tree) EXPECT_FALSE(process_alive(p)) << p;
  }
}

TEST(ProcessTreeKill, ExitedChildrenAndUnknownPidsAreQuiet) {
  auto child = shell_command("exit 0").spawn();
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->wait());
  kill_child_tree(*child);  // reaped already: nothing is signalled
  auto zombie = shell_command("exit 3").spawn();
  ASSERT_TRUE(zombie);
  ASSERT_TRUE(wait_until([&] { return !process_alive(zombie->pid()); }, std::chrono::seconds(5)));
  kill_child_tree(*zombie);
  EXPECT_EQ(zombie->wait()->code(), 3);
  kill_process_tree(std::uint32_t{0x3fffffff});
  kill_process_tree(std::uint32_t{0});
}

// A session leader's commands handed to init when it died (a subshell's background child, one
// started by a process that then exited) are ended by the session, both through the spawn paths
// and while the leader is still unreaped; a leader that is not yet dead takes them with its tree.
TEST(ProcessTreeKill, ASessionsOrphansEndWithIt) {
  struct Case {
    const char* name;
    bool death_signal;  // the forked spawn path instead of posix_spawn
    bool leader_exits;
  } cases[] = {
      {"spawned, leader gone", false, true},
      {"forked, leader gone", true, true},
      {"spawned, leader alive", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto pids = dir / "pids";
    // Two orphans: a subshell's child and a grandchild whose parent exits at once.
    auto cmd = shell_command("(sleep 100 & echo $! >> " + pids.string() + ") ; sh -c 'sleep 100 & echo $! >> " +
                             pids.string() + "'; " + (c.leader_exits ? "exit 0" : "sleep 100"));
    cmd.new_session().set_stdin(Stdio::null());
    if (c.death_signal) cmd.parent_death_signal(SIGKILL);
    auto child = cmd.spawn();
    ASSERT_TRUE(child);
    auto info = read_process_info(child->pid());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sid, child->pid());
    std::vector<pid_t> orphans;
    ASSERT_TRUE(wait_until([&] {
      std::istringstream in(drav::testing::read_file(pids));
      orphans.clear();
      for (pid_t p; in >> p;) orphans.push_back(p);
      return orphans.size() == 2;
    }, std::chrono::seconds(5)));
    for (pid_t p : orphans) {
      auto o = read_process_info(p);
      ASSERT_TRUE(o) << p;
      EXPECT_EQ(o->sid, child->pid());
      EXPECT_NE(o->ppid, child->pid());  // not in the leader's tree
    }
    if (c.leader_exits) {
      ASSERT_TRUE(wait_until([&] { return child->ended_unreaped(); }, std::chrono::seconds(5)));
      EXPECT_FALSE(child->reaped());
      for (pid_t p : orphans) EXPECT_TRUE(process_alive(p)) << p;
      kill_session(child->pid());
    } else {
      kill_child_tree(*child);
    }
    for (pid_t p : orphans) EXPECT_FALSE(process_alive(p)) << p;
    ASSERT_TRUE(child->wait());
  }
}

// Marked commands that left their session, with what those started, end by their owner's mark;
// the same detached programs without it (or with another owner's) stay.
TEST(OwnedProcesses, WhatCarriesTheMarkEndsAndNothingElse) {
  TempDir dir;
  const auto pids = dir / "pids";
  const std::string mark = "4242." + std::to_string(::getpid());
  // Each line leaves one detached program whose pid it writes: a setsid'ed sleep, a setsid'ed
  // shell that starts a sleep of its own (two pids), and one that ignores SIGTERM.
  const std::string detach = "(setsid sh -c 'echo $$ >> " + pids.string() + "; exec sleep 300' &); " +
                             "(setsid sh -c 'sleep 300 & echo $! >> " + pids.string() + "; echo $$ >> " +
                             pids.string() + "; wait' &); " + "(setsid sh -c 'trap \"\" TERM; echo $$ >> " +
                             pids.string() + "; while :; do sleep 1; done' &)";
  auto read_pids = [&] {
    std::vector<pid_t> out;
    std::istringstream in(drav::testing::read_file(pids));
    for (pid_t p; in >> p;) out.push_back(p);
    return out;
  };
  struct Run {
    std::optional<std::string> owner;
    bool ended;
  };
  std::vector<std::pair<pid_t, bool>> expected;  // pid, whether it is to end
  for (const Run& run : {Run{mark, true}, Run{std::nullopt, false}, Run{"4243." + std::to_string(::getpid()), false}}) {
    const std::size_t before = read_pids().size();
    auto cmd = shell_command(detach);
    cmd.set_stdin(Stdio::null()).set_stdout(Stdio::null()).set_stderr(Stdio::null());
    if (run.owner) cmd.env(std::string(kOwnerMarkVariable), *run.owner);
    else cmd.env_remove(std::string(kOwnerMarkVariable));
    auto child = cmd.spawn();
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait());
    ASSERT_TRUE(wait_until([&] { return read_pids().size() == before + 4; }, std::chrono::seconds(5)));
    const auto all = read_pids();
    for (std::size_t i = before; i < all.size(); ++i) expected.emplace_back(all[i], run.ended);
  }
  for (auto [pid, _] : expected) {
    auto info = read_process_info(pid);
    ASSERT_TRUE(info) << pid;
    EXPECT_NE(info->ppid, ::getpid()) << pid;  // handed to init: not below this process
  }
  end_marked_processes(mark);
  for (auto [pid, ends] : expected) EXPECT_EQ(process_alive(pid), !ends) << pid;
  EXPECT_TRUE(processes_marked(mark).empty());
  for (auto [pid, ends] : expected)
    if (!ends) ::kill(pid, SIGKILL);
}

TEST(ProcessTreeKill, AMismatchedStartTimeIsNeverSignalled) {
  Child child = start_tree("sleep 100", 0, false);
  kill_process_tree(child.pid(), child.start_time() + 1);
  EXPECT_TRUE(process_alive(child.pid()));
  kill_child_tree(child);
  EXPECT_TRUE(child.reaped());
}

TEST(ProcessTreeQueue, QueuedTreesEndedFoldersDeletedSecondCallFindsNothing) {
  TempDir base;
  auto profile = base / "profile";
  std::filesystem::create_directories(profile / "Default");
  Child browser = start_tree("sleep 100 & sleep 100 & wait", 2, true);
  auto helpers = descendants(browser.pid());
  Child already_ended = start_tree("sleep 100", 0, true);
  queue_process_tree(static_cast<std::uint32_t>(browser.pid()), profile);
  queue_process_tree(static_cast<std::uint32_t>(already_ended.pid()), base / "other");
  remove_queued_process_tree(static_cast<std::uint32_t>(already_ended.pid()));
  ASSERT_EQ(queued_process_trees().size(), 1u);

  kill_queued_process_trees();
  EXPECT_TRUE(queued_process_trees().empty());
  EXPECT_FALSE(std::filesystem::exists(profile));
  EXPECT_TRUE(wait_until([&] { return !process_alive(browser.pid()); }, std::chrono::seconds(1)));
  for (pid_t p : helpers) EXPECT_FALSE(process_alive(p));
  EXPECT_TRUE(process_alive(already_ended.pid()));  // removed from the queue: untouched
  kill_queued_process_trees();
  EXPECT_TRUE(process_alive(already_ended.pid()));
  kill_child_tree(already_ended);
  (void)browser.wait();
}

}  // namespace
}  // namespace drav::platform
