#include "agent/relay_client/turn_journal_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "drav/core/file_read.h"
#include "drav/core/utf8.h"
#include "drav/platform/file_io.h"

namespace drav::relay {

namespace {

// The system's message alone; callers put their own context before it.
std::string os_text(const Error& e) {
  return e.os_code != 0 ? std::generic_category().message(e.os_code) : std::string(io_kind_name(e.kind));
}

bool is_blank(std::string_view s) {
  // ASCII white space and the common Unicode spaces a line could hold.
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
      ++i;
      continue;
    }
    auto starts = [&](std::string_view p) { return s.substr(i, p.size()) == p; };
    if (starts("\xC2\x85") || starts("\xC2\xA0")) { i += 2; continue; }
    if (starts("\xE1\x9A\x80") || starts("\xE3\x80\x80") || starts("\xE2\x80\xA8") || starts("\xE2\x80\xA9") ||
        starts("\xE2\x80\xAF") || starts("\xE2\x81\x9F")) { i += 3; continue; }
    if (s.size() - i >= 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        static_cast<unsigned char>(s[i + 2]) >= 0x80 && static_cast<unsigned char>(s[i + 2]) <= 0x8A) {
      i += 3;
      continue;
    }
    return false;
  }
  return true;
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
  auto read = core::read_whole_file(path);
  if (!read) {
    if (read.error().kind == IoKind::NotFound) return out;
    return fail(read.error().message);
  }
  const std::string& data = *read;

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
    // The writer ends every line with its line feed in the same write, so a last line without
    // one is a write cut short by a crash, possibly inside a character: quarantine it rather
    // than refuse the whole journal, and never let the next append run on from it.
    bool torn = nl == std::string::npos;
    if (!torn && !core::is_valid_utf8(line)) {
      return fail("read " + path.string() + ": stream did not contain valid UTF-8");
    }
    if (is_blank(line)) continue;
    if (torn) {
      if (tail.empty()) at_line = line_no;
      tail.push_back(line);
      continue;
    }
    if (!tail.empty()) {
      tail.push_back(line);
      continue;
    }
    auto p = parse_journal_line(line);
    if (p.kind == LineParseKind::Record) out.records.push_back(std::move(*p.record));
    else if (p.kind == LineParseKind::Bad) {
      at_line = line_no;
      tail.push_back(line);
    }
  }
  if (tail.empty()) return out;

  auto name = path.filename().string() + ".corrupt";
  auto quarantine = path.parent_path() / name;
  for (std::uint64_t n = 1; exists_no_follow(quarantine); ++n)
    quarantine = path.parent_path() / (name + "-" + std::to_string(n));
  std::string content;
  for (auto l : tail) {
    content.append(l);
    content.push_back('\n');
  }
  if (auto w = write_file_durably(quarantine, content); !w)
    return fail("quarantine " + quarantine.string() + ": " + w.error().message);
  std::string rewritten;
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
