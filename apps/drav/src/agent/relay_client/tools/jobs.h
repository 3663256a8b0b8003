#pragma once
// The process-wide registry of background jobs: commands that outlive the tool call that
// started them (servers, watchers, long builds), and the tools that wait on, list, feed and
// stop them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/harness/job_output.h"
#include "drav/core/channel.h"
#include "drav/core/result.h"
#include "drav/platform/command.h"

namespace drav::agent::chat {
struct JobWatch;
}  // namespace drav::agent::chat

namespace drav::relay {

inline constexpr std::size_t kAdoptedOutputKeep = 65'536;
inline constexpr std::chrono::milliseconds kAwaitPoll{50};
inline constexpr std::uint64_t kAwaitDefaultMs = 30'000;
inline constexpr std::uint64_t kAwaitLargestMs = 600'000;

struct JobSummary {
  std::string command;
  std::optional<std::int32_t> exit_code;
  std::uint64_t id = 0;
  std::uint64_t elapsed_secs = 0;
  std::string folder;
};

struct FinishedJob {
  std::string command;
  std::uint64_t id = 0;
  std::int32_t exit_code = 0;
};

struct AwaitResult {
  bool exited = false;
  std::int32_t exit_code = 0;
  bool matched = false;
  std::string output;
};

using JobClock = std::function<std::chrono::steady_clock::time_point()>;

Result<std::uint64_t> start_background_job(const std::string& owner, const std::string& command,
                                           const std::filesystem::path& folder);
// Takes over a foreground run: its child, its line channel (the run's reader keeps filling
// it) and its output so far. `tail` is the output's last part, `dropped` the bytes before it.
std::uint64_t adopt_foreground_into_job(const std::string& owner, const std::string& command,
                                        const std::filesystem::path& folder, std::chrono::steady_clock::time_point started,
                                        platform::Child child, core::Receiver<std::string> lines, std::string tail,
                                        std::uint64_t dropped);
std::optional<std::string> job_write_stdin(std::uint64_t id, const std::string& data);
// The exit code of a job that had finished; nothing when it was running and was ended now.
Result<std::optional<std::int32_t>> job_kill(std::uint64_t id);
Result<AwaitResult> job_await(std::uint64_t id, std::uint64_t timeout_ms,
                              const std::optional<std::string>& pattern,
                              const JobClock& clock = {});
std::vector<JobSummary> list_jobs();
std::vector<FinishedJob> list_background_jobs();
std::optional<std::string> dead_job_notice();

struct JobPreview {
  std::string link;
  std::shared_ptr<std::atomic<bool>> finished;
};
std::optional<JobPreview> job_preview_links(std::uint64_t id, const std::string& owner, const std::string& output);

// The job's end as its card reads it; nothing for no such job.
std::optional<agent::chat::JobWatch> job_end_watch(std::uint64_t id);
// How a job's end wakes the window, so that the card that started it shows the end at once.
// Called from the job's waiter thread; none set wakes nothing.
void set_job_end_wake(void (*wake)());

// Ends the process tree of every job that has not finished; the jobs stay registered.
void kill_tracked_children();

// The initial buffer of an adopted job (the cut of the foreground output).
std::string adopted_job_output(std::string_view tail, std::uint64_t dropped);

}  // namespace drav::relay
