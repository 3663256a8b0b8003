#pragma once
// The journal object of one relay-driven turn: holds the conversation's events file for one
// writer at a time, replays it on open, numbers turns, flushes every line, and closes the turn
// it started when dropped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/relay_client/wire/session_event.h"
#include "drav/core/result.h"

namespace drav::relay {

// The file calls of the writer, replaceable so tests can make any of them fail.
// Each returns 0 or an errno value (open returns the descriptor or -errno).
struct JournalFileOps {
  std::function<int(const std::filesystem::path&)> open_append;
  std::function<int(int fd)> lock;  // exclusive, non-waiting
  std::function<int(int fd, std::string_view bytes)> write_all;
  std::function<int(int fd)> flush;
  std::function<void(int fd)> close;
  std::function<void(std::chrono::milliseconds)> sleep;
  static JournalFileOps real();
};

std::uint64_t unix_millis_now();

enum class JournalHealth { Healthy, Detached, Held, Io };

struct TurnCostTotals {
  std::uint32_t legs = 0;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t cached_input_tokens = 0;
  std::uint64_t credits_milli = 0;
  bool complete = false;
};

struct JournalListener {
  std::shared_ptr<std::atomic<bool>> alive;
  std::function<void(const SessionEvent&)> callback;
  std::uint64_t id = 0;
};

// Delivers an event: drops listeners whose flag is down, then calls the rest in order; a
// callback that throws is removed after this delivery. Returns how many were removed so.
std::uint64_t prune_closed_journal_listeners(std::vector<JournalListener>& listeners, const SessionEvent& e);

std::string journal_fsync_error(int err);

inline constexpr std::string_view kReplaceInOpenTurn =
    "a Replace op was emitted inside an open turn: the derived prefix must be byte-identical on every leg of a "
    "turn (OPT-03), so a replace lands only BETWEEN turns (TARGET \xC2\xA7" "9.7, D-P5-1)";

struct JournalWriter {
  int fd = -1;
  std::optional<std::uint64_t> open_turn;
  std::string path;  // "<volatile>" for a volatile writer
  std::vector<JournalListener> listeners;
  std::uint64_t failed_listeners = 0;
  std::vector<JournalLine> lines;
  std::function<std::uint64_t()> clock = unix_millis_now;
  std::uint64_t next_seq = 0;
  bool is_volatile = false;
  // The file held nothing when it was opened: one that never took a record is ours to remove.
  bool empty_at_open = false;
  const JournalFileOps* ops = nullptr;
  std::uint64_t next_listener_id = 0;

  JournalWriter() = default;
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;
  ~JournalWriter();
};

// Files this process released lately, so a new writer of the same file waits the release out.
void note_journal_released(const std::filesystem::path& path);
// One entry of that list: a path and the instant it was released.
struct PathMark {
  std::filesystem::path path;
  std::chrono::steady_clock::time_point at;
};
// Whether a mark stays when `path` is released at `now`: false for a mark of `path` itself,
// or one half a second or more older than `now`.
bool recent_path_mark_alive(const PathMark& mark, const std::filesystem::path& path,
                            std::chrono::steady_clock::time_point now);
bool journal_released_lately(const std::filesystem::path& path);

class SessionJournal {
 public:
  SessionJournal(std::optional<std::filesystem::path> path, std::shared_ptr<std::atomic<bool>> stop = nullptr,
                 JournalFileOps ops = JournalFileOps::real());
  ~SessionJournal();
  SessionJournal(const SessionJournal&) = delete;
  SessionJournal& operator=(const SessionJournal&) = delete;

  void ensure_open();
  // Opens and locks the file and replays it; an error text on failure.
  Result<std::unique_ptr<JournalWriter>> open(const std::filesystem::path& path);
  // Writes one line; the seq or an error text. A failure changes nothing.
  Result<std::uint64_t> write_record(JournalWriter& w, SessionEvent event, SurfaceOp surface);
  bool append(SessionEvent event, SurfaceOp surface);
  struct TurnStarted {
    bool written = false;
    std::optional<std::uint64_t> turn;
  };
  TurnStarted append_turn_start(std::string flags, std::optional<Projections> projections,
                                std::vector<std::string> sections);
  void record_fs_observed(std::string call_id, TargetKey target, Observation observation);
  void close_turn();

  // The turn loop records these when the turn ends.
  void record_end_reason(JournalEndReason r) {
    if (!end_reason_) end_reason_ = std::move(r);
  }
  void record_cost(TurnCostTotals c) { cost_ = c; }

  // A listener told of each written event; lower the returned flag to unsubscribe.
  std::shared_ptr<std::atomic<bool>> add_listener(std::function<void(const SessionEvent&)> callback);

  JournalHealth health() const { return health_; }
  JournalWriter* writer() { return writer_.get(); }
  const std::map<TargetKey, Observation>& observed() const { return observed_; }
  const std::map<TargetKey, Observation>& observed_at_open() const { return observed_at_open_; }
  std::uint64_t fs_records() const { return fs_records_; }
  std::optional<std::uint64_t> started_turn() const { return started_turn_; }
  // Tests: the clock of the writer once open, and of writers opened later.
  void set_clock(std::function<std::uint64_t()> clock);

 private:
  void fail_writer(std::string_view stage);
  void release_writer();

  std::optional<std::uint64_t> started_turn_;
  std::unique_ptr<JournalWriter> writer_;
  std::optional<std::filesystem::path> path_;
  std::optional<JournalEndReason> end_reason_;
  std::optional<TurnCostTotals> cost_;
  std::map<TargetKey, Observation> observed_at_open_;
  std::map<TargetKey, Observation> observed_;
  std::uint64_t fs_records_ = 0;
  std::shared_ptr<std::atomic<bool>> stop_;
  bool ensured_ = false;
  JournalHealth health_ = JournalHealth::Healthy;
  JournalFileOps ops_;
  std::function<std::uint64_t()> clock_;
};

// Appends the queued settled gestures in order as settled events; a gesture leaves the queue
// only once a file-backed journal wrote it, so the rest still travel with the turn start.
void journal_settled_gestures(SessionJournal& journal, std::deque<SettledEvent>& queue);

}  // namespace drav::relay
