/*
 * Keeps a session's events as one line per record in a locked file, or only in memory when there
 * is no path. ensure_open does its work once and either sets up the writer or records why it could
 * not. write_record writes and flushes a line before it updates the writer's state and tells the
 * listeners. A failed append drops the writer, and later appends return false. Destruction ends a
 * turn still open, then lets the file go and marks its path as just released, so a new opener in
 * this process waits a short while for the lock.
 */
#include "agent/relay_client/journal/session_journal.h"

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "agent/harness/log.h"
#include "drav/platform/file_io.h"
#include "logsink/events.h"

namespace drav::relay {

namespace {

std::string os_text(int err) { return std::generic_category().message(err); }

// The ops speak errno values; a failure without one still has to read as a failure.
int errno_of(const Error& e) { return e.os_code != 0 ? e.os_code : EIO; }
// Here 0 stands for success, which is why a failure without a code must not come out as 0.
int errno_of(const drav::Status& s) { return s ? 0 : errno_of(s.error()); }

void close_quietly(int fd) {
  // Every line is flushed as it is written, so a failing close has nothing left to report.
  (void)platform::close_file(platform::UniqueFd(fd));
}

constexpr auto kReleaseWindow = std::chrono::milliseconds(500);
// Has to stay a part of the message open_locked gives for a held lock. ensure_open searches for it
// to choose between trying again and giving up.
constexpr std::string_view kHeldMarker = "held by another writer";

// Guards the list below, which is shared by the journals of this process; hold it for as long as
// the list is in use.
std::mutex g_released_mu;
std::vector<PathMark>& released_list() {
  static std::vector<PathMark> list;
  return list;
}

}  // namespace

// open_append gives a descriptor or a negated errno value, while lock, write_all and flush give 0
// or a positive one. release() hands over ownership, so whoever opened the file has to close it.
JournalFileOps JournalFileOps::real() {
  JournalFileOps o;
  // Close-on-exec keeps shells and tools the turn starts from inheriting the lock.
  o.open_append = [](const std::filesystem::path& p) {
    auto fd = platform::open_for_append(p, 0600);
    return fd ? fd->release() : -errno_of(fd.error());
  };
  o.lock = [](int fd) { return errno_of(platform::try_lock_exclusive(fd)); };
  o.write_all = [](int fd, std::string_view bytes) { return errno_of(platform::write_all(fd, bytes)); };
  o.flush = [](int fd) { return errno_of(platform::sync_file_data(fd)); };
  o.close = close_quietly;
  o.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  return o;
}

std::uint64_t unix_millis_now() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string journal_fsync_error(int err) { return "fsync: " + os_text(err); }

// Drops listeners whose flag is off, calls the rest and returns how many threw. An exception goes
// no further than this loop, so a bad listener cannot fail the append. A callback must not add to
// the same list, as that could invalidate the running loop.
std::uint64_t prune_closed_journal_listeners(std::vector<JournalListener>& listeners, const SessionEvent& e) {
  std::erase_if(listeners, [](const JournalListener& l) { return !l.alive->load(std::memory_order_acquire); });
  std::vector<std::uint64_t> failed;
  for (auto& l : listeners) {
    try {
      l.callback(e);
    } catch (...) {
      failed.push_back(l.id);
    }
  }
  if (failed.empty()) return 0;
  // The failed ones are erased by id after the loop, since erasing inside it would invalidate the
  // iteration.
  std::erase_if(listeners, [&](const JournalListener& l) {
    return std::find(failed.begin(), failed.end(), l.id) != failed.end();
  });
  return failed.size();
}

bool recent_path_mark_alive(const PathMark& mark, const std::filesystem::path& path,
                            std::chrono::steady_clock::time_point now) {
  // A mark for the same path counts as dead, because the caller is about to add a newer one.
  if (mark.path.native() == path.native() || mark.path == path) return false;
  // The caller reads `now` before taking the mutex, so another thread may have left a later mark;
  // it is kept.
  if (now <= mark.at) return true;
  return now - mark.at < kReleaseWindow;
}

void note_journal_released(const std::filesystem::path& path) {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(g_released_mu);
  auto& list = released_list();
  // Old marks go on each release, so the list holds at most one per path. A mark 499 ms old stays,
  // one of 500 ms goes.
  std::erase_if(list, [&](const PathMark& r) { return !recent_path_mark_alive(r, path, now); });
  list.push_back({path, now});
}

bool journal_released_lately(const std::filesystem::path& path) {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(g_released_mu);
  for (const PathMark& r : released_list())
    if (r.path == path && now - r.at < kReleaseWindow) return true;
  return false;
}

// `ops` points into the journal that opened this writer, so the writer must not outlive it. A
// volatile writer has no file to remove, unlock or mark.
JournalWriter::~JournalWriter() {
  if (fd >= 0) {
    // A journal that never took a record (a turn that recorded nothing, or a full disk that
    // refused the first) would be left beside the conversation as an empty file; it goes while
    // its lock is still held.
    if (!is_volatile && empty_at_open && lines.empty() && platform::is_same_file(fd, path))
      (void)platform::remove_file(path);
    if (ops) ops->close(fd);
    else close_quietly(fd);
    // The mark comes after the close, so its 500 ms start when the descriptor is gone.
    note_journal_released(path);
  }
}

SessionJournal::SessionJournal(std::optional<std::filesystem::path> path, std::shared_ptr<std::atomic<bool>> stop,
                               JournalFileOps ops)
    : path_(std::move(path)), stop_(std::move(stop)), ops_(std::move(ops)) {}

SessionJournal::~SessionJournal() {
  // The closing records need the writer, so the turn ends before the writer is released.
  close_turn();
  release_writer();
}

void SessionJournal::set_clock(std::function<std::uint64_t()> clock) {
  // Kept for a writer opened later; one already open gets the clock directly.
  clock_ = clock;
  if (writer_) writer_->clock = std::move(clock);
}

void SessionJournal::release_writer() { writer_.reset(); }

namespace {

// Opens and locks the file under the path, making sure the lock is on the file the path names.
Result<int> open_locked(const JournalFileOps& ops, const std::filesystem::path& path) {
  for (int attempt = 0;; ++attempt) {
    int fd = ops.open_append(path);
    if (fd < 0) return fail("open " + path.string() + ": " + os_text(-fd));
    for (;;) {
      int err = ops.lock(fd);
      if (err == 0) break;
      if (err == EWOULDBLOCK) {
        // The holder may be a writer this process has just let go, so the lock is tried again
        // every 5 ms while the mark is fresh. With one mark that is about 100 tries before the
        // file is reported as held.
        if (journal_released_lately(path)) {
          ops.sleep(std::chrono::milliseconds(5));
          continue;
        }
        ops.close(fd);
        return fail(
            "journal held by another writer: " + path.string() +
            " \xE2\x80\x94 another Drav process, a hidden worker whose conversation is open twice, or a superseded "
            "worker still finishing its last call");
      }
      ops.close(fd);
      return fail("lock " + path.string() + ": " + os_text(err));
    }
    // A rewrite may have replaced the file between the open and the lock: lock the new one.
    if (!platform::is_same_file(fd, path)) {
      ops.close(fd);
      // Attempts count from 0, so the file is opened up to 21 times before this gives up.
      if (attempt >= 20) return fail("open " + path.string() + ": the file keeps being replaced");
      continue;
    }
    return fd;
  }
}

}  // namespace

Result<std::unique_ptr<JournalWriter>> SessionJournal::open(const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    std::error_code ec;
    // Makes the missing folders first, as opening a file does not create them.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail("create_dir_all: " + ec.message());
  }
  // Lock before reading: the reader may rewrite the file, which must never happen under
  // another writer's appends.
  auto fd = open_locked(ops_, path);
  if (!fd) return std::unexpected(fd.error());
  auto read = read_turn_journal(path);
  if (!read) {
    ops_.close(*fd);
    return std::unexpected(read.error());
  }
  // The reader has set the file aside, so the lock is on a file the path no longer names. It is
  // closed and the path is opened and locked anew, while the records already read are kept.
  if (read->quarantined_to) {
    ops_.close(*fd);
    fd = open_locked(ops_, path);
    if (!fd) return std::unexpected(fd.error());
  }
  auto w = std::make_unique<JournalWriter>();
  w->fd = *fd;
  // Remembered for the destructor, which removes the file only if it was empty here and took no
  // record since.
  if (auto info = platform::open_file_info(*fd)) w->empty_at_open = info->size == 0;
  w->ops = &ops_;
  w->path = path.string();
  w->lines = std::move(read->records);
  // Numbering goes on from the file: a last record of 41 makes the next one 42, and an empty
  // journal starts at 0.
  w->next_seq = w->lines.empty() ? 0 : w->lines.back().seq + 1;
  w->open_turn = open_turn_after(w->lines);
  if (clock_) w->clock = clock_;
  return w;
}

