#include "agent/harness/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>

#include "drav/core/json/record.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/file_io.h"

namespace drav::relay {

namespace {

// The system's message alone; callers put their own context before it.
std::string os_text(const Error& e) {
  return e.os_code != 0 ? std::generic_category().message(e.os_code) : std::string(io_kind_name(e.kind));
}

bool is_blank(std::string_view s) { return core::trim(s).empty(); }

// A file's lines, read in pieces into one buffer that holds the longest line and a piece, so
// a large journal never sits in memory whole (nor costs its page faults).
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) { buf_.resize(kPiece); }

  // The next line without its "\n", whether a "\n" ended it, and its offset in the file. The
  // line is valid until the next call. False at the end, or on an error (see error()).
  bool next(std::string_view& line, bool& ended, std::uint64_t& offset) {
    for (;;) {
      const std::size_t from = std::max(begin_, scanned_);
      if (const void* nl = from < end_ ? std::memchr(buf_.data() + from, '\n', end_ - from) : nullptr) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nl) - buf_.data());
        line = std::string_view(buf_.data() + begin_, at - begin_);
        ended = true;
        offset = base_ + begin_;
        begin_ = scanned_ = at + 1;
        return true;
      }
      scanned_ = end_;
      if (eof_) {
        if (begin_ == end_) return false;
        line = std::string_view(buf_.data() + begin_, end_ - begin_);
        ended = false;
        offset = base_ + begin_;
        begin_ = scanned_ = end_;
        return true;
      }
      if (!fill()) return false;
    }
  }
  int error() const { return err_; }

 private:
  static constexpr std::size_t kPiece = std::size_t(1) << 20;

  // Moves the unfinished line to the front and reads a piece after it.
  bool fill() {
    if (begin_ > 0) {
      std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
      base_ += begin_;
      end_ -= begin_;
      scanned_ -= begin_;
      begin_ = 0;
    }
    if (buf_.size() - end_ < kPiece / 2) buf_.resize(buf_.size() * 2);
    for (;;) {
      const auto n = platform::read_some(fd_, buf_.data() + end_, buf_.size() - end_);
      if (n && *n > 0) {
        end_ += *n;
        return true;
      }
      if (n) {
        eof_ = true;
        return true;
      }
      if (n.error().os_code == EINTR) continue;
      err_ = n.error().os_code;
      return false;
    }
  }

  int fd_;
  std::string buf_;
  std::size_t begin_ = 0, end_ = 0, scanned_ = 0;
  std::uint64_t base_ = 0;
  bool eof_ = false;
  int err_ = 0;
};

bool exists_no_follow(const std::filesystem::path& p) { return platform::link_info(p).has_value(); }

}  // namespace

LineParse parse_journal_line(std::string_view text) {
  LineParse p;
  // Most lines are whole records: read them straight from the parsed text. That path refuses
  // a repeated key where the value form keeps the last, and reads everything else alike, so
  // only a line it refuses needs the value form's verdict (and its ignorable rule).
  if (auto direct = json::from_json<JournalLine>(text)) {
    p.kind = LineParseKind::Record;
    p.record = std::move(*direct);
    return p;
  }
  auto r = read_journal_line(text);
  if (r.line) {
    p.kind = LineParseKind::Record;
    p.record = std::move(r.line);
  } else if (!r.failed()) {
    p.kind = LineParseKind::Ignorable;
  }
  return p;
}

namespace {

// A file's new content on its way in through "<name>.tmp" beside it.
struct DurableWrite {
  std::filesystem::path path, tmp;
  platform::UniqueFd fd;
};

Result<DurableWrite> begin_durable_write(const std::filesystem::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  auto tmp = path;
  tmp += ".tmp";
  auto fd = platform::open_for_write(tmp, 0600);
  if (!fd) return fail(os_text(fd.error()));
  return DurableWrite{path, std::move(tmp), std::move(*fd)};
}

drav::Status write_durable_part(DurableWrite& w, std::string_view bytes) {
  if (auto r = platform::write_all(w.fd.get(), bytes); !r) return fail(os_text(r.error()));
  return {};
}

// Flush, close, rename over the target; a failure leaves the temporary file.
drav::Status finish_durable_write(DurableWrite& w) {
  if (auto s = platform::sync_file(w.fd.get()); !s) return fail(os_text(s.error()));
  if (auto c = platform::close_file(std::move(w.fd)); !c) return fail(os_text(c.error()));
  std::error_code ec;
  std::filesystem::rename(w.tmp, w.path, ec);
  if (ec) return fail(ec.message());
  // The rename itself lasts only once the folder is flushed too; the file is whole either way.
  (void)platform::sync_folder(w.path.has_parent_path() ? w.path.parent_path() : std::filesystem::path("."));
  return {};
}

// The rewritten journal and the quarantine file go out in pieces of about this size, never
// built whole in memory.
constexpr std::size_t kRewritePiece = std::size_t(1) << 20;

// Whether the records, each written again as one line, give exactly the first `size` bytes of
// the open file.
bool writes_back_as(const std::vector<JournalLine>& records, int fd, std::uint64_t size) {
  std::string lines, file;
  std::uint64_t at = 0;
  auto same = [&] {
    if (at + lines.size() > size) return false;
    file.resize(lines.size());
    std::size_t got = 0;
    while (got < file.size()) {
      const auto n = platform::read_at(fd, file.data() + got, file.size() - got, at + got);
      if (!n && n.error().os_code == EINTR) continue;
      if (!n || *n == 0) return false;
      got += *n;
    }
    if (file != lines) return false;
    at += lines.size();
    lines.clear();
    return true;
  };
  for (const auto& r : records) {
    write_line(r, lines);
    lines.push_back('\n');
    if (lines.size() >= kRewritePiece && !same()) return false;
  }
  return same() && at == size;
}

// Cuts a regular file (not a link) to its first `size` bytes and flushes it.
bool truncate_durably(const std::filesystem::path& path, std::uint64_t size) {
  auto owned = platform::open_existing_no_follow(path);
  if (!owned) return false;
  const int fd = owned->get();
  const auto st = platform::open_file_info(fd);
  if (!st || st->kind != platform::FileKind::Regular || st->size < size) return false;
  if (!platform::truncate_file(fd, size)) return false;
  // The new size is what a later read needs, and fdatasync flushes it with the data.
  if (!platform::sync_file_data(fd)) return false;
  return static_cast<bool>(platform::close_file(std::move(*owned)));
}

// `kept`: how many bytes come before the tail in the file open as `fd`; `plain`: all its lines
// were records, none blank, ignorable or ending in CR. Most often they are then the records'
// own lines as the writer wrote them: cutting the tail off leaves the very bytes a rewrite
// would write, flushed, without writing them again.
drav::Status rewrite_records(const std::filesystem::path& path, const std::vector<JournalLine>& records, int fd,
                       std::uint64_t kept, bool plain) {
  if (plain && writes_back_as(records, fd, kept) && truncate_durably(path, kept)) return {};
  auto w = begin_durable_write(path);
  if (!w) return std::unexpected(w.error());
  std::string piece;
  piece.reserve(kRewritePiece * 2);
  for (const auto& r : records) {
    write_line(r, piece);
    piece.push_back('\n');
    if (piece.size() >= kRewritePiece) {
      if (auto s = write_durable_part(*w, piece); !s) return s;
      piece.clear();
    }
  }
  if (auto s = write_durable_part(*w, piece); !s) return s;
  return finish_durable_write(*w);
}

}  // namespace

