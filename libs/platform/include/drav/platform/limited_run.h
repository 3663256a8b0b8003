#pragma once
// Running a fact-gathering child to its end within a time limit: a hung tool (a dead mount,
// a stuck version check) must never hold its caller for good.
#include <chrono>
#include <cstdint>

#include "drav/core/result.h"
#include "drav/platform/command.h"

namespace drav::platform {

inline constexpr std::chrono::milliseconds kFactChildLimit{10'000};

// Starts `cmd` in a process group of its own with stdin on the null device and stderr
// discarded, and collects stdout until the child ends. Past `limit` the whole tree is killed
// and the answer is a TimedOut error. Only stdout is filled in the output. The child dies with
// the calling thread, which waits for it: a caller killed outright takes it along, and its owner's
// watch ends what the child started (it carries the owner's mark, see mark_owned).
Result<Output> output_within(Command cmd, std::chrono::milliseconds limit = kFactChildLimit);

// A fact-gathering child counts as live from its start until its owner has reaped it, so a
// process about to exit can end the probes still running (a slow version check) first; exit()
// does so by itself.
class FactChildMark {
 public:
  explicit FactChildMark(const Child& child);
  ~FactChildMark();
  FactChildMark(const FactChildMark&) = delete;
  FactChildMark& operator=(const FactChildMark&) = delete;

 private:
  pid_t pid_ = -1;
  std::uint64_t start_time_ = 0;
};

// Ends the tree of every live fact child, and of any started from now on, then waits up to
// `limit` for their owners to reap them. True when none is left unreaped.
bool end_fact_children(std::chrono::milliseconds limit);

// How long an ending program waits for the fact children it ended to be reaped.
inline constexpr std::chrono::milliseconds kFactChildrenReap{500};
// For an owner that takes back no orphans (the window, a command line): on SIGTERM, SIGHUP or
// SIGINT the live fact children are ended before the process exits (see on_stop_signal).
void end_fact_children_on_stop_signal();

}  // namespace drav::platform
