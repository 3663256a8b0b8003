/*
 * Keeps background commands in one mutex-guarded map and lets callers start, adopt, feed, await,
 * list and kill them by id. A job's output, exit code and finished flag sit behind shared
 * pointers, because its reader or forwarder thread and its waiter thread use them without touching
 * the registry. Those threads start before the job is inserted, so they must reach its state
 * through these pointers and not through the map entry. Entries are not erased, so a finished job
 * can still be asked for its exit code.
 */
#include "agent/relay_client/tools/jobs.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "agent/convo/chat_item.h"
#include "agent/harness/threads.h"
#include "agent/preview/preview_links.h"
#include "drav/core/log.h"
#include "drav/core/thread.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/process_tree.h"

namespace drav::relay {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Job {
  std::uint64_t id = 0;
  std::string command;
  fs::path folder;
  std::string owner;
  Clock::time_point started;
  // The pid and start time are copied out before the Child moves into the waiter thread; the kill
  // paths have nothing else to name the process by.
  pid_t pid = 0;
  std::uint64_t start_time = 0;
  // Set only for jobs started in the background. An adopted job leaves it empty, and
  // job_write_stdin then answers that stdin is closed.
  std::optional<platform::UniqueFd> stdin_pipe;
  std::shared_ptr<JobOutput> output = std::make_shared<JobOutput>();
  std::shared_ptr<std::atomic<std::int32_t>> exit_code = std::make_shared<std::atomic<std::int32_t>>(0);
  std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
  // Set by list_background_jobs so that a finished job is handed out once; guarded by the registry
  // mutex.
  bool reported = false;

