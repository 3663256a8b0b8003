/*
 * Reads descriptors line by line for two users: the pump that feeds a job's output, and the reader
 * that turns editor input into messages. Both work on FdReader, where fill shows the buffered
 * bytes and consume marks how many were used, so a line may span several reads and one read may
 * hold several lines. The pump cuts overlong lines and keeps their start, while the bounded reader
 * discards them and reports their length.
 */
#include "agent/harness/threads.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "drav/core/log.h"
#include "drav/core/utf8.h"
#include "drav/platform/file_io.h"

namespace drav::relay {

FdReader::FdReader(platform::UniqueFd fd, std::size_t capacity)
    : fd_(std::move(fd)), buf_(new char[capacity]), capacity_(capacity) {}

// Unconsumed bytes are returned again without a read, so a caller that does not consume gets the
// same view each time. The view points into the buffer and is stale after the next refill, release
// or close.
std::expected<std::string_view, int> FdReader::fill() {
  if (begin_ == end_) {
    begin_ = end_ = 0;
    // After close or release this reads as the end of input, not as an error.
    if (!buf_ || !fd_) return std::string_view();
    const auto n = platform::read_some(fd_.get(), buf_.get(), capacity_);
    if (!n) return std::unexpected(n.error().os_code);
    end_ = *n;
  }
  return std::string_view(buf_.get() + begin_, end_ - begin_);
}

int FdReader::release() {
  buf_.reset();
  begin_ = end_ = 0;
  return fd_.release();
}

void FdReader::close() {
  buf_.reset();
  begin_ = end_ = 0;
  fd_.reset();
}

drav::Status pump_job_output_lines(FdReader& reader, JobOutput& out) {
  std::string pending;
  // Lines have no length of their own, so a job printing without line ends would grow the
  // pending line without bound: it keeps at most the output's cap and drops the rest.
  bool cut = false, partial = false;
  auto hand_over = [&] {
    // Decoding waits for the whole line, so a character split between two reads is put together
    // before it is checked.
    if (!out.full.load(std::memory_order_acquire)) append_job_output_line(out, core::from_utf8_lossy(pending));
    pending.clear();
    cut = partial = false;
  };
  drav::Status result;
  for (;;) {
    auto got = reader.fill();
    if (!got) {
      if (got.error() == EINTR) continue;
      // What came before the error is still handed over as a line, although no line end was seen.
      if (partial) hand_over();
      result = std::unexpected(Error{std::generic_category().message(got.error()), IoKind::Other, got.error()});
      break;
    }
    std::string_view bytes = *got;
    if (bytes.empty()) {
      if (partial) hand_over();
      break;
    }
    if (out.full.load(std::memory_order_acquire)) {
      // Nothing more is taken; the pipe is still read so the job never blocks on it.
      reader.consume(bytes.size());
      pending.clear();
      partial = false;
      continue;
    }
    const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
    const std::size_t chunk = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data()) : bytes.size();
    if (!cut) {
      // pending never grows past the cap, so the subtraction cannot wrap. With 10 bytes of room
      // and a chunk of 25, 10 are kept, and cut makes later chunks of that line be skipped until
      // its line end.
      const std::size_t room = kJobOutputCap - pending.size();
      pending.append(bytes.data(), std::min(chunk, room));
      cut = chunk > room;
    }
    // Set even for an empty chunk.
    partial = true;
    reader.consume(nl ? chunk + 1 : chunk);
    if (nl) hand_over();
  }
  reader.close();
  return result;
}

void job_output_pump_thread(std::shared_ptr<JobOutput> out, platform::UniqueFd pipe) {
  FdReader reader(std::move(pipe), kPumpBuffer);
  // The job's output ends early on a read error; the log says why.
  if (auto pumped = pump_job_output_lines(reader, *out); !pumped)
    log::warn("drav::jobs", "job output: " + pumped.error().message);
  // Stored after the last line was appended and the pipe closed; the release order lets a thread
  // that sees the flag through an acquire load see those lines too.
  out->drained.store(true, std::memory_order_release);
  out.reset();
}

BoundedLine read_bounded_line(FdReader& reader, std::size_t limit) {
  std::string kept;
  std::uint64_t total = 0;
  bool over = false, consumed = false;
  for (;;) {
    auto got = reader.fill();
    if (!got) {
      BoundedLine e;
      e.kind = BoundedLine::Kind::Error;
      e.error = got.error();
      return e;
    }
    std::string_view bytes = *got;
    if (bytes.empty()) {
      // End is reported only when nothing was consumed. A last line without "\n" is returned as a
      // line, and the next call reports the end; a bare "\n" is an empty line.
      if (!consumed) return BoundedLine{};
      break;
    }
    const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
    const std::size_t chunk = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data()) : bytes.size();
    if (!over) {
      // With a limit of 5, "abc" followed by "def" makes 6, so the line is over and its count is
      // 6. A "\r" before the line end counts as well, since it is removed only later.
      if (kept.size() + chunk > limit) {
        over = true;
        // The swap gives the memory back at once; clear would keep the capacity while the rest of
        // the line is read.
        std::string().swap(kept);
      } else {
        kept.append(bytes.data(), chunk);
      }
    }
    reader.consume(nl ? chunk + 1 : chunk);
    total += chunk;
    consumed = true;
    if (nl) break;
  }
  BoundedLine out;
  if (over) {
    out.kind = BoundedLine::Kind::TooLong;
    out.count = total;
    return out;
  }
  out.kind = BoundedLine::Kind::Line;
  out.text = core::from_utf8_lossy(kept);
  if (out.text.ends_with('\r')) out.text.pop_back();
  return out;
}

void read_editor_input(int fd, core::Sender<EditorInput> tx) {
  // The reader borrows the descriptor; its owner closes it.
  FdReader reader(platform::UniqueFd(fd), kPumpBuffer);
  bool receiver_gone = false;
  for (;;) {
    BoundedLine l = read_bounded_line(reader, kEditorLineLimit);
    std::expected<void, EditorInput> sent;
    if (l.kind == BoundedLine::Kind::Line) sent = tx.send(editor_input::Line{std::move(l.text)});
    else if (l.kind == BoundedLine::Kind::TooLong) sent = tx.send(editor_input::TooLong{l.count});
    else break;
    if (!sent) {
      receiver_gone = true;
      break;
    }
  }
  if (!receiver_gone) (void)tx.send(editor_input::Closed{});  // a receiver gone since needs no telling
  (void)reader.release();  // borrowed: the descriptor's owner closes it
}

void editor_input_reader_thread(core::Sender<EditorInput> tx) {
  // Each reader has its own buffer, so two at once would split the input between them. A second
  // thread waits here until the first has finished.
  static std::mutex stdin_use;
  std::lock_guard hold(stdin_use);
  read_editor_input(0, std::move(tx));
}

}  // namespace drav::relay