void SessionJournal::ensure_open() {
  if (ensured_) return;
  // Set before the attempt, so a failure is final: later calls return at once and find no writer.
  ensured_ = true;
  if (!path_) {
    auto w = std::make_unique<JournalWriter>();
    w->path = "<volatile>";
    w->is_volatile = true;
    w->ops = &ops_;
    if (clock_) w->clock = clock_;
    writer_ = std::move(w);
    health_ = JournalHealth::Detached;
    logsink::log_fs_ledger_event("open", "detached", 0);
    return;
  }
  std::string last_error;
  // Only a held journal is tried again, with nine pauses of 100 ms between ten attempts. Other
  // errors leave the loop at once.
  for (int attempt = 1; attempt <= 10; ++attempt) {
    auto w = open(*path_);
    if (w) {
      std::map<TargetKey, Observation> at_open;
      // Lines are read in order, so the last observation of a target replaces the earlier ones.
      for (const auto& l : (*w)->lines)
        if (auto* fo = std::get_if<se::FsObserved>(&l.event)) at_open[fo->target] = fo->observation;
      observed_at_open_ = std::move(at_open);
      writer_ = std::move(*w);
      return;
    }
    last_error = std::move(w.error().message);
    if (last_error.find(kHeldMarker) == std::string::npos) break;
    if (attempt < 10) ops_.sleep(std::chrono::milliseconds(100));
  }
  bool held = last_error.find(kHeldMarker) != std::string::npos;
  health_ = held ? JournalHealth::Held : JournalHealth::Io;
  logsink::log_fs_ledger_event("open", held ? "held" : "io", 0);
}