drav::Status write_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  auto w = begin_durable_write(path);
  if (!w) return std::unexpected(w.error());
  if (auto s = write_durable_part(*w, bytes); !s) return s;
  return finish_durable_write(*w);
}

Result<TurnJournal> read_turn_journal(const std::filesystem::path& path) {
  TurnJournal out;
  auto opened = platform::open_for_read(path);
  if (!opened) {
    if (opened.error().os_code == ENOENT) return out;
    return fail("open " + path.string() + ": " + std::generic_category().message(opened.error().os_code));
  }
  const platform::UniqueFd file = std::move(*opened);
  const int fd = file.get();
  LineReader in(fd);

  std::uint64_t line_no = 0, at_line = 0, kept = 0;
  bool plain = true;
  // From the first bad line on, the non-blank lines go to the quarantine file as they are read.
  std::optional<DurableWrite> tail;
  std::filesystem::path quarantine;
  std::string piece;
  std::uint64_t tail_bytes = 0;
  auto quarantine_failed = [&](const Error& e) { return fail("quarantine " + quarantine.string() + ": " + e.message); };

  std::string_view line;
  bool ended = false;
  std::uint64_t offset = 0;
  while (in.next(line, ended, offset)) {
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.remove_suffix(1);
    ++line_no;
    if (is_blank(line)) {
      if (!tail) plain = false;
      continue;
    }
    if (!tail) {
      // The writer ends every line with its line feed in the same write, so a last line without
      // one is a write cut short by a crash: quarantine it rather than let the next append run on
      // from it. Bytes that are not UTF-8 are such a cut inside a character, or damage; either
      // way the tail goes aside and the journal still opens.
      bool bad = !ended || !core::is_valid_utf8(line);
      if (!bad) {
        auto p = parse_journal_line(line);
        if (p.kind == LineParseKind::Record) out.records.push_back(std::move(*p.record));
        plain = plain && !cr && p.kind == LineParseKind::Record;
        bad = p.kind == LineParseKind::Bad;
      }
      if (!bad) continue;
      at_line = line_no;
      kept = offset;
      auto name = path.filename().string() + ".corrupt";
      quarantine = path.parent_path() / name;
      for (std::uint64_t n = 1; exists_no_follow(quarantine); ++n)
        quarantine = path.parent_path() / (name + "-" + std::to_string(n));
      auto w = begin_durable_write(quarantine);
      if (!w) return quarantine_failed(w.error());
      tail.emplace(std::move(*w));
      piece.reserve(kRewritePiece * 2);
    }
    // The tail's lines joined by "\n", with a final one.
    piece.append(line);
    piece.push_back('\n');
    tail_bytes += line.size() + 1;
    if (piece.size() >= kRewritePiece) {
      if (auto s = write_durable_part(*tail, piece); !s) return quarantine_failed(s.error());
      piece.clear();
    }
  }
  if (in.error() != 0) {
    // Nothing is repaired after an input error: the quarantine file begun for the tail goes.
    if (tail) {
      std::error_code ec;
      std::filesystem::remove(tail->tmp, ec);
    }
    return fail("read " + path.string() + ": " + std::generic_category().message(in.error()));
  }
  if (!tail) return out;

  if (auto s = write_durable_part(*tail, piece); !s) return quarantine_failed(s.error());
  if (auto s = finish_durable_write(*tail); !s) return quarantine_failed(s.error());
  if (auto w = rewrite_records(path, out.records, file.get(), kept, plain); !w) return fail("rewrite: " + w.error().message);
  out.notices.push_back(TypedNotice(notice::LineQuarantined{at_line, tail_bytes}));
  out.quarantined_to = quarantine;
  return out;
}

}  // namespace drav::relay
