#pragma once
// In-turn checkpoints: a compact snapshot of a conversation with the model history, written
// beside `<id>.json` as `<id>.ckpt` by one writer thread, and judged on reopening.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent/convo/saved_conversation.h"
#include "agent/relay_client/wire/wire_msg.h"

namespace drav::agent {

struct Checkpoint {
  std::uint32_t version = 1;
  SavedConversation convo = {};
  std::vector<relay::stored::WireMsg> msgs = {};
  bool operator==(const Checkpoint&) const = default;

  static Checkpoint make(SavedConversation convo, std::span<const relay::stored::WireMsg> msgs);
};
const json::TypeDesc& json_desc(json::Tag<Checkpoint>);

// `<folder>/<id>.json` -> `<folder>/<id>.ckpt`.
std::filesystem::path checkpoint_path_for(const std::filesystem::path& conversation_file);

// The compact envelope: {"version":1,"convo":{...},"msgs":[...]}, no final newline.
void write_checkpoint_envelope(const Checkpoint& c, std::string& out);
json::ReadResult<Checkpoint> read_checkpoint_envelope(std::string_view text);

// The checkpoint of a conversation file when it is strictly newer than the file, of version 1
// and holds messages; a stale or damaged one is deleted. Never reports anything.
std::optional<Checkpoint> read_checkpoint(const std::filesystem::path& conversation_file);

// A file's last-write time in signed 100-ns ticks; none when it cannot be read.
std::optional<std::int64_t> last_write_ticks(const std::filesystem::path& path);

// A checkpoint to write, or none: remove the conversation's checkpoint.
using CheckpointJob = std::optional<Checkpoint>;

// Hands a job to the "drav-checkpoint" writer (started by the first call). A pending job for
// the same path is replaced. Never blocks on the disk.
void queue_checkpoint_save(const std::filesystem::path& conversation_file, CheckpointJob job);
// Waits until nothing is pending or in flight, or the limit passes. Does not start the writer.
void flush_checkpoints(std::chrono::nanoseconds limit);

namespace testing {
// Runs in the writer thread before each job (a test may block it there).
void set_checkpoint_job_hook(std::function<void(const std::filesystem::path& ckpt)> hook);
// Pending plus in-flight jobs.
std::size_t checkpoint_jobs_outstanding();
}  // namespace testing

}  // namespace drav::agent