// Number, open turn and stored lines change only after the write and flush succeed, so a failed
// record leaves the writer's state as it was. A Replace is refused while a turn is open.
Result<std::uint64_t> SessionJournal::write_record(JournalWriter& w, SessionEvent event, SurfaceOp surface) {
  if (std::holds_alternative<surface_op::Replace>(surface) && w.open_turn)
    return fail(std::string(kReplaceInOpenTurn));
  JournalLine line;
  line.at = w.clock();
  line.seq = w.next_seq;
  line.event = std::move(event);
  line.surface = std::move(surface);
  std::string text;
  text.reserve(128);
  write_line(line, text);
  if (!w.is_volatile) {
    if (w.fd < 0) return fail("journal handle is closed");
    text.push_back('\n');
    if (int err = w.ops->write_all(w.fd, text); err != 0) return fail("write: " + os_text(err));
    if (int err = w.ops->flush(w.fd); err != 0) return fail(journal_fsync_error(err));
  }
  track_open_turn(w.open_turn, line.event);
  ++w.next_seq;
  // Listeners run before the line is moved into `lines`, so they get the event while the stored
  // list still ends at the record before.
  w.failed_listeners += prune_closed_journal_listeners(w.listeners, line.event);
  w.lines.push_back(std::move(line));
  return w.lines.back().seq;
}

void SessionJournal::fail_writer(std::string_view stage) {
  writer_.reset();
  health_ = JournalHealth::Io;
  logsink::log_fs_ledger_event(stage, "io", fs_records_);
}

