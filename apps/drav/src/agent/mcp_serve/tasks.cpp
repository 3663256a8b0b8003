/*
 * Runs each task as a child process tied to a relay run. start_task checks the request, holds a
 * place under the limit, opens the run, launches the process and registers the task; a reader
 * thread then relays its questions and takes its end report, while a second thread watches the
 * deadline. A report, a lost process, the deadline, a cancel and a server stop can race, so
 * whoever sets `stopped` first under the task's lock owns the ending: it closes the relay run and
 * sets the outcome. Where both locks are held, the table's is taken before the task's.
 */
#include "agent/mcp_serve/tasks.h"

#include <csignal>
#include <climits>
#include <cstring>
#include <deque>
#include <future>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "agent/mcp_serve/folder_grant.h"
#include "agent/mcp_serve/wire.h"
#include "drav/core/unicode.h"
#include "drav/core/thread.h"
#include "drav/core/utf8.h"
#include "drav/platform/process_tree.h"
#include "settings/data_dirs.h"

namespace drav::mcp_serve {

namespace fs = std::filesystem;
using json::Value;
using namespace std::chrono_literals;

void server_note(std::string_view text) {
  // Built as one string and written in one call, so notes from several threads are less likely to
  // mix.
  std::string line = "drav-mcp: " + std::string(text) + "\n";
  (void)platform::write_all(2, line);
}

// ---- endings and status records ----

void set_task_outcome(McpTask& task, TaskOutcome outcome) {
  {
    // Setting the outcome under the lock means a waiter cannot check for it, miss it and then
    // sleep through the signal. Callers must have claimed the ending through `stopped`, since an
    // existing outcome would be overwritten.
    std::lock_guard g(task.mu);
    task.outcome = std::move(outcome);
  }
  task.ended_signal.notify_all();
}

std::uint64_t unix_time_now(const core::Clock& clock) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
  // A clock set before 1970 gives a negative count, which would become a huge unsigned number; it
  // is reported as 0.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// The caller must hold the task's lock, as the outcome and the question count change on other
// threads.
Value task_status_json(const McpTask& t, const core::Clock& clock) {
  Value v = Value::object();
  v["task_id"] = t.task_id;
  v["folder"] = t.folder;
  v["started_unix"] = t.started_unix;
  // Taken from the steady clock, so a change of the wall clock does not distort it; started_unix
  // is for display and sorting.
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock.steady_now() - t.started_at).count();
  v["elapsed_secs"] = static_cast<std::uint64_t>(elapsed < 0 ? 0 : elapsed);
  v["run_id"] = t.run_id;
  v["permissions"] = Value::object({{"edit", t.edit}, {"run", t.run}, {"ask", t.ask}});
  v["approvals_asked_of_you"] = t.asked_of_you;
  if (!t.outcome) {
    v["status"] = "running";
    return v;
  }
  const TaskOutcome& o = *t.outcome;
  // Status has three values: "running", "done" and "ended". Any ending but "done" becomes "ended",
  // with the exact reason kept in `ending`.
  v["status"] = o.ending == "done" ? "done" : "ended";
  v["ending"] = o.ending;
  if (!o.message.empty()) v["message"] = o.message;
  v["result"] = o.result;
  v["files_changed"] = o.files_changed;
  v["tool_calls"] = o.tool_calls;
  v["approvals"] = Value::object(
      {{"asked", o.approvals_asked}, {"approved", o.approvals_approved}, {"denied", o.approvals_denied}});
  return v;
}

