/*
 * Runs one task process: a detached thread reads lines from the server while run_mcp_task waits
 * for the first TaskSpec among them. The two meet in a SpecBox, guarded by its mutex and signalled
 * through its condition variable. Endings go through report_end, which writes one line to standard
 * output, while remarks for people go to standard error so they never mix with the report.
 */
#include "agent/mcp_task.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "agent/mcp_serve/task_wire.h"
#include "agent/mcp_serve/tasks.h"
#include "drav/platform/command.h"

namespace drav::agent {

namespace {

using mcp_serve::TaskSpec;

void task_note(std::string_view text) {
  (void)platform::write_all(2, "drav-mcp-task: " + std::string(text) + "\n");
}

// Held by shared_ptr because the detached reader may still be blocked on input after run_mcp_task
// has returned.
struct SpecBox {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<TaskSpec> spec;
  bool ended = false;
};

void mcp_task_line_reader(std::shared_ptr<SpecBox> box) {
  mcp_serve::LineReader lines(0, 8192);
  while (auto line = lines.next_line()) {
    auto m = mcp_serve::read_task_wire_request(*line);
    if (!m) {
      task_note("ignored a line from the MCP server that is not a task message");
      continue;
    }
    if (auto* spec = std::get_if<TaskSpec>(&*m)) {
      std::lock_guard g(box->mu);
      // The first spec wins; a later one is dropped, so a task cannot change under the waiting
      // thread.
      if (!box->spec) box->spec = std::move(*spec);
      box->cv.notify_all();
    }
  }
  std::lock_guard g(box->mu);
  box->ended = true;
  box->cv.notify_all();
}

int report_end(std::string ending, std::string message) {
  auto end = mcp_serve::task_outcome(std::move(ending), std::move(message));
  (void)platform::write_all(1, mcp_serve::write_task_wire_report(end) + "\n");
  return 2;
}

}  // namespace

int run_mcp_task(const std::vector<std::string>&) {
  auto box = std::make_shared<SpecBox>();
  std::thread(mcp_task_line_reader, box).detach();
  std::optional<TaskSpec> spec;
  {
    std::unique_lock lk(box->mu);
    box->cv.wait_for(lk, std::chrono::seconds(30), [&] { return box->spec.has_value(); });
    // Copied under the lock, since the reader keeps running and shares the box.
    spec = box->spec;
  }
  if (!spec) {
    task_note("no task spec arrived within 30 s");
    return report_end("bad_spec", "the task never received its instructions");
  }
  std::error_code ec;
  // With the error_code overload a failed lookup counts as "not a directory" instead of throwing.
  if (!std::filesystem::is_directory(spec->folder, ec))
    return report_end("bad_spec", "the task's folder is not a directory");
  // The headless turn is not in this build yet.
  return report_end("bad_spec", "the task did not start a turn");
}

}  // namespace drav::agent
