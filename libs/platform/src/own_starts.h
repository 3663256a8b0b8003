#pragma once
// The children this process started itself, so an owner that takes back orphans (a child
// subreaper) can tell them from the orphans that came back to it. A start holds the book's
// lock from before the fork until the child is noted, so a sweep never takes a child that is
// being started for an orphan.
#include <sys/types.h>

#include <mutex>

namespace drav::platform::own_starts {

std::unique_lock<std::mutex> hold();
// Notes a child started under `held` (its start time read here).
void note(pid_t pid, const std::unique_lock<std::mutex>& held);

}  // namespace drav::platform::own_starts