namespace {

std::string text_of(const Value& v, const char* key, std::string fallback) {
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Accepts both unsigned and signed integers; anything else, including a missing member, prints as
// 0.
std::string number_of(const Value& v, const char* key) {
  auto it = v.find(key);
  if (it != v.end() && it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
  if (it != v.end() && it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return "0";
}

}  // namespace

// Works from a finished status record and not from the task, so it needs no lock.
std::string task_result_text(const Value& s) {
  if (!s.is_object()) return "Task ? ended (?): no reason given.";
  std::string id = text_of(s, "task_id", "?");
  std::string status = text_of(s, "status", "");
  if (status == "running")
    return "Task " + id + " is still running (" + number_of(s, "elapsed_secs") +
           " s so far). Call get_task again (wait_seconds up to 50) to wait for it.";
  std::string result = text_of(s, "result", "");
  if (status == "done")
    return "Task " + id + " finished: " + number_of(s, "files_changed") + " file(s) changed, " +
           number_of(s, "tool_calls") + " tool call(s).\n\n" + result;
  std::string out = "Task " + id + " ended (" + text_of(s, "ending", "?") + "): " +
                    text_of(s, "message", "no reason given") + ".";
  if (!result.empty()) out += "\n\nWhat it said before it ended:\n\n" + result;
  return out;
}

// Narrows a task's ending to the codes sent to the relay: "rate_limited" becomes "relay_error",
// and an ending not listed, such as "vanished", becomes "failed". The user's outcome keeps the
// original word.
std::string task_ending_code(std::string_view e) {
  if (e == "done") return "done";
  if (e == "error" || e == "rate_limited" || e == "auth_required" || e == "credits_exhausted") return "relay_error";
  if (e == "stopped" || e == "cancelled") return "cancelled";
  if (e == "deadline") return "deadline";
  if (e == "server_stopped") return "server_stopped";
  if (e == "approval_expired") return "approval_expired";
  if (e == "own_keys_missing") return "own_keys_missing";
  if (e == "approval_unreachable") return "approval_refused";
  return "failed";
}

void task_deadline_watch(std::shared_ptr<McpTask> task, std::chrono::seconds wait, std::shared_ptr<RelayRunService> runs,
                         core::Clock& clock) {
  std::string token, run_id;
  {
    std::unique_lock lk(task->mu);
    // From the registration, not from whenever this thread got to run.
    auto deadline = task->started_at + wait;
    // Wakes early once an outcome is set, so the thread does not stay for the whole time limit
    // after a task ends.
    wait_until_on(task->ended_signal, lk, clock, deadline, [&] { return task->outcome.has_value(); });
    // Setting `stopped` here claims the ending. If another path has claimed it, that path does the
    // closing, and this one must leave without touching the run.
    if (task->outcome || task->stopped) return;
    task->stopped = true;
    // Copied out so that stopping the process and calling the relay happen without the lock;
    // status calls for this task are not blocked meanwhile.
    token = task->token;
    run_id = task->run_id;
  }
  if (task->process) task->process->stop(false);
  runs->close_relay_run(token, run_id, "deadline");
  set_task_outcome(*task, task_outcome("deadline", "the task ran past its time limit and was stopped"));
}

// The caller has already set `stopped` and stopped the process; this does the rest of the ending.
void report_mcp_server_stopped(const std::string& token, const std::string& run_id, RelayRunService& runs, McpTask& task) {
  runs.close_relay_run(token, run_id, "server_stopped");
  set_task_outcome(task, task_outcome("server_stopped", "Drav's MCP server stopped while the task was running"));
}

// ---- numbers from the environment ----

std::optional<std::uint64_t> env_u64(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr) return std::nullopt;
  std::string_view v = core::trim(raw);
  // One leading plus is accepted: " +12 " gives 12, while "", "-1" and "1.5" give none, and the
  // caller's default applies.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. The largest value ends in 1615: with n =
    // 1844674407370955161 a next digit 5 still fits, but for 6 the bound falls to
    // 1844674407370955160 and the text is refused.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

std::uint64_t task_limit() {
  std::uint64_t n = env_u64("DRAV_MCP_MAX_TASKS").value_or(4);
  // Kept within 1 to 16: 0 gives 1, 40 gives 16, and an unset or unreadable value gives 4.
  return n == 0 ? 1 : n > 16 ? 16 : n;
}

// Takes the shorter of the configured time and the token's life less a 60-second margin. With a
// start at 1000 and expiry at 4000, 3000 seconds are left, less 60 makes 2940, which beats the
// default 3600. An expiry of 0 sets no bound.
std::uint64_t task_deadline_secs(std::uint64_t started_unix, std::uint64_t expires_at) {
  std::uint64_t d = 3600;
  if (auto v = env_u64("DRAV_MCP_TASK_MAX_SECS")) d = *v < 60 ? 60 : *v > 86400 ? 86400 : *v;
  if (expires_at != 0) {
    std::uint64_t left = expires_at > started_unix ? expires_at - started_unix : 0;
    left = left > 60 ? left - 60 : 0;
    // The floor holds even for a token that is about to expire, so the result is at least 60.
    if (left < 60) left = 60;
    d = std::min(d, left);
  }
  return d;
}

std::chrono::seconds ask_limit() {
  auto v = env_u64("DRAV_MCP_ASK_SECS");
  if (!v) return 600s;
  // A set value is held between 30 seconds and an hour.
  return std::chrono::seconds(*v < 30 ? 30 : *v > 3600 ? 3600 : *v);
}

// ---- ids, folders, permissions ----

std::string new_task_id() {
  // The generator is shared by all callers and is not thread-safe, so each draw is made under this
  // lock.
  static std::mutex mu;
  static std::mt19937_64 gen{[] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }()};
  std::uint64_t n;
  {
    std::lock_guard g(mu);
    n = gen();
  }
  // Sixteen hex digits, padded with zeros, and the closing null.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(n));
  return buf;
}

namespace {

// With a null buffer realpath allocates the result, which has to be freed here. None means the
// path does not resolve, for example because it does not exist.
std::optional<std::string> canonical_path(const std::string& p) {
  char* r = ::realpath(p.c_str(), nullptr);
  if (r == nullptr) return std::nullopt;
  std::string out(r);
  std::free(r);
  return out;
}

std::size_t scalar_count(std::string_view s) {
  std::size_t n = 0;
  // Counts the bytes that begin a character, so "é" in UTF-8, two bytes, counts once and the task
  // limit is in characters.
  for (unsigned char c : s) n += core::is_continuation_byte(c) ? 0 : 1;
  return n;
}

// Lower-case letters, digits and a few marks, at most 80 bytes. This checks the form alone, not
// whether such a model exists.
bool valid_model(std::string_view m) {
  if (m.size() > 80) return false;
  for (char c : m)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/' || c == ':' || c == '_'))
      return false;
  return true;
}

StartError stopping_error() {
  return {"server_stopping", "Drav's MCP server is stopping, so no new task starts."};
}

}  // namespace

std::pair<bool, bool> folder_permissions(const std::vector<settings::McpFolderGrant>& grants, std::string_view folder) {
  auto a = folder_grant_access(grants, std::filesystem::path(folder));
  return {a.edit, a.run};
}

// ---- the table ----

std::shared_ptr<McpTask> find_task(TaskTable& table, std::string_view task_id) {
  // Spaces around the id are forgiven. The returned pointer shares ownership, so the task can be
  // used after the table lock is gone.
  std::string id(core::trim(task_id));
  std::lock_guard g(table.mu);
  auto it = table.tasks.find(id);
  return it == table.tasks.end() ? nullptr : it->second;
}

namespace {

// Under the table lock: tasks without an outcome, one task lock at a time.
std::size_t running_locked(TaskTable& table) {
  std::size_t n = 0;
  for (auto& [id, t] : table.tasks) {
    std::lock_guard tg(t->mu);
    // A task that has been stopped but has no outcome yet still counts as running, so its place
    // frees up when its ending is complete.
    if (!t->outcome) ++n;
  }
  return n;
}

}  // namespace

std::size_t count_running_tasks(TaskTable& table) {
  std::lock_guard g(table.mu);
  return running_locked(table);
}

namespace {

// A place held from the limit check until the task is registered or refused.
class Reservation {
 public:
  // Constructing it does not raise the count; start_task does that under the table lock. Until
  // then dismiss() is needed on a refusal, or the destructor would give back a place that was not
  // taken.
  explicit Reservation(TaskTable& t) : table_(&t) {}
  // The place was never taken.
  void dismiss() { table_ = nullptr; }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  ~Reservation() { release(); }
  // For callers that already hold the table lock; release() would lock the same mutex again and
  // hang. Clearing the pointer makes a second release do nothing.
  void release_locked() {
    if (table_ != nullptr) --table_->reserved;
    table_ = nullptr;
  }
  void release() {
    if (table_ == nullptr) return;
    std::lock_guard g(table_->mu);
    release_locked();
  }

 private:
  TaskTable* table_;
};

// True when the thread has started. On false the callable did not run, and the caller must clean
// up.
template <class F>
bool start_detached(std::string_view name, F&& f) {
  return core::spawn_named(name, std::forward<F>(f)).has_value();
}

}  // namespace

// Checks run from cheap to costly, so a bad request is refused before a relay run or process
// exists. After the run opens, each failing path must close it, and after the launch it must also
// stop the process.
std::expected<Value, StartError> start_task(const std::shared_ptr<TaskTable>& table_ptr, StartRequest req) {
  TaskTable& table = *table_ptr;
  if (table.stopping.load(std::memory_order_acquire)) return std::unexpected(stopping_error());
  std::string api_key = req.api_key ? std::string(core::trim(*req.api_key)) : std::string();
  if (api_key.empty())
    return std::unexpected(StartError{
        "missing_api_key", "Drav's MCP server needs a Drav API key. Create one at " + relay::site_url() +
                               "/account#api-keys and set it as DRAV_API_KEY in this server's configuration."});

  // A relative path is refused because it would depend on the server's own working directory.
  std::string folder_in(core::trim(req.folder));
  std::string reason;
  std::string folder;
  if (folder_in.empty() || folder_in.front() != '/') {
    // Resolving links first means that grants are compared with, and the task is given, the real
    // folder and not the name that led to it.
    reason = "folder must be an absolute path";
  } else if (auto c = canonical_path(folder_in); !c) {
    reason = "folder does not exist";
  } else {
    std::error_code ec;
    if (!fs::is_directory(*c, ec)) reason = "folder is not a directory";
    folder = *c;
  }
  if (!reason.empty()) return std::unexpected(StartError{"invalid_folder", "start_task: " + reason + "."});

  std::string task_text(core::trim(req.task));
  std::size_t chars = scalar_count(task_text);
  if (chars == 0 || chars > 100000)
    return std::unexpected(StartError{"invalid_task", "start_task: task is 1\u2013100,000 characters."});

  std::string model(core::trim(req.model));
  if (model.empty()) model = "auto";
  else if (!valid_model(model))
    return std::unexpected(StartError{"invalid_model", "start_task: model is a Drav model id or \"auto\"."});

  std::uint64_t limit = task_limit();
  Reservation place(table);
  {
    std::lock_guard g(table.mu);
    // Places being started count as well as running tasks: with a limit of 4, three running and
    // one starting leave no room. Otherwise two calls at once could both pass, since the launch
    // below happens outside the lock.
    if (running_locked(table) + table.reserved >= limit) {
      place.dismiss();
      return std::unexpected(StartError{"too_many_tasks", std::to_string(limit) +
                                                              " Drav tasks are already running here; wait for one to "
                                                              "end, or cancel one."});
    }
    ++table.reserved;
  }

  // From here on an early return gives the place back through the destructor of `place`.
  if (!table.runs->has_own_model_keys())
    return std::unexpected(StartError{
        "own_keys_missing",
        "Drav API runs use your own model keys, and this computer's Drav has none. Add a provider key in Drav "
        "\u25B8 Settings \u25B8 AI, then start the task again."});

  // The task id doubles as the key under which the relay run is opened.
  std::string task_id = new_task_id();
  auto run = table.runs->open_relay_run(api_key, task_id);
  if (!run) return std::unexpected(run.error());

  // Permissions are settled here once, so later changes to the grants do not reach a running task.
  auto [edit, runp] = folder_permissions(req.grants, folder);
  bool ask = req.can_ask;
  std::uint64_t started_unix = unix_time_now(table.clock);
  std::uint64_t deadline_secs = task_deadline_secs(started_unix, run->expires_at);

  auto proc = table.launcher->launch_task_process(run->token);
  if (!proc) {
    table.runs->close_relay_run(run->token, run->run_id, "failed");
    return std::unexpected(StartError{"launch_failed", "Drav could not start the task's process: " + proc.error().message});
  }
  TaskSpec instructions{task_text, folder, model, edit, runp, ask, req.client, deadline_secs};
  std::string line = write_task_wire_request(instructions) + "\n";
  // Writing fails if the process has already gone. The task is not in the table yet, so nobody
  // else would stop it or close its run.
  if (!platform::write_all(proc->input.get(), line)) {
    proc->handle->stop(false);
    table.runs->close_relay_run(run->token, run->run_id, "failed");
    return std::unexpected(StartError{"launch_failed", "Drav's task process closed before it was given the task."});
  }

  auto task = std::make_shared<McpTask>();
  task->process = proc->handle;
  task->task_id = task_id;
  task->folder = folder;
  task->run_id = run->run_id;
  task->token = run->token;
  task->started_at = table.clock.steady_now();
  task->started_unix = started_unix;
  task->edit = edit;
  task->run = runp;
  task->ask = ask;
  {
    std::unique_lock g(table.mu);
    // Checked again because the server may have begun to stop during the launch. Under the table
    // lock the task either gets in before the stop sweep lists the table or sees the flag here.
    if (table.stopping.load(std::memory_order_acquire)) {
      place.release_locked();
      // The lock is dropped before stopping the process and calling the relay, which can take a
      // while.
      g.unlock();
      proc->handle->stop(false);
      table.runs->close_relay_run(run->token, run->run_id, "server_stopped");
      return std::unexpected(stopping_error());
    }
    table.tasks[task_id] = task;
    // Released in the same locked section that registers the task, so no other caller sees it
    // counted twice or not at all.
    place.release_locked();
  }

  // Kept apart because `proc`, with its pipes, moves into the reader thread, while the failure
  // path below still has to stop the process.
  auto handle = proc->handle;
  auto reader_started = start_detached(
      "mcp-task-wire", [table_ptr, task, p = std::move(*proc), asker = req.asker]() mutable {
        task_wire_reader(table_ptr, task, std::move(p), asker);
      });
  // The watch allows 60 seconds more than the task was told, so the task can end itself and report
  // first: a deadline of 3600 is enforced at 3660.
  bool watch_started =
      reader_started && start_detached("mcp-task-watch", [task, deadline_secs, runs = table.runs, &clock = table.clock] {
        task_deadline_watch(task, std::chrono::seconds(deadline_secs + 60), runs, clock);
      });
  if (!watch_started) {
    // Without a reader or a watchdog nothing would ever end the task: end it now.
    bool mine = false;
    {
      std::lock_guard g(task->mu);
      // The reader may already be running and may have ended the task, so the claim is made under
      // the lock like everywhere else.
      if (!task->outcome && !task->stopped) mine = task->stopped = true;
    }
    if (mine) {
      handle->stop(false);
      table.runs->close_relay_run(run->token, run->run_id, "failed");
      set_task_outcome(*task, task_outcome("vanished",
                                           "the task's process ended without reporting how (it may have crashed)"));
    }
  }

  // Returned even if the threads could not start; the task is registered by then, and get_task
  // tells how it ended.
  return Value::object({{"task_id", task_id},
                        {"status", "running"},
                        {"folder", folder},
                        {"permissions", Value::object({{"edit", edit}, {"run", runp}, {"ask", ask}})},
                        {"run", Value::object({{"run_id", run->run_id}})},
                        {"deadline_secs", deadline_secs}});
}

std::optional<Value> get_task(TaskTable& table, std::string_view task_id, std::uint64_t wait_secs) {
  auto task = find_task(table, task_id);
  if (!task) return std::nullopt;
  std::unique_lock lk(task->mu);
  // A wait of 0 makes the deadline now, so the current state is returned at once. The lock is free
  // during the wait and held again when the status is built.
  auto deadline = table.clock.steady_now() + std::chrono::seconds(std::min<std::uint64_t>(wait_secs, 50));
  wait_until_on(task->ended_signal, lk, table.clock, deadline, [&] { return task->outcome.has_value(); });
  return task_status_json(*task, table.clock);
}

std::optional<Value> cancel_task(TaskTable& table, std::string_view task_id) {
  auto task = find_task(table, task_id);
  if (!task) return std::nullopt;
  std::string token, run_id;
  {
    std::lock_guard g(task->mu);
    // If another path has claimed the ending, cancelling adds nothing. The status may still say
    // "running" until that path sets the outcome.
    if (task->outcome || task->stopped) return task_status_json(*task, table.clock);
    task->cancelled = task->stopped = true;
    token = task->token;
    run_id = task->run_id;
  }
  // Done without the task's lock, because stopping may take time and other threads need that lock.
  // `process` is set before the task is registered and not changed here afterwards.
  if (task->process) task->process->stop(false);
  table.runs->close_relay_run(token, run_id, "cancelled");
  set_task_outcome(*task, task_outcome("cancelled", "the task was cancelled"));
  std::lock_guard g(task->mu);
  return task_status_json(*task, table.clock);
}

Value list_tasks(TaskTable& table) {
  std::vector<std::shared_ptr<McpTask>> all;
  {
    std::lock_guard g(table.mu);
    // The pointers are copied first, so building the records does not hold the table lock and
    // block new tasks.
    for (auto& [id, t] : table.tasks) all.push_back(t);
  }
  std::vector<std::pair<std::uint64_t, Value>> rows;
  for (auto& t : all) {
    std::lock_guard g(t->mu);
    rows.emplace_back(t->started_unix, task_status_json(*t, table.clock));
  }
  // Newest first; tasks started in the same second keep the table's order.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  Value arr = Value::array();
  for (auto& r : rows) arr.push_back(std::move(r.second));
  return Value::object({{"tasks", std::move(arr)}});
}

void stop_all_tasks(TaskTable& table) {
  std::vector<std::shared_ptr<McpTask>> all;
  {
    std::lock_guard g(table.mu);
    for (auto& [id, t] : table.tasks) all.push_back(t);
  }
  // Processes are stopped one after another, but the relay is told on separate threads, so one
  // slow call does not delay the rest.
  std::vector<core::JoinedThread> stoppers;
  for (auto& t : all) {
    std::string token, run_id;
    {
      std::lock_guard g(t->mu);
      // Skips tasks that have ended or are being ended elsewhere, which also lets the server call
      // this twice.
      if (t->outcome || t->stopped) continue;
      t->stopped = true;
      token = t->token;
      run_id = t->run_id;
    }
    if (t->process) t->process->stop(false);
    auto runs = table.runs;
    // If no thread can be had, the report is made right here, only slower.
    if (auto s = core::spawn_joined("mcp-stopper", [token, run_id, runs, t] {
          report_mcp_server_stopped(token, run_id, *runs, *t);
        }))
      stoppers.push_back(std::move(*s));
    else
      report_mcp_server_stopped(token, run_id, *runs, *t);
  }
  // Joined so that on return the tasks claimed here have their outcome set and their relay call
  // behind them.
  for (auto& s : stoppers) s.join();
}

// ---- task processes ----

void TaskProcessHandle::stop(bool graceful) {
  // Calls from the reader, a cancel and the watch may overlap. The lock makes them take turns, and
  // a later one finds the child reaped and returns.
  std::lock_guard g(mu_);
  if (child_.reaped()) return;
  if (graceful) {
    // A task that has sent its report gets up to five seconds to exit by itself; the other paths
    // pass false and kill at once.
    auto deadline = clock_.steady_now() + 5s;
    const bool real = &clock_ == &core::system_clock();
    while (!child_.ended_unreaped()) {
      if (clock_.steady_now() >= deadline) break;
      std::this_thread::sleep_for(real ? 100ms : 5ms);
    }
  }
  // The task leads its own session; builds and servers it started, and what a killed task
  // left behind, go with it. What left its session came back to this server as the task died.
  platform::kill_child_tree(child_);
  platform::end_adopted_orphans();
}

// None means the end of input, a read error or a line that is not valid UTF-8, and each of these
// ends a caller's loop. An empty line in the middle comes back as an empty string.
std::optional<std::string> LineReader::next_line() {
  std::string line;
  bool any = false;
  for (;;) {
    if (pos_ == end_) {
      if (done_) break;
      ssize_t n;
      // A signal can interrupt the read before any data arrives; that is neither an end nor an
      // error, so it is tried again.
      do n = ::read(fd_, buf_.data(), buf_.size());
      while (n < 0 && errno == EINTR);
      if (n <= 0) {
        done_ = true;
        if (n < 0) return std::nullopt;
        break;
      }
      pos_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    const char* start = buf_.data() + pos_;
    // A line may span several reads: with a buffer of 8192 bytes, a line of 10000 adds 8192 bytes
    // first and the rest in the next round.
    const void* lf = std::memchr(start, '\n', end_ - pos_);
    any = true;
    if (lf != nullptr) {
      std::size_t len = static_cast<const char*>(lf) - start;
      line.append(start, len);
      pos_ += len + 1;
      // Checked on the joined line, so a carriage return that came in an earlier read than its
      // line feed is removed too.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return core::is_valid_utf8(line) ? std::optional<std::string>(std::move(line)) : std::nullopt;
    }
    line.append(start, end_ - pos_);
    pos_ = end_;
  }
  // Text left without a final line feed still counts as a line.
  if (!any || line.empty()) return std::nullopt;
  return core::is_valid_utf8(line) ? std::optional<std::string>(std::move(line)) : std::nullopt;
}

// Owns the process's pipes for the task's lifetime. It handles one message at a time, so a second
// question waits until the first is answered.
void task_wire_reader(std::shared_ptr<TaskTable> table, std::shared_ptr<McpTask> task, TaskProcess process,
                      std::shared_ptr<ApprovalAsker> asker) {
  std::string folder;
  bool ask = false;
  {
    std::lock_guard g(task->mu);
    folder = task->folder;
    ask = task->ask;
  }
  LineReader lines(process.output.get(), 8192);
  std::optional<End> end;
  // Leaves on an end report, or without one when the output closes, as after a crash.
  while (auto line = lines.next_line()) {
    auto report = read_task_wire_report(*line);
    if (!report) {
      server_note("ignored a line from a task that is not a task message");
      continue;
    }
    if (auto* e = std::get_if<End>(&*report)) {
      end = std::move(*e);
      break;
    }
    const TaskAsk& q = std::get<TaskAsk>(*report);
    {
      // Counts questions received, including those refused below without asking the user.
      std::lock_guard g(task->mu);
      ++task->asked_of_you;
    }
    AskVerdict verdict = AskVerdict::Denied;
    // If the client cannot be asked, the verdict stays Denied and the task gets its answer at
    // once.
    if (ask && asker) verdict = asker->ask_approval(approval_message(folder, q.kind, q.detail), ask_limit());
    // An expired question is sent as approve false, expired true; a plain refusal has both false.
    TaskAnswer a{q.id, verdict == AskVerdict::Approved, verdict == AskVerdict::Expired};
    (void)platform::write_all(process.input.get(), write_task_wire_request(a) + "\n");
  }
  // Done before the claim is checked, so the process is ended whichever path owns the ending.
  process.handle->stop(true);
  std::string token, run_id;
  TaskOutcome outcome;
  {
    std::lock_guard g(task->mu);
    // After a cancel, deadline or server stop that path sets the outcome, and even a report that
    // arrived in time is dropped.
    if (task->outcome || task->stopped) return;
    outcome = end ? std::move(*end)
                  : task_outcome("vanished", "the task's process ended without reporting how (it may have crashed)");
    task->stopped = true;
    token = task->token;
    run_id = task->run_id;
  }
  // Comes before the outcome is moved away in the next call, and means that a caller who sees the
  // outcome knows the relay call has been made.
  table->runs->close_relay_run(token, run_id, task_ending_code(outcome.ending));
  set_task_outcome(*task, std::move(outcome));
}

// One long-lived thread starts every task process. On Linux the parent-death signal fires when the
// thread that created the child ends, so a child started on a short-lived tool-call thread would
// be terminated as soon as that call returned.
struct ProcessLauncher::Impl {
  core::Clock& clock;
  std::string program;
  std::vector<std::string> args;
  std::mutex mu;
  std::condition_variable cv;
  struct Job {
    std::string token;
    std::promise<Result<TaskProcess>> done;
  };
  std::deque<Job> jobs;
  bool quit = false;
  core::JoinedThread thread;

  Result<TaskProcess> launch(const std::string& token) {
    std::string exe = program;
    if (exe.empty()) {
      std::error_code ec;
      // Without a given program the server starts its own binary, found through the link that
      // Linux keeps for the running process.
      fs::path self = fs::read_symlink("/proc/self/exe", ec);
      if (ec) return fail("cannot find Drav's own binary: " + ec.message(), io_kind_from_errno(ec.value()));
      exe = self.string();
    }
    fs::path data = settings::user_data_root() / "mcp-tasks";
    std::error_code ec;
    // An existing directory is no error here.
    fs::create_directories(data, ec);
    if (ec) return fail("cannot create " + data.string() + ": " + ec.message(), io_kind_from_errno(ec.value()));
    platform::Command cmd(exe);
    // The inherited API key is removed, and the task gets the token of its own run instead.
    // DRAV_TOKEN is cleared before it is set, so that order must stay.
    cmd.args(args.empty() ? std::vector<std::string>{"mcp", "task"} : args)
        .env_remove("DRAV_TOKEN")
        .env_remove("DRAV_API_KEY")
        .env("DRAV_TOKEN", token)
        .env("XDG_DATA_HOME", data.string())
        .set_stdin(platform::Stdio::piped())
        .set_stdout(platform::Stdio::piped())
        .new_session()
        .parent_death_signal(SIGTERM);
    auto child = cmd.spawn();
    if (!child) return fail("cannot start the task process: " + std::string(std::strerror(child.error().os_code)), child.error().kind);
    TaskProcess p;
    if (!child->stdout_pipe) return fail("the task process has no stdout");
    if (!child->stdin_pipe) return fail("the task process has no stdin");
    p.output = std::move(child->stdout_pipe);
    p.input = std::move(child->stdin_pipe);
    // The pipes are taken out above, before the child itself is moved into the handle.
    p.handle = std::make_shared<TaskProcessHandle>(std::move(*child), clock);
    return p;
  }

  void run() {
    std::unique_lock lk(mu);
    for (;;) {
      cv.wait(lk, [&] { return quit || !jobs.empty(); });
      // Reached with an empty queue just when quitting, so jobs already queued are still launched
      // and their callers do not wait on a promise that nobody keeps.
      if (jobs.empty()) return;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      // Unlocked during the launch, so other callers can queue jobs meanwhile.
      lk.unlock();
      job.done.set_value(launch(job.token));
      lk.lock();
    }
  }
};

ProcessLauncher::ProcessLauncher(core::Clock& clock, std::string program, std::vector<std::string> args)
    : impl_(std::make_shared<Impl>(clock, std::move(program), std::move(args))) {}

ProcessLauncher::~ProcessLauncher() {
  {
    std::lock_guard g(impl_->mu);
    // Set under the lock, so the thread cannot miss it between testing the condition and going to
    // sleep.
    impl_->quit = true;
  }
  impl_->cv.notify_all();
  impl_->thread.join();
}

Result<TaskProcess> ProcessLauncher::launch_task_process(const std::string& token) {
  std::future<Result<TaskProcess>> done;
  {
    std::lock_guard g(impl_->mu);
    // The thread starts with the first launch. It holds a plain pointer to Impl, which is enough
    // because the destructor joins it before Impl can go.
    if (!impl_->thread.joinable()) {
      auto t = core::spawn_joined("mcp-launcher", [impl = impl_.get()] { impl->run(); });
      if (!t)
        return fail("cannot start the task process: " + std::generic_category().message(t.error().os_code));
      impl_->thread = std::move(*t);
    }
    impl_->jobs.push_back({token, {}});
    // Taken before the lock is released, since afterwards the launcher thread may move the job out
    // of the queue.
    done = impl_->jobs.back().done.get_future();
  }
  impl_->cv.notify_one();
  // Blocks until the launcher thread has started the process or failed, and returns its result.
  return done.get();
}

}  // namespace drav::mcp_serve
