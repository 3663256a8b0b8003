#include "agent/harness/log.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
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

// Only a hint: the kernel may back the range with huge pages.
void advise_huge_pages(char* from, std::size_t len) {
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  if (len < 4 * kHuge) return;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(from) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(from) + len) & ~(kHuge - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The whole file; none for a missing one. Errors carry the step that failed.
Result<std::optional<std::string>> slurp_journal(const std::filesystem::path& path) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail("open " + path.string() + ": " + std::generic_category().message(errno));
  }
  // Read straight into the text, sized from the file and grown if it grows meanwhile; the
  // room is never zeroed first, and a large one asks for huge pages (fewer page faults).
  std::string data;
  struct stat st;
  std::size_t used = 0;
  std::size_t room =
      ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t(1) << 16;
  int err = 0;
  for (;;) {
    if (used == data.size()) {
      data.reserve(std::max(room, data.size() * 2));
      advise_huge_pages(data.data() + used, data.capacity() - used);
    }
    data.resize_and_overwrite(data.capacity(), [&](char* buf, std::size_t cap) {
      for (;;) {
        ssize_t n = ::read(fd, buf + used, cap - used);
        if (n > 0) {
          used += static_cast<std::size_t>(n);
          if (used == cap) break;
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        break;
      }
      return used;
    });
    if (err != 0 || used < data.capacity()) break;
  }
  ::close(fd);
  if (err != 0) return fail("read " + path.string() + ": " + std::generic_category().message(err));
  return std::optional<std::string>(std::move(data));
}

bool exists_no_follow(const std::filesystem::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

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
  auto fd = platform::open_for_write(tmp, 0644);
  if (!fd) return fail(os_text(fd.error()));
  return DurableWrite{path, std::move(tmp), std::move(*fd)};
}

Status write_durable_part(DurableWrite& w, std::string_view bytes) {
  if (auto r = platform::write_all(w.fd.get(), bytes); !r) return fail(os_text(r.error()));
  return {};
}

// Flush, close, rename over the target; a failure leaves the temporary file.
Status finish_durable_write(DurableWrite& w) {
  if (auto s = platform::sync_file(w.fd.get()); !s) return fail(os_text(s.error()));
  if (auto c = platform::close_file(std::move(w.fd)); !c) return fail(os_text(c.error()));
  std::error_code ec;
  std::filesystem::rename(w.tmp, w.path, ec);
  if (ec) return fail(ec.message());
  // The rename itself lasts only once the folder is flushed too; the file is whole either way.
  (void)platform::sync_folder(w.path.has_parent_path() ? w.path.parent_path() : std::filesystem::path("."));
  return {};
}

// The rewritten journal goes out in pieces of about this size, never built whole in memory.
constexpr std::size_t kRewritePiece = std::size_t(1) << 20;

// Whether the records, each written again as one line, give exactly these bytes.
bool writes_back_as(const std::vector<JournalLine>& records, std::string_view bytes) {
  std::string line;
  std::size_t at = 0;
  for (const auto& r : records) {
    line.clear();
    write_line(r, line);
    line.push_back('\n');
    if (bytes.substr(at, line.size()) != line) return false;
    at += line.size();
  }
  return at == bytes.size();
}

// Cuts a regular file (not a link) to its first `size` bytes and flushes it.
bool truncate_durably(const std::filesystem::path& path, std::size_t size) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  platform::UniqueFd owned(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) < size) return false;
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
  if (!platform::sync_file(fd)) return false;
  return static_cast<bool>(platform::close_file(std::move(owned)));
}

// `kept`: the file's bytes before the tail. Most often they are the records' own lines as the
// writer wrote them (nothing blank, ignorable or differently spaced among them): then cutting
// the tail off leaves the very bytes a rewrite would write, flushed, without writing them again.
Status rewrite_records(const std::filesystem::path& path, const std::vector<JournalLine>& records,
                       std::string_view kept) {
  if (writes_back_as(records, kept) && truncate_durably(path, kept.size())) return {};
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

Status write_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  auto w = begin_durable_write(path);
  if (!w) return std::unexpected(w.error());
  if (auto s = write_durable_part(*w, bytes); !s) return s;
  return finish_durable_write(*w);
}

Result<TurnJournal> read_turn_journal(const std::filesystem::path& path) {
  TurnJournal out;
  auto read = slurp_journal(path);
  if (!read) return std::unexpected(read.error());
  if (!*read) return out;
  const std::string& data = **read;

  std::vector<std::string_view> tail;
  std::uint64_t line_no = 0, at_line = 0;
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t nl = data.find('\n', pos);
    std::size_t end = nl == std::string::npos ? data.size() : nl;
    std::string_view line(data.data() + pos, end - pos);
    pos = nl == std::string::npos ? data.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++line_no;
    if (is_blank(line)) continue;
    if (!tail.empty()) {
      tail.push_back(line);
      continue;
    }
    // The writer ends every line with its line feed in the same write, so a last line without
    // one is a write cut short by a crash: quarantine it rather than let the next append run on
    // from it. Bytes that are not UTF-8 are such a cut inside a character, or damage; either
    // way the tail goes aside and the journal still opens.
    bool bad = nl == std::string::npos || !core::is_valid_utf8(line);
    if (!bad) {
      auto p = parse_journal_line(line);
      if (p.kind == LineParseKind::Record) out.records.push_back(std::move(*p.record));
      bad = p.kind == LineParseKind::Bad;
    }
    if (bad) {
      at_line = line_no;
      tail.push_back(line);
    }
  }
  if (tail.empty()) return out;

  auto name = path.filename().string() + ".corrupt";
  auto quarantine = path.parent_path() / name;
  for (std::uint64_t n = 1; exists_no_follow(quarantine); ++n)
    quarantine = path.parent_path() / (name + "-" + std::to_string(n));
  // The tail's lines joined by "\n": most often the file's own bytes from the bad line on.
  std::string joined;
  std::string_view content;
  const char* first = tail.front().data();
  const char* last_end = tail.back().data() + tail.back().size();
  bool as_in_file = last_end < data.data() + data.size() && *last_end == '\n';
  for (std::size_t i = 1; as_in_file && i < tail.size(); ++i)
    as_in_file = tail[i].data() == tail[i - 1].data() + tail[i - 1].size() + 1;
  if (as_in_file) {
    content = std::string_view(first, static_cast<std::size_t>(last_end + 1 - first));
  } else {
    std::size_t tail_bytes = 0;
    for (auto l : tail) tail_bytes += l.size() + 1;
    joined.reserve(tail_bytes);
    for (auto l : tail) {
      joined.append(l);
      joined.push_back('\n');
    }
    content = joined;
  }
  if (auto w = write_file_durably(quarantine, content); !w)
    return fail("quarantine " + quarantine.string() + ": " + w.error().message);
  const std::string_view kept(data.data(), static_cast<std::size_t>(first - data.data()));
  if (auto w = rewrite_records(path, out.records, kept); !w) return fail("rewrite: " + w.error().message);
  out.notices.push_back(TypedNotice(notice::LineQuarantined{at_line, content.size()}));
  out.quarantined_to = quarantine;
  return out;
}

}  // namespace drav::relay