  bool is_finished() const { return finished->load(std::memory_order_acquire); }
  // Means something only after is_finished() has returned true: that acquire load pairs with the
  // release store of the flag, which is why a relaxed load is enough here. Before the end it reads
  // the initial 0, which looks like success.
  std::int32_t code() const { return exit_code->load(std::memory_order_relaxed); }
};

struct Registry {
  std::mutex mu;
  // Ordered by id, and ids only grow, so the lists built from it come out in the order of
  // registration.
  std::map<std::uint64_t, Job> jobs;
  std::uint64_t next_id = 1;
};

Registry& registry() {
  static Registry* r = new Registry;  // lives until the process ends; job threads may outlast main
  return *r;
}

// Atomic because waiter threads may read it while set_job_end_wake replaces it.
std::atomic<void (*)()> g_end_wake{nullptr};

void wake_on_end() {
  if (auto* wake = g_end_wake.load()) wake();
}

std::string no_job(std::uint64_t id) { return "<no job " + std::to_string(id) + ">"; }

// Feeds an adopted job's buffer from the channel of its former foreground run. When the channel
// ends, drained tells the waiter that no more output will come, so it can publish the exit.
void job_line_forwarder(std::shared_ptr<JobOutput> out, core::Receiver<std::string> lines) {
  while (auto l = lines.recv()) append_job_output_line(*out, *l);
  out->drained.store(true, std::memory_order_release);
}

// The code is stored before the flag, so a reader that sees the flag sees the real code.
// The exit is reported once the output reader has taken the last bytes, or after a short
// grace when something the command left behind still holds its pipe open.
void job_waiter(platform::Child child, std::shared_ptr<JobOutput> out, std::shared_ptr<std::atomic<std::int32_t>> code,
                std::shared_ptr<std::atomic<bool>> finished) {
  auto st = child.wait();
  // At most 100 sleeps of 5 ms, so the grace is about half a second.
  for (int i = 0; i < 100 && !out->drained.load(std::memory_order_acquire); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A failed wait gives -1, so the job still finishes and those awaiting it are released.
  code->store(st ? st->code() : -1, std::memory_order_relaxed);
  finished->store(true, std::memory_order_release);
  wake_on_end();
}


// Gives the job its id under the lock and files it. Ids start at 1, so 0 names no job.
std::uint64_t insert(Job job) {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  job.id = r.next_id++;
  const std::uint64_t id = job.id;
  r.jobs.emplace(id, std::move(job));
  return id;
}

// A waiter that cannot start would leave the job running for good: its command is ended
// and the job counts as failed.
void start_threads(Job& job, platform::Child child) {
  // The child is held through a shared pointer so that it is still reachable when the thread does
  // not start; moved straight into the lambda, it would be gone before the kill below.
  auto held = std::make_shared<platform::Child>(std::move(child));
  auto started =
      core::spawn_named("job-waiter", [held, out = job.output, code = job.exit_code, finished = job.finished] {
        job_waiter(std::move(*held), out, code, finished);
      });
  if (started) return;
  log::warn("drav::jobs", "job-waiter: " + started.error().message);
  platform::kill_child_tree(*held);
  job.exit_code->store(-1, std::memory_order_relaxed);
  job.finished->store(true, std::memory_order_release);
}

}  // namespace

// Example: dropped 0 and a tail of 70,000 bytes exceed the 65,536 kept by 4,464, so the cut starts
// at 4,464 and moves on to the next line start. With dropped 10,000 and a tail of 60,000, the
// excess lies wholly in the dropped part and the cut starts at 0.
std::string adopted_job_output(std::string_view tail, std::uint64_t dropped) {
  const std::uint64_t total = dropped + tail.size();
  if (total <= kAdoptedOutputKeep) return std::string(tail);
  // The cut point counted over the whole output; only its tail is at hand.
  const std::uint64_t want = total - kAdoptedOutputKeep;
  std::size_t cut = want > dropped ? static_cast<std::size_t>(want - dropped) : 0;
  cut = core::ceil_char_boundary(tail, cut);
  // Starts the kept text on a whole line. Without a newline after the cut it stays at the
  // character boundary, so one very long line is still kept.
  if (auto nl = tail.find('\n', cut); nl != std::string_view::npos) cut = nl + 1;
  return "\xE2\x80\xA6[" + std::to_string(dropped + cut) +
         " earlier bytes are in the run_command result that moved this command to the background]\xE2\x80\xA6\n" +
         std::string(tail.substr(cut));
}

// Everything needed from the child is read before start_threads takes it. The reader thread starts
// first, so output is being taken by the time the waiter runs.
Result<std::uint64_t> start_background_job(const std::string& owner, const std::string& command,
                                           const fs::path& folder) {
  platform::Command cmd = platform::shell_command_in_dir(command, folder);
  cmd.set_stdin(platform::Stdio::piped());
  platform::mark_owned(cmd);
  auto started = platform::spawn_merged_output(std::move(cmd));
  if (!started) return fail("<could not start job: " + started.error().message + ">");
  auto [child, pipe] = std::move(*started);
  Job job;
  job.command = command;
  job.folder = folder;
  job.owner = owner;
  job.started = Clock::now();
  job.pid = child.pid();
  job.start_time = child.start_time();
  job.stdin_pipe = std::move(child.stdin_pipe);
  auto reader = core::spawn_named("job-reader", [out = job.output, pipe = std::move(pipe)]() mutable {
    job_output_pump_thread(std::move(out), std::move(pipe));
  });
  // The job is not registered yet, so ending the child here leaves no entry behind.
  if (!reader) {
    platform::kill_child_tree(child);
    return fail("<could not start job: " + reader.error().message + ">");
  }
  start_threads(job, std::move(child));
  return insert(std::move(job));
}

std::uint64_t adopt_foreground_into_job(const std::string& owner, const std::string& command, const fs::path& folder,
                                        Clock::time_point started, platform::Child child,
                                        core::Receiver<std::string> lines, std::string tail, std::uint64_t dropped) {
  Job job;
  job.command = command;
  job.folder = folder;
  job.owner = owner;
  job.started = started;
  job.pid = child.pid();
  job.start_time = child.start_time();
  // Filled before the forwarder exists, so it needs no lock and the forwarded lines land after it.
  job.output->text = adopted_job_output(tail, dropped);
  auto forwarder = core::spawn_named("job-forwarder", [out = job.output, lines = std::move(lines)]() mutable {
    job_line_forwarder(std::move(out), std::move(lines));
  });
  if (!forwarder) {
    // The job runs on without its output; the waiter need not wait for it.
    log::warn("drav::jobs", "job-forwarder: " + forwarder.error().message);
    job.output->drained.store(true, std::memory_order_release);
  }
  start_threads(job, std::move(child));
  return insert(std::move(job));
}

// Returns nothing on success and otherwise a message for the caller to pass on.
std::optional<std::string> job_write_stdin(std::uint64_t id, const std::string& data) {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  auto it = r.jobs.find(id);
  if (it == r.jobs.end()) return no_job(id);
  if (!it->second.stdin_pipe) return "<job " + std::to_string(id) + " stdin is closed>";
  if (auto st = platform::write_all(it->second.stdin_pipe->get(), data); !st)
    return "<could not write to job " + std::to_string(id) + ": " + st.error().message + ">";
  return std::nullopt;
}

// Does not wait for the process to go. The finished flag is set later by the waiter thread, so a
// second call made at once may still find the job running.
Result<std::optional<std::int32_t>> job_kill(std::uint64_t id) {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  auto it = r.jobs.find(id);
  if (it == r.jobs.end()) return fail(no_job(id));
  if (it->second.is_finished()) return it->second.code();
  platform::kill_process_tree(it->second.pid, it->second.start_time);
  return std::nullopt;
}

// Polls until the job exits, the pattern appears or the deadline passes; a timeout of 0 gives one
// look. The clock can be passed in, but the pause between looks is a real sleep.
Result<AwaitResult> job_await(std::uint64_t id, std::uint64_t timeout_ms,
                              const std::optional<std::string>& pattern, const JobClock& clock) {
  const JobClock now = clock ? clock : JobClock([] { return Clock::now(); });
  const auto deadline = now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    {
      Registry& r = registry();
      std::lock_guard g(r.mu);
      auto it = r.jobs.find(id);
      if (it == r.jobs.end()) return fail(no_job(id));
      AwaitResult res;
      {
        // The output lock is taken inside the registry lock; code that needs both must keep this
        // order.
        std::lock_guard og(it->second.output->lock);
        res.output = it->second.output->text;
      }
      // The whole buffer is searched each time, so text printed before this call matches too, and
      // an empty pattern matches at once.
      res.matched = pattern && res.output.find(*pattern) != std::string::npos;
      // An exit is reported ahead of a match or the deadline, with matched still filled in.
      if (it->second.is_finished()) {
        res.exited = true;
        res.exit_code = it->second.code();
        return res;
      }
      if (res.matched || now() >= deadline) return res;
    }
    // Sleeps outside the block above, so the registry is free for other calls between two looks.
    std::this_thread::sleep_for(kAwaitPoll);
  }
}

