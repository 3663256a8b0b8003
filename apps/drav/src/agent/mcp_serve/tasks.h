#pragma once
// The MCP task server's tasks: the table and its four operations, endings and status records,
// the deadline watchdog, and the task processes with their reader threads.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/mcp_serve/task_wire.h"
#include "agent/relay_client/channel/api_run.h"
#include "drav/core/clock.h"
#include "drav/core/json/value.h"
#include "drav/core/result.h"
#include "drav/platform/command.h"
#include "settings/settings_record.h"

namespace drav::mcp_serve {

enum class AskVerdict : std::uint8_t { Denied, Approved, Expired };

// How a task's reader puts one approval question to the calling application.
class ApprovalAsker {
 public:
  virtual ~ApprovalAsker() = default;
  virtual AskVerdict ask_approval(const std::string& message, std::chrono::milliseconds limit) = 0;
};

struct StartError {
  std::string code;
  std::string message;
};

using relay::ApiRun;

class RelayRunService {
 public:
  virtual ~RelayRunService() = default;
  virtual std::expected<ApiRun, StartError> open_relay_run(const std::string& api_key,
                                                           const std::string& idempotency_key) = 0;
  virtual bool close_relay_run(const std::string& token, const std::string& run_id, const std::string& ending) = 0;
  virtual bool has_own_model_keys() = 0;
};

// The task process under a lock of its own; a second stop waits for the first.
class TaskProcessHandle {
 public:
  TaskProcessHandle(platform::Child child, core::Clock& clock) : child_(std::move(child)), clock_(clock) {}
  // Graceful: up to 5 s for the process to end by itself first. Then its whole tree is ended
  // and the process reaped.
  void stop(bool graceful);
  pid_t pid() const { return child_.pid(); }

 private:
  std::mutex mu_;
  platform::Child child_;
  core::Clock& clock_;
};

inline void stop_task_process(TaskProcessHandle& handle, bool graceful) { handle.stop(graceful); }

struct TaskProcess {
  platform::UniqueFd output;  // the task's standard output
  platform::UniqueFd input;   // the task's standard input
  std::shared_ptr<TaskProcessHandle> handle;
};

class TaskLauncher {
 public:
  virtual ~TaskLauncher() = default;
  virtual Result<TaskProcess> launch_task_process(const std::string& token) = 0;
};

// Starts task processes from one long-lived thread, since the parent-death signal that keeps
// them from outliving the server follows the thread that started them.
class ProcessLauncher final : public TaskLauncher {
 public:
  // An empty program is this program itself, started as "mcp task".
  explicit ProcessLauncher(core::Clock& clock, std::string program = {}, std::vector<std::string> args = {});
  ~ProcessLauncher() override;
  Result<TaskProcess> launch_task_process(const std::string& token) override;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

struct McpTask {
  std::shared_ptr<TaskProcessHandle> process;
  std::mutex mu;
  std::condition_variable ended_signal;
  // Under mu:
  std::string task_id;
  std::string folder;
  std::string run_id;
  std::string token;
  core::Clock::SteadyTime started_at{};
  std::uint64_t started_unix = 0;
  std::optional<TaskOutcome> outcome;
  std::uint32_t asked_of_you = 0;
  bool edit = false;
  bool run = false;
  bool ask = false;
  bool cancelled = false;
  bool stopped = false;
};

struct TaskTable {
  TaskTable(std::shared_ptr<RelayRunService> r, std::shared_ptr<TaskLauncher> l, core::Clock& c)
      : runs(std::move(r)), launcher(std::move(l)), clock(c) {}
  std::shared_ptr<RelayRunService> runs;
  std::shared_ptr<TaskLauncher> launcher;
  core::Clock& clock;
  std::mutex mu;
  std::map<std::string, std::shared_ptr<McpTask>> tasks;
  std::size_t reserved = 0;  // starts past the limit check and not yet registered or refused
  std::atomic<bool> stopping{false};
};

struct StartRequest {
  std::string folder;
  std::string task;
  std::string model;
  std::vector<settings::McpFolderGrant> grants;
  std::string client;
  std::optional<std::string> api_key;
  bool can_ask = false;
  std::shared_ptr<ApprovalAsker> asker;
};

std::expected<json::Value, StartError> start_task(const std::shared_ptr<TaskTable>& table, StartRequest req);
std::optional<json::Value> get_task(TaskTable& table, std::string_view task_id, std::uint64_t wait_secs);
std::optional<json::Value> cancel_task(TaskTable& table, std::string_view task_id);
json::Value list_tasks(TaskTable& table);
std::shared_ptr<McpTask> find_task(TaskTable& table, std::string_view task_id);
std::size_t count_running_tasks(TaskTable& table);
// At the end of input (stopping already set): stops every task without an outcome or mark.
void stop_all_tasks(TaskTable& table);

std::string new_task_id();
// (edit, run) for the folder; grants cover their folder and everything beneath it.
std::pair<bool, bool> folder_permissions(const std::vector<settings::McpFolderGrant>& grants, std::string_view folder);
std::optional<std::uint64_t> env_u64(const char* name);
std::uint64_t task_limit();
std::uint64_t task_deadline_secs(std::uint64_t started_unix, std::uint64_t expires_at);
std::chrono::seconds ask_limit();
std::uint64_t unix_time_now(const core::Clock& clock);

void set_task_outcome(McpTask& task, TaskOutcome outcome);
// The caller holds the task's lock.
json::Value task_status_json(const McpTask& task, const core::Clock& clock);
std::string task_result_text(const json::Value& status);
std::string task_ending_code(std::string_view ending);
void task_deadline_watch(std::shared_ptr<McpTask> task, std::chrono::seconds wait, std::shared_ptr<RelayRunService> runs,
                         core::Clock& clock);
void report_mcp_server_stopped(const std::string& token, const std::string& run_id, RelayRunService& runs, McpTask& task);
void task_wire_reader(std::shared_ptr<TaskTable> table, std::shared_ptr<McpTask> task, TaskProcess process,
                      std::shared_ptr<ApprovalAsker> asker);

// Lines of a descriptor through a buffer; none at the end, on a read error or on bytes that
// are not UTF-8. A CR before the LF is dropped.
class LineReader {
 public:
  LineReader(int fd, std::size_t buffer) : fd_(fd), buf_(buffer) {}
  std::optional<std::string> next_line();

 private:
  int fd_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool done_ = false;
};

// Waits on cv until pred holds or the clock reaches the deadline; a test clock is looked at
// every few milliseconds, since nothing wakes the wait when it moves.
template <class Pred>
bool wait_until_on(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, const core::Clock& clock,
                   core::Clock::SteadyTime deadline, Pred pred) {
  const bool real = &clock == &core::system_clock();
  while (!pred()) {
    auto now = clock.steady_now();
    if (now >= deadline) return false;
    auto left = deadline - now;
    if (!real && left > std::chrono::milliseconds(5)) left = std::chrono::milliseconds(5);
    cv.wait_for(lock, left);
  }
  return true;
}

// One "drav-mcp: " note on standard error.
void server_note(std::string_view text);

}  // namespace drav::mcp_serve