// A failed write drops the writer, so nothing is appended after a line that may be cut short.
bool SessionJournal::append(SessionEvent event, SurfaceOp surface) {
  ensure_open();
  if ((stop_ && stop_->load(std::memory_order_relaxed)) || !writer_) return false;
  if (write_record(*writer_, std::move(event), std::move(surface))) return true;
  fail_writer("append");
  return false;
}

SessionJournal::TurnStarted SessionJournal::append_turn_start(std::string flags, std::optional<Projections> projections,
                                                              std::vector<std::string> sections) {
  ensure_open();
  if (!writer_) return {};
  std::uint64_t turn = next_turn_number(writer_->lines);
  bool written = append(se::TurnStart{turn, std::move(flags), std::move(projections), std::move(sections)},
                        surface_op::None{});
  // Set only for a written start, so close_turn never ends a turn the journal does not have. The
  // number is returned even when the write failed.
  if (written) started_turn_ = turn;
  return {written, turn};
}

void SessionJournal::record_fs_observed(std::string call_id, TargetKey target, Observation observation) {
  ensure_open();
  // The view in memory is updated even when stopped or without a file. It is copied before the
  // values are moved into the record below.
  observed_[target] = observation;
  if ((stop_ && stop_->load(std::memory_order_relaxed)) || !writer_ || writer_->is_volatile) return;
  if (write_record(*writer_, se::FsObserved{std::move(call_id), std::move(target), std::move(observation)},
                   surface_op::None{})) {
    ++fs_records_;
    return;
  }
  fail_writer("append");
}

// Uses write_record and not append, so the end of a turn is recorded even after the stop flag is
// set.
void SessionJournal::close_turn() {
  // Taking the number out makes a second call, such as the destructor's, do nothing.
  auto turn = std::exchange(started_turn_, std::nullopt);
  if (!turn) return;
  // A turn that was given no end reason is recorded as aborted by disposal.
  JournalEndReason end = end_reason_ ? std::move(*end_reason_) : JournalEndReason(end_reason::Aborted{AbortCause::Disposed});
  end_reason_.reset();
  TurnCostTotals cost = cost_.value_or(TurnCostTotals{});
  cost_.reset();
  // Totals of a turn that did not complete are marked as partial, whatever was reported before.
  if (!std::holds_alternative<end_reason::Completed>(end)) cost.complete = false;
  if (!writer_) return;
  if (!write_record(*writer_,
                    se::TurnCost{cost.legs, cost.input_tokens, cost.output_tokens, cost.cached_input_tokens,
                                 cost.credits_milli, cost.complete},
                    surface_op::None{}))
    logsink::log_fs_ledger_event("end", "io", fs_records_);
  // Tried even when the cost record failed; either failure is only logged, and the writer stays.
  if (!write_record(*writer_, se::TurnEnd{*turn, std::move(end)}, surface_op::None{}))
    logsink::log_fs_ledger_event("end", "io", fs_records_);
}

// Storing false in the returned flag ends the subscription, and the entry is removed at the next
// record. Without a writer the callback is not kept, though the flag still reads true.
std::shared_ptr<std::atomic<bool>> SessionJournal::add_listener(std::function<void(const SessionEvent&)> callback) {
  ensure_open();
  auto alive = std::make_shared<std::atomic<bool>>(true);
  if (!writer_) return alive;
  writer_->listeners.push_back({alive, std::move(callback), writer_->next_listener_id++});
  return alive;
}

// Moves the queue into the journal, oldest first. An event leaves the queue only after its record
// is written, so on a failure or a volatile journal it and those behind it stay queued.
void journal_settled_gestures(SessionJournal& journal, std::deque<SettledEvent>& queue) {
  while (!queue.empty()) {
    journal.ensure_open();
    // Fetched anew on each pass, as a failed append destroys the writer.
    auto* w = journal.writer();
    if (!w || w->is_volatile) return;
    if (!journal.append(se::Settled{queue.front()}, surface_op::None{})) return;
    queue.pop_front();
  }
}

}  // namespace drav::relay
