#pragma once
// Ending a process together with its whole tree, and the queue of live-preview browsers
// ended when the window closes. Processes are known by (pid, start time), so a pid that the
// system has reused is never signalled.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/platform/command.h"

namespace drav::platform {

struct ProcessInfo {
  pid_t pid = 0;
  pid_t ppid = 0;
  pid_t pgid = 0;
  pid_t sid = 0;
  char state = '?';
  std::uint64_t start_time = 0;
};

// This process: its id names scratch files; who runs it decides what it may trust.
std::int64_t process_id();
std::uint32_t user_id();  // the real user
bool running_as_root();   // the effective user is root (whom a browser sandbox refuses)

std::optional<ProcessInfo> read_process_info(pid_t pid);
// True when `pid` is this process or a live one running the same program (same executable,
// or the same command name): another copy of this program, not a stranger that took a freed pid.
bool is_live_copy_of_this_program(pid_t pid);
std::vector<ProcessInfo> snapshot_processes();

inline constexpr std::chrono::milliseconds kTreeTermGrace{300};
inline constexpr std::chrono::milliseconds kTreeKillLimit{2000};

// Freezes the tree, sends SIGTERM (then SIGCONT), SIGKILLs what is left after 300 ms, and
// returns once the tree is gone or after 2 s. A pid that no longer exists is not an error.
void kill_process_tree(std::uint32_t pid);
// As above for a process known by its start time; nothing is done when it does not match.
void kill_process_tree(pid_t pid, std::uint64_t start_time);
// Ends every process of the session `sid` but this one, with their children, as above: what a
// session leader started stays in its session after the leader is gone and its children were
// handed to init. Only the leader may end its own session this way.
void kill_session(pid_t sid);
// Ends the child's tree, then the child, and reaps it; a child that leads its own session
// takes the rest of its session with it. An exited child is not an error.
void kill_child_tree(Child& child);

// An owner (a task server, a task, an editor session) ends everything below it: with this call
// an orphan anywhere below, one that left its session (setsid) included, comes back to this
// process (the child subreaper) rather than going to init, where the owner can still reach it.
// Call it before the first child starts: a child started earlier counts as an orphan.
Status adopt_orphans();
bool adopts_orphans();
// Ends every process below this one, as kill_process_tree does, and reaps the orphans that came
// back; the children this process started are left for their owners to reap.
void end_descendants();
// Ends and reaps the orphans that came back to this process (its children that none of its
// own starts made), with what they started. Nothing when this process does not adopt orphans.
void end_adopted_orphans();
// Reaps the orphans that came back and have since ended, so a long-lived owner keeps no zombies.
void reap_adopted_orphans();
// On SIGTERM, SIGHUP or SIGINT: `work` runs on a watching thread, then the process exits with
// 128 + the signal. A program has one such watch: the first call sets it, later ones do nothing.
void on_stop_signal(std::move_only_function<void()> work);
// Once a stop signal has come, a program's own end waits here for the watch, which ends its
// work and exits with the signal's code; otherwise returns at once.
void wait_for_stop_in_progress();
// As on_stop_signal: `first` runs, then every descendant is ended.
void end_descendants_on_stop_signal(std::move_only_function<void()> first = nullptr);

// A launcher's signal state is not this program's: every disposition it left ignored (SIGCHLD
// ignored makes every wait for a child fail) goes back to its default, and its mask is cleared.
// First thing in main, before any thread or child starts.
void reset_inherited_signals();

// Commands run for the agent carry their owner's mark in the environment, which what they start
// keeps after it leaves their session or process group and is handed to init: the owner finds
// them all by it when it ends, and a pane's shell (not marked) keeps what the user detached.
inline constexpr std::string_view kOwnerMarkVariable = "DRAV_OWNER";
// The argument that runs this program as its owner's watch (see set_owner_watch).
inline constexpr std::string_view kOwnerWatchArgument = "--owner-watch";
// "<pid>.<start time>" of this process: no other process, now or later, has the same.
const std::string& owner_mark();
// Gives the command this process's mark, and starts the owner watch if one was named.
void mark_owned(Command& cmd);
// The live processes of this user, other than this one, whose environment holds `mark`.
std::vector<ProcessInfo> processes_marked(std::string_view mark);
// Ends every process that carries `mark`, with what it started, as kill_process_tree does; asks
// again until none is left (a few rounds: one may start another as it is found).
void end_marked_processes(std::string_view mark);
// Names the program (and its arguments; the mark goes last) that watches this process: it
// starts with the first marked command, reads a pipe whose other end only this process holds,
// and when the pipe closes (this process ended, however it ended) ends what carries the mark.
void set_owner_watch(std::filesystem::path program, std::vector<std::string> args);
// The watch's own side: waits for the end of standard input, then ends what carries `mark`.
int run_owner_watch(std::string_view mark);

// SIGKILL to every process of the group; probe_group only asks whether the group may be
// signalled (ESRCH in os_code: no process has that group id).
Status kill_group(pid_t group);
Status probe_group(pid_t group);

struct QueuedProcessTree {
  std::uint32_t pid = 0;
  std::filesystem::path folder;  // deleted once the tree has been ended
  std::uint64_t start_time = 0;
};

void queue_process_tree(std::uint32_t pid, std::filesystem::path folder);
void remove_queued_process_tree(std::uint32_t pid);
std::vector<QueuedProcessTree> queued_process_trees();
// Takes every entry out of the queue, ends each tree and deletes its folder.
void kill_queued_process_trees();

}  // namespace drav::platform
