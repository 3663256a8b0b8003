#pragma once
// The one routine that replaces a file's content: a temporary file beside the
// target, flushed to disk and renamed over it, so a reader sees the old file
// or the new one, never a partial one. A target that is a symbolic link is
// written where the link leads, and the link stays.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/result.h"

namespace drav::core {

// Lock: taking the file's update lock (lock_for_update, or a reusable temporary's).
enum class WriteStage : std::uint8_t { Serialize, TmpWrite, Rename, Lock };

// "serialize", "tmp_write", "rename", "lock".
std::string_view write_stage_name(WriteStage stage);

struct WriteFailure {
  WriteStage stage;
  IoKind kind;
  int os_code = 0;  // errno behind the failure, 0 when none
  // The file is there and its owner has no write bit: refused before anything was written.
  bool read_only_file = false;

  friend bool operator==(const WriteFailure& a, const WriteFailure& b) {
    return a.stage == b.stage && a.kind == b.kind;
  }
};

using WriteResult = std::expected<void, WriteFailure>;

struct AtomicWriteOptions {
  // Permission bits of a file that is not there yet. nullopt: 0666 less the umask. A file
  // that is there keeps its own bits unless `fixed_mode`. The bits are set on the temporary
  // file before any byte is written, so a secret is never readable by others even briefly.
  std::optional<mode_t> mode;
  // Never replace an existing target: the rename fails with AlreadyExists instead.
  bool no_replace = false;
  // One temporary per target, ".<name>.drav-tmp", which the next write reuses, so a writer
  // killed midway leaves at most one. Writers of one target, in this process or another,
  // take turns on a lock held on that temporary.
  bool reusable_temp = false;
  // `mode` even over a file that has other bits (a file of secrets stays owner-only).
  bool fixed_mode = false;
};

// Renames unless `to` exists (then -1 with EEXIST); 0 on success, -1 with errno otherwise.
int rename_no_replace(const char* from, const char* to);

// The system calls under replace_file_atomically; tests swap them to inject failures.
struct AtomicFileOps {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* data, std::size_t n);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to, bool no_replace);
};
const AtomicFileOps& default_atomic_file_ops();
// Null restores the defaults.
void set_atomic_file_ops_for_tests(const AtomicFileOps* ops);

inline constexpr mode_t kSecretFileMode = 0600;

[[nodiscard]] WriteResult replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                  const AtomicWriteOptions& options = {});

// As replace_file_atomically, inside the folder open at `folder`: `name` is one name in it, and
// a link there is replaced, never followed, so nothing outside the folder is written (a folder
// opened without following links keeps a whole write inside a tree someone else may have laid
// out). A `temp_name` names the temporary in the folder instead of the one the options choose.
[[nodiscard]] WriteResult replace_file_in_folder(int folder, const std::string& name, std::string_view bytes,
                                                 const AtomicWriteOptions& options = {}, std::string temp_name = {});

// Shorthand for files holding secrets (mode 0600, whatever the old file had).
[[nodiscard]] WriteResult replace_secret_file_atomically(const std::filesystem::path& target,
                                                         std::string_view bytes);

// For a write whose caller goes on either way: a failure is logged rather than
// lost. True when the file was replaced.
bool replace_file_or_log(const std::filesystem::path& target, std::string_view bytes);

// The temporary name's stem: the target's file name without its last
// extension, "conversation" when it has none, made valid UTF-8.
std::string atomic_temp_stem(const std::filesystem::path& target);

// The folder the temporary file goes in: the target's parent, or ".".
std::filesystem::path atomic_target_folder(const std::filesystem::path& target);

// ".<name>.drav-tmp" in the target's folder; the name "out" when the target has none or it
// is not valid UTF-8.
std::filesystem::path reusable_temp_path(const std::filesystem::path& target);

// Opens the reusable temporary `tmp` for writing, empty, and holds its lock until the
// descriptor closes: a second writer of the same target waits here, as long as LockWaitTimes
// allow (then -1 with ETIMEDOUT). The lock is taken on the
// file that still carries the name, so one renamed away or removed meanwhile is never
// written. -1 with errno on failure.
int open_locked_temp(const std::filesystem::path& tmp, mode_t mode);

// Removes the reusable temporary `tmp` when no writer holds it (a killed writer's leftover).
// True when it was removed.
bool remove_idle_temp(const std::filesystem::path& tmp);

// The user's words for a write of `file` that failed: the file's name and the cause, as
// "mcp.json is read-only" or "mcp.json: no permission to write its folder". Every notice of a
// refused write of a user file says it through this.
std::string write_refusal_words(const std::filesystem::path& file, const WriteFailure& failure);
// The cause alone, for notices that name the file themselves: "it is read-only", "no space
// left", "no permission to write its folder", "its lock file mcp.json.lock is a link", …
std::string write_failure_cause(const std::filesystem::path& file, const WriteFailure& failure);

// How long a writer waits for a lock another process holds: past `tell_after` the lock-wait
// notice names the file once; past `give_up_after` the write fails (stage Lock, TimedOut).
struct LockWaitTimes {
  std::chrono::milliseconds tell_after{2000};
  std::chrono::milliseconds give_up_after{30000};
};
// Null restores the defaults.
void set_lock_wait_times_for_tests(const LockWaitTimes* times);
// Told the file a writer has waited for past `tell_after`; any thread. The default writes
// "Waiting for <name>: another Drav process is changing it." to standard error and the log.
void set_lock_wait_notice(std::function<void(const std::filesystem::path& file)> notice);
// "Waiting for mcp.json: another Drav process is changing it."
std::string lock_wait_words(const std::filesystem::path& file);

// One read-change-write of a file that another thread or Drav process may change too: an
// exclusive advisory lock (flock) on "<file>.lock" beside the file the writes land in, taken
// before the read and let go after the rename, so no change reported as done is written away.
// The kernel frees it when its holder dies. Never hold one across a wait for the user.
class UpdateLock;
using LockResult = std::expected<UpdateLock, WriteFailure>;

class [[nodiscard]] UpdateLock {
 public:
  UpdateLock() = default;
  UpdateLock(UpdateLock&& other) noexcept;
  UpdateLock& operator=(UpdateLock&& other) noexcept;
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;
  ~UpdateLock();

 private:
  friend LockResult lock_for_update(const std::filesystem::path& target);
  explicit UpdateLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Waits for the lock of `target` (a link is followed as the writes follow it), as long as
// LockWaitTimes allow; its folder is made when missing. A failure is stage Lock.
LockResult lock_for_update(const std::filesystem::path& target);

// "<name>.lock" beside the file the writes to `target` land in.
std::filesystem::path update_lock_path(const std::filesystem::path& target);

// Value the next replace_file_atomically call will take from the counter.
std::uint64_t peek_atomic_write_counter();

}  // namespace drav::core
