#include "agent/harness/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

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

// The whole file; none for a missing one. Errors carry the step that failed.
Result<std::optional<std::string>> slurp_journal(const std::filesystem::path& path) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail("open " + path.string() + ": " + std::generic_category().message(errno));
  }
  // Read straight into the text, sized from the file and grown if it grows meanwhile.
  std::string data;
  struct stat st;
  std::size_t used = 0;
  data.resize(::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 1 << 16);
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n > 0) {
      used += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    return fail("read " + path.string() + ": " + std::generic_category().message(err));
  }
  data.resize(used);
  ::close(fd);
  return std::optional<std::string>(std::move(data));
}

bool exists_no_follow(const std::filesystem::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

LineParse parse_journal_line(std::string_view text) {
  LineParse p;
  auto r = read_journal_line(text);
  if (r.line) {
    p.kind = LineParseKind::Record;
    p.record = std::move(r.line);
  } else if (!r.failed()) {
    p.kind = LineParseKind::Ignorable;
  }
  return p;
}

Status write_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  auto tmp = path;
  tmp += ".tmp";
  auto fd = platform::open_for_write(tmp, 0644);
  if (!fd) return fail(os_text(fd.error()));
  if (auto w = platform::write_all(fd->get(), bytes); !w) return fail(os_text(w.error()));
  if (auto s = platform::sync_file(fd->get()); !s) return fail(os_text(s.error()));
  if (auto c = platform::close_file(std::move(*fd)); !c) return fail(os_text(c.error()));
  std::filesystem::rename(tmp, path, ec);
  if (ec) return fail(ec.message());
  // The rename itself lasts only once the folder is flushed too; the file is whole either way.
  (void)platform::sync_folder(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
  return {};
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
  std::string rewritten;
  // The records were read from the part before the tail; their lines take about as much again.
  rewritten.reserve(static_cast<std::size_t>(first - data.data()) + 64);
  for (const auto& r : out.records) {
    write_line(r, rewritten);
    rewritten.push_back('\n');
  }
  if (auto w = write_file_durably(path, rewritten); !w) return fail("rewrite: " + w.error().message);
  out.notices.push_back(TypedNotice(notice::LineQuarantined{at_line, content.size()}));
  out.quarantined_to = quarantine;
  return out;
}

}  // namespace drav::relay
