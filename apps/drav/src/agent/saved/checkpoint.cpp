/*
 * Writes and deletes conversation checkpoints on one background thread, so that callers do not
 * wait for the disk. Queueing stores a job under the conversation's path and wakes the writer,
 * which takes one job out under the lock, counts it as in flight and does the file work with the
 * lock released. Flushing waits on the same lock and condition variable until both the pending map
 * and the in-flight count are empty. Reading bypasses the queue and looks straight at the disk, so
 * a job still waiting is not seen there.
 */
#include "agent/saved/checkpoint.h"

#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "agent/saved/conversation_store.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/writer.h"
#include "drav/core/thread.h"
#include "drav/platform/file_io.h"
#include "logsink/events.h"

namespace drav::agent {

namespace fs = std::filesystem;

Checkpoint Checkpoint::make(SavedConversation convo, std::span<const relay::stored::WireMsg> msgs) {
  Checkpoint c;
  c.version = 1;
  c.convo = std::move(convo);
  c.msgs.assign(msgs.begin(), msgs.end());
  return c;
}

const json::TypeDesc& json_desc(json::Tag<Checkpoint>) {
  static const json::TypeDesc d = json::record<Checkpoint>("Checkpoint")
                                      .field<&Checkpoint::version>("version")
                                      .field<&Checkpoint::convo>("convo")
                                      .field<&Checkpoint::msgs>("msgs")
                                      .done();
  return d;
}

fs::path checkpoint_path_for(const fs::path& conversation_file) {
  fs::path p = conversation_file;
  p.replace_extension("ckpt");
  return p;
}

void write_checkpoint_envelope(const Checkpoint& c, std::string& out) {
  json::Writer w(out, false);
  json::to_json(c, w);
}

json::ReadResult<Checkpoint> read_checkpoint_envelope(std::string_view text) {
  return json::from_json<Checkpoint>(text);
}

std::optional<std::int64_t> last_write_ticks(const fs::path& path) {
  const auto st = platform::file_info(path);
  if (!st) return std::nullopt;
  // One second and 500 ns give 10'000'000 + 5 = 10'000'005 ticks; anything below 100 ns is
  // dropped.
  return st->modified_seconds * 10'000'000 + st->modified_nanoseconds / 100;
}

std::optional<Checkpoint> read_checkpoint(const fs::path& conversation_file) {
  const fs::path ckpt = checkpoint_path_for(conversation_file);
  const auto ckpt_time = last_write_ticks(ckpt);
  if (!ckpt_time) return std::nullopt;
  std::error_code ec;
  // Equal times count as stale. When the conversation file has no readable time, the checkpoint is
  // still considered, so it can stand in for a missing file.
  if (const auto convo_time = last_write_ticks(conversation_file); convo_time && *ckpt_time <= *convo_time) {
    fs::remove(ckpt, ec);
    return std::nullopt;
  }
  auto text = core::read_whole_file(ckpt);
  // A failed read leaves the checkpoint on disk; deletion is kept for content that was read and
  // rejected.
  if (!text) return std::nullopt;
  auto read = read_checkpoint_envelope(*text);
  if (!read || read->version != 1 || read->msgs.empty()) {
    fs::remove(ckpt, ec);
    return std::nullopt;
  }
  return std::move(*read);
}

namespace {

// `lock` guards `pending`, `in_flight` and `hook`. `changed` signals both new work for the writer
// and finished work for a flush.
struct CheckpointQueue {
  std::mutex lock;
  std::unordered_map<std::string, CheckpointJob> pending;
  std::size_t in_flight = 0;
  std::condition_variable changed;
  std::once_flag writer_started;
  std::function<void(const fs::path&)> hook;
};

CheckpointQueue& queue() {
  static CheckpointQueue* q = new CheckpointQueue();  // lives past static destruction
  return *q;
}

void write_one(const fs::path& key, CheckpointJob& job) {
  const fs::path ckpt = checkpoint_path_for(key);
  if (!job) {
    std::error_code ec;
    fs::remove(ckpt, ec);
    return;
  }
  std::string buffer;
  buffer.reserve(128);
  write_checkpoint_envelope(*job, buffer);
  auto written = replace_store_file(ckpt, buffer);
  // A failed write is logged and the job dropped; the next checkpoint queued for the conversation
  // is the next attempt.
  if (!written) {
    logsink::log_checkpoint_failed_event(core::write_stage_name(written.error().stage),
                                         io_kind_name(written.error().kind), buffer.size());
  }
}

[[noreturn]] void checkpoint_writer_main() {
  CheckpointQueue& q = queue();
  for (;;) {
    std::string key;
    CheckpointJob job;
    std::function<void(const fs::path&)> hook;
    {
      std::unique_lock l(q.lock);
      q.changed.wait(l, [&] { return !q.pending.empty(); });
      // The map has no order, so jobs for different conversations may be written in another order
      // than they were queued.
      auto it = q.pending.begin();
      key = it->first;
      job = std::move(it->second);
      q.pending.erase(it);
      // Raised under the same lock hold as the erase. Otherwise a flush could see an empty map and
      // a zero count while this job is still unwritten.
      ++q.in_flight;
      hook = q.hook;
    }
    if (hook) hook(checkpoint_path_for(key));
    write_one(key, job);
    job.reset();
    {
      std::lock_guard l(q.lock);
      --q.in_flight;
    }
    q.changed.notify_all();
  }
}

void spawn_checkpoint_writer() {
  // A refused start is not retried: jobs then wait in `pending` and a flush waits out its limit.
  core::spawn_named_or_log("drav-checkpoint", [] { checkpoint_writer_main(); });
}

}  // namespace

void queue_checkpoint_save(const fs::path& conversation_file, CheckpointJob job) {
  CheckpointQueue& q = queue();
  std::call_once(q.writer_started, spawn_checkpoint_writer);
  {
    std::lock_guard l(q.lock);
    q.pending.insert_or_assign(conversation_file.native(), std::move(job));
  }
  q.changed.notify_all();
}

void flush_checkpoints(std::chrono::nanoseconds limit) {
  CheckpointQueue& q = queue();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock l(q.lock);
  // The deadline is fixed once, so wake-ups caused by other jobs do not extend the wait.
  while (!(q.pending.empty() && q.in_flight == 0)) {
    if (q.changed.wait_until(l, deadline) == std::cv_status::timeout) break;
  }
}

namespace testing {
void set_checkpoint_job_hook(std::function<void(const fs::path&)> hook) {
  std::lock_guard l(queue().lock);
  queue().hook = std::move(hook);
}
std::size_t checkpoint_jobs_outstanding() {
  std::lock_guard l(queue().lock);
  return queue().pending.size() + queue().in_flight;
}
}  // namespace testing

}  // namespace drav::agent
