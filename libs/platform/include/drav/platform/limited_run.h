#pragma once
// Running a fact-gathering child to its end within a time limit: a hung tool (a dead mount,
// a stuck version check) must never hold its caller for good.
#include <chrono>

#include "drav/core/result.h"
#include "drav/platform/command.h"

namespace drav::platform {

inline constexpr std::chrono::milliseconds kFactChildLimit{10'000};

// Starts `cmd` in a process group of its own with stdin on the null device and stderr
// discarded, and collects stdout until the child ends. Past `limit` the whole tree is killed
// and the answer is a TimedOut error. Only stdout is filled in the output.
Result<Output> output_within(Command cmd, std::chrono::milliseconds limit = kFactChildLimit);

}  // namespace drav::platform