std::vector<JobSummary> list_jobs() {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  std::vector<JobSummary> out;
  const auto now = Clock::now();
  for (const auto& [id, job] : r.jobs) {
    JobSummary s;
    s.command = job.command;
    if (job.is_finished()) s.exit_code = job.code();
    s.id = id;
    // Counts from the start to now. For an adopted job the start is that of the foreground run.
    s.elapsed_secs = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - job.started).count());
    s.folder = core::from_utf8_lossy(job.folder.native());
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<FinishedJob> list_background_jobs() {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  std::vector<FinishedJob> out;
  for (auto& [id, job] : r.jobs) {
    if (job.reported || !job.is_finished()) continue;
    job.reported = true;
    out.push_back({job.command, id, job.code()});
  }
  return out;
}

// Names every finished job on each call, whether or not list_background_jobs has reported it, for
// example "job 3 (exit 1): npm start".
std::optional<std::string> dead_job_notice() {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  std::string jobs;
  for (const auto& [id, job] : r.jobs) {
    if (!job.is_finished()) continue;
    if (!jobs.empty()) jobs += "; ";
    jobs += "job " + std::to_string(id) + " (exit " + std::to_string(job.code()) + "): " + job.command;
  }
  if (jobs.empty()) return std::nullopt;
  return " NOTE: a background job you started is no longer running \xE2\x80\x94 " + jobs +
         ". If that was the server for this address, restart it with run_command(run_in_background) and "
         "await_command; do not conclude the code is broken.";
}

// Gives a link only for a running job of the same owner. The finished flag is copied out as a
// shared pointer, so the result can follow the job's end without the registry.
std::optional<JobPreview> job_preview_links(std::uint64_t id, const std::string& owner, const std::string& output) {
  if (owner.empty()) return std::nullopt;
  std::shared_ptr<std::atomic<bool>> finished;
  {
    Registry& r = registry();
    std::lock_guard g(r.mu);
    auto it = r.jobs.find(id);
    if (it == r.jobs.end() || it->second.owner != owner || it->second.is_finished()) return std::nullopt;
    finished = it->second.finished;
  }
  // The text is searched after the lock is released, so long output does not hold up other job
  // calls. The job may end meanwhile; the returned flag then shows it.
  auto link = agent::find_preview_links(output);
  if (!link) return std::nullopt;
  return JobPreview{std::move(*link), std::move(finished)};
}

std::optional<agent::chat::JobWatch> job_end_watch(std::uint64_t id) {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  auto it = r.jobs.find(id);
  if (it == r.jobs.end()) return std::nullopt;
  return agent::chat::JobWatch{it->second.finished, it->second.exit_code};
}

void set_job_end_wake(void (*wake)()) { g_end_wake.store(wake); }

// Holds the lock for the whole pass, so no job can be added halfway; one inserted afterwards is
// not covered.
void kill_tracked_children() {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  for (const auto& [id, job] : r.jobs)
    if (!job.is_finished()) platform::kill_process_tree(job.pid, job.start_time);
}

}  // namespace drav::relay
