/*
 * Runs git as a child process and turns its output into data for a review. One path takes a diff's
 * text, splits it into files with counts and head-side line ranges, and then picks the files that
 * fit a character budget. The other lists a tree, checks each path, and streams the wanted blobs
 * through one git cat-file process into a folder, with a thread feeding it ids while the caller
 * reads the answers. Failures come back as results or empty optionals, and paths left out of an
 * export are reported with a reason.
 */
#include "pr_review/diff.h"

#include <unistd.h>

#include <csignal>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <functional>

#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/file_io.h"

namespace drav::pr_review {
namespace fs = std::filesystem;

namespace {

// An OS error code wins over the stored message; code 0 means there is none, so the message is
// used.
std::string errno_text(const Error& e) { return e.os_code ? std::strerror(e.os_code) : e.message; }

// git's own output separates with spaces and tabs.
std::vector<std::string_view> split_blank(std::string_view s) {
  // Runs of separators give no empty pieces, so git's padded columns split cleanly. The pieces are
  // views into `s` and are valid only as long as its text is.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v'))
      ++i;
    std::size_t j = i;
    while (j < s.size() && !(s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r' || s[j] == '\f' || s[j] == '\v'))
      ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

std::string trimmed_text(std::string_view raw) { return std::string(core::trim(core::from_utf8_lossy(raw))); }

std::string start_error(const Error& e) { return "could not run git: " + errno_text(e); }

std::string folder_error(const fs::path& folder, const std::error_code& ec) {
  return "cannot create " + folder.string() + ": " + ec.message();
}

}  // namespace

std::string_view status_text(DiffFileStatus s) {
  switch (s) {
    case DiffFileStatus::added: return "added";
    case DiffFileStatus::deleted: return "deleted";
    case DiffFileStatus::modified: return "modified";
    case DiffFileStatus::renamed: return "renamed";
    case DiffFileStatus::binary: return "binary";
  }
  // Reached only by a value outside the enum, since each enumerator returns above.
  return "modified";
}

std::string_view drop_reason_text(DropReason r) {
  switch (r) {
    case DropReason::lockfile: return "lockfile, not shown";
    case DropReason::too_large: return "too large to show";
    case DropReason::over_budget: return "past the size cap";
  }
  return "past the size cap";
}

ScratchDir& ScratchDir::operator=(ScratchDir&& o) noexcept {
  // Without this check a self-move would hand the path to `gone` and delete the folder still in
  // use.
  if (this != &o) {
    // Takes over the old path, so the folder held until now is removed when `gone` leaves this
    // block, after the new path is in place.
    ScratchDir gone(std::move(*this));
    path_ = std::exchange(o.path_, {});
  }
  return *this;
}

ScratchDir::~ScratchDir() {
  // An empty path means a default-made or moved-from object, which owns nothing.
  if (path_.empty()) return;
  // The error_code form keeps a file system error from throwing out of the destructor; a folder
  // that cannot be removed is left behind.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

GitResult resolve_commit(const fs::path& repo, std::string_view revision) {
  const std::string rev = std::string(core::trim(revision));
  // A leading "-" is refused before git starts, so the revision cannot be read as an option.
  if (rev.empty() || rev.front() == '-') return fail("`" + rev + "` is not a revision");
  // "^{commit}" makes git follow an annotated tag to its commit and fail for an object that leads
  // to none, such as a blob.
  auto out = platform::git_command(repo)
                 .args({"rev-parse", "--verify", "--quiet", "--end-of-options", rev + "^{commit}"})
                 .output();
  // Only a failure to start git passes on the error kind; a git that ran and refused gives just a
  // message.
  if (!out) return fail(start_error(out.error()), out.error().kind);
  std::string id = trimmed_text(out->stdout_text);
  if (!out->status.success() || id.empty())
    return fail("`" + rev + "` is not a commit in " + repo.string() + " (is it fetched?)");
  return id;
}

GitResult git_diff_text(const fs::path& repo, std::string_view base, std::string_view head) {
  // The options pin down what user settings could change: parse_git_diff relies on the "a/" and
  // "b/" prefixes and on text without color codes or an external tool's output. The closing "--"
  // makes git read both arguments as revisions, not as file names.
  auto out = platform::git_command(repo)
                 .args({"-c", "core.quotepath=off", "diff", "--no-color", "--no-ext-diff", "--no-textconv",
                        "--find-renames", "--src-prefix=a/", "--dst-prefix=b/", std::string(base), std::string(head),
                        "--"})
                 .output();
  if (!out) return fail(start_error(out.error()), out.error().kind);
  // Without --exit-code, git diff exits with 0 even when the sides differ, so a non-zero status is
  // a real error.
  if (!out->status.success()) return fail("git diff failed: " + trimmed_text(out->stderr_text));
  return core::from_utf8_lossy(out->stdout_text);
}

std::string unquote_git_path(std::string_view path) {
  while (!path.empty() && path.back() == '\r') path.remove_suffix(1);
  // Only a path with a quote at both ends is decoded; the size check keeps a lone quote from
  // counting as both. Other paths are returned as they are, backslashes included.
  if (path.size() <= 1 || path.front() != '"' || path.back() != '"') return std::string(path);
  const std::string_view inner = path.substr(1, path.size() - 2);
  // Raw bytes are gathered first and decoded as UTF-8 at the end, because one character may be
  // spread over several escapes: \303\251 is two bytes but one "é".
  std::string bytes;
  bytes.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c != '\\' || i + 1 >= inner.size()) {
      bytes += c;
      continue;
    }
    const char n = inner[i + 1];
    static constexpr std::string_view kLetters = "abfnrtv";
    // Pairs with kLetters by index, so the two must keep the same order: "n" is at index 4 and
    // gives byte 10, a line feed.
    static constexpr char kBytes[] = {7, 8, 12, 10, 13, 9, 11};
    if (n == '"' || n == '\\') {
      bytes += n;
      ++i;
    } else if (auto at = kLetters.find(n); at != std::string_view::npos) {
      bytes += kBytes[at];
      ++i;
    } else if (i + 3 < inner.size() && is_octal(n) && is_octal(inner[i + 2]) && is_octal(inner[i + 3])) {
      // Three octal digits make one byte: \303 is 3*64 + 0*8 + 3 = 195. The step of 3 here and the
      // loop's own step together pass the backslash and its digits.
      const int v = (n - '0') * 64 + (inner[i + 2] - '0') * 8 + (inner[i + 3] - '0');
      bytes += static_cast<char>(v & 0xFF);
      i += 3;
    } else {
      bytes += c;  // the next character is read normally
    }
  }
  return core::from_utf8_lossy(bytes);
}

// Walks the text line by line with two pieces of state: the file being built and whether its hunks
// have begun. Lines before the first "diff --git" header are ignored. Each file's diff is cut from
// the original text, header included, so joining the diffs in order restores the input from the
// first header on.
std::vector<DiffFile> parse_git_diff(std::string_view text) {
  std::vector<DiffFile> files;
  std::optional<DiffFile> cur;
  std::size_t file_start = 0;  // a file's text is taken whole once its end is known
  // Closes the current file at offset `end`, and does nothing when none is open. It runs at each
  // new header and once more after the loop, without which the last file would be lost.
  auto finish = [&](std::size_t end) {
    if (!cur) return;
    cur->diff.assign(text.substr(file_start, end - file_start));
    files.push_back(std::move(*cur));
    cur.reset();
  };
  bool in_hunk = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t line_start = pos;
    const std::size_t nl = text.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string_view line = text.substr(pos, end - pos);
    pos = end;
    while (!line.empty() && line.back() == '\n') line.remove_suffix(1);

    // Tested even inside a hunk: content lines there start with a blank, "+", "-" or a backslash,
    // so an unprefixed header can only begin the next file.
    if (line.starts_with("diff --git ")) {
      finish(line_start);
      cur.emplace();
      file_start = line_start;
      in_hunk = false;
      const std::string_view rest = line.substr(11);
      const auto b = rest.find(" b/");
      // A first guess at the path. Later "rename to", "+++" or, for a deleted file, "---" lines
      // replace it; an empty new file has none of these and keeps it.
      cur->path = unquote_git_path(b == std::string_view::npos ? rest : rest.substr(b + 3));
      continue;
    }
    if (!cur) continue;

    if (line.starts_with("@@")) {
      in_hunk = true;
      for (std::string_view piece : split_blank(line)) {
        // The first piece with "+" is the head side. The loop stops there, so the context text git
        // may add after the second "@@" is not read.
        if (!piece.starts_with('+')) continue;
        piece.remove_prefix(1);
        const auto comma = piece.find(',');
        const auto start = plain_number(piece.substr(0, comma));
        const auto count = comma == std::string_view::npos ? std::optional<std::uint64_t>(1)
                                                           : plain_number(piece.substr(comma + 1));
        // "+12,3" gives the inclusive range 12 to 14, and "+5" without a count gives 5 to 5. A
        // count of 0, as in a hunk that only deletes, covers no head line; adding it would put the
        // end before the start.
        if (start && count && *count > 0) cur->hunk_ranges.emplace_back(*start, *start + *count - 1);
        break;
      }
      continue;
    }
    // Must come before the header checks: a removed line "-- x" appears as "--- x" and has to
    // count as a deletion, not as a path.
    if (in_hunk) {
      if (line.empty()) continue;
      if (line.front() == '-') ++cur->dels;
      else if (line.front() == '+') ++cur->adds;
      continue;
    }
    if (line.starts_with("new file mode")) {
      cur->status = DiffFileStatus::added;
    } else if (line.starts_with("deleted file mode")) {
      cur->status = DiffFileStatus::deleted;
    } else if (line.starts_with("rename to ")) {
      cur->status = DiffFileStatus::renamed;
      cur->path = unquote_git_path(line.substr(10));
    } else if (line.starts_with("Binary files ") || line == "GIT binary patch") {
      // Git prints this after the "new file mode" and similar lines, so binary replaces a status
      // set earlier.
      cur->status = DiffFileStatus::binary;
    } else if (line.starts_with("+++ ")) {
      const std::string_view rest = line.substr(4);
      // A deleted file has /dev/null on this side; its path then comes from the "---" line, which
      // git prints after "deleted file mode".
      if (rest != "/dev/null") {
        std::string p = unquote_git_path(rest);
        if (p.starts_with("b/")) p.erase(0, 2);
        cur->path = std::move(p);
      }
    } else if (line.starts_with("--- ") && cur->status == DiffFileStatus::deleted) {
      const std::string_view rest = line.substr(4);
      if (rest != "/dev/null") {
        std::string p = unquote_git_path(rest);
        if (p.starts_with("a/")) p.erase(0, 2);
        cur->path = std::move(p);
      }
    }
  }
  finish(text.size());
  return files;
}

std::optional<std::uint64_t> plain_number(std::string_view s) {
  // from_chars does not accept a plus sign, so one is removed here; a second one fails the digit
  // check.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A value past 64 bits, such as 18446744073709551616, gives nothing instead of wrapping or
  // stopping at the maximum.
  if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string replace_all(std::string text, std::string_view what, std::string_view with) {
  // An empty `what` would match at every position without moving forward, and the loop would not
  // end.
  if (what.empty()) return text;
  std::string out;
  std::size_t pos = 0;
  // The search goes on after the match in the source text, so inserted text is not searched again:
  // replacing "a" with "aa" ends, and "aaa" with "aa" replaced by "b" becomes "ba".
  for (std::size_t at; (at = text.find(what, pos)) != std::string::npos; pos = at + what.size()) {
    out.append(text, pos, at - pos);
    out += with;
  }
  out.append(text, pos);
  return out;
}

std::string unfenced_path(std::string_view path, bool markdown) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    // Bytes of multi-byte characters are negative where char is signed and would pass as control
    // characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) out += ' ';
    else if (c == '`') out += '\'';
    else if (markdown && c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

bool is_lockfile(std::string_view name) {
  static constexpr std::array<std::string_view, 17> kNames = {
      "Cargo.lock",    "package-lock.json", "yarn.lock",    "bun.lockb",          "pnpm-lock.yaml",      "poetry.lock",
      "uv.lock",       "go.sum",            "composer.lock", "Pipfile.lock",      "Gemfile.lock",        "pubspec.lock",
      "Podfile.lock",  "flake.lock",        "packages.lock.json", "npm-shrinkwrap.json", "mix.lock"};
  // The match is exact and case-sensitive, and expects the last path component, not a whole path.
  for (std::string_view n : kNames)
    if (n == name) return true;
  return false;
}

// Goes through the files in order and keeps whole diffs only. With max_chars 100 and files of 40,
// 60, 45, 30 and 5 characters, 40 and 45 are kept and 60 is too large, being over half. 30 would
// make 115 and closes the budget, so 5 is dropped too although it would fit.
BoundedDiff filter_lockfiles(const std::vector<DiffFile>& files, std::uint64_t max_chars) {
  BoundedDiff out;
  const std::uint64_t half = max_chars / 2;
  std::uint64_t total = 0;
  // Set by the first file that overruns the total, so the kept text does not skip a file for space
  // and then go on with smaller ones. Lockfiles and too large files do not set it.
  bool closed = false;
  for (const DiffFile& f : files) {
    const std::uint64_t chars = core::char_count(f.diff);
    const auto slash = f.path.rfind('/');
    const std::string_view name = slash == std::string::npos ? std::string_view(f.path) : std::string_view(f.path).substr(slash + 1);
    std::optional<DropReason> drop;
    if (is_lockfile(name)) {
      drop = DropReason::lockfile;
    } else if (chars > half) {
      drop = DropReason::too_large;
    } else if (closed || total + chars > max_chars) {
      drop = DropReason::over_budget;
      closed = true;
    }
    if (drop) {
      // Dropped files keep their line and character counts, so a caller can still tell how much is
      // not shown.
      out.dropped.push_back({f.path, f.adds, f.dels, chars, *drop});
      continue;
    }
    out.text += f.diff;
    total += chars;
    ++out.files_shown;
  }
  return out;
}

std::optional<TreeEntry> parse_ls_tree_line(std::string_view record) {
  const std::string text = core::from_utf8_lossy(record);
  // The first tab ends the mode, type, id and size columns; later tabs belong to the path.
  const auto tab = text.find('\t');
  if (tab == std::string::npos) return std::nullopt;
  const auto meta = split_blank(std::string_view(text).substr(0, tab));
  if (meta.size() < 3) return std::nullopt;
  TreeEntry e;
  e.mode = std::string(meta[0]);
  e.object_id = std::string(meta[2]);
  // Git writes "-" as the size of a submodule, which plain_number turns into no size.
  if (meta.size() >= 4) e.size = plain_number(meta[3]);
  e.path = text.substr(tab + 1);
  return e;
}

std::vector<TreeEntry> parse_ls_tree_output(std::string_view output) {
  std::vector<TreeEntry> out;
  std::size_t pos = 0;
  // Records end with NUL, so a path may hold line feeds. A last record without its NUL is still
  // read, and records that do not parse are left out.
  while (pos <= output.size()) {
    const std::size_t nul = output.find('\0', pos);
    const std::size_t end = nul == std::string_view::npos ? output.size() : nul;
    const std::string_view rec = output.substr(pos, end - pos);
    if (!rec.empty())
      if (auto e = parse_ls_tree_line(rec)) out.push_back(std::move(*e));
    if (nul == std::string_view::npos) break;
    pos = nul + 1;
  }
  return out;
}

// Builds the place one component at a time from the text alone, without looking at the disk.
// "src//./a.c" becomes src/a.c under dest_dir, while "a/../b" is refused even though it would stay
// inside.
Result<fs::path> check_tree_path(const fs::path& dest_dir, std::string_view tree_path) {
  if (tree_path.empty() || tree_path.front() == '/') return fail("not a relative path");
  fs::path out = dest_dir;
  std::size_t pos = 0;
  while (pos <= tree_path.size()) {
    const std::size_t slash = tree_path.find('/', pos);
    const std::size_t end = slash == std::string_view::npos ? tree_path.size() : slash;
    const std::string_view part = tree_path.substr(pos, end - pos);
    if (part.empty() || part == ".") {
      // "a//b" and "./a": POSIX path walks skip empty and current-folder components.
    } else if (part == "..") {
      return fail("leaves the tree");
    } else if (core::ascii_lower(part) == ".git") {
      // Compared in lower case because ".GIT" names the same folder on a file system that ignores
      // case.
      return fail("inside a .git folder");
    } else {
      out /= std::string(part);
    }
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  return out;
}

namespace {

// Buffered reads of git cat-file's answers through one 8 KiB buffer.
class PipeReader {
 public:
  // The descriptor is only borrowed: it must stay open while the reader is used, and the reader
  // does not close it.
  explicit PipeReader(int fd) : fd_(fd) {}
  // Up to and without the line feed; nothing at the end of the output or on a read error.
  std::optional<std::string> line() {
    // Collects the line across refills, since it may start in one buffer load and end in the next.
    // A line cut off by the end of the output is discarded.
    std::string out;
    for (;;) {
      if (at_ == len_ && !fill()) return std::nullopt;
      const char* start = buf_.data() + at_;
      const void* nl = std::memchr(start, '\n', len_ - at_);
      if (nl) {
        const std::size_t n = static_cast<const char*>(nl) - start;
        out.append(start, n);
        at_ += n + 1;
        return out;
      }
      out.append(start, len_ - at_);
      at_ = len_;
    }
  }
  // Exactly `n` bytes into `sink`; false when the output ends first.
  template <class Sink>
  bool exactly(std::uint64_t n, Sink&& sink) {
    while (n > 0) {
      if (at_ == len_ && !fill()) return false;
      // Takes at most what is buffered, so `sink` may be called several times for one object.
      // Length 0 returns true without reading.
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, len_ - at_));
      if (!sink(std::string_view(buf_.data() + at_, take))) return false;
      at_ += take;
      n -= take;
    }
    return true;
  }
  void skip_one() {
    if (at_ == len_ && !fill()) return;
    ++at_;
  }

 private:
  bool fill() {
    for (;;) {
      // Overwrites the buffer from its start, so this may run only once all bytes are used up,
      // that is when at_ equals len_.
      const ssize_t n = ::read(fd_, buf_.data(), buf_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at_ = 0;
      len_ = static_cast<std::size_t>(n);
      return true;
    }
  }
  int fd_;
  std::array<char, 8192> buf_{};
  // The unread bytes are those from at_ up to, but not including, len_.
  std::size_t at_ = 0, len_ = 0;
};

// Reads each wanted object in order and writes it; the first protocol or disk error ends it.
// Places are worked out again here rather than kept, so a large tree's list stays small.
std::optional<std::string> read_objects(PipeReader& in, const std::vector<std::string>& ids,
                                        const std::vector<std::string>& paths, const fs::path& dest_dir,
                                        TreeExport& result) {
  // Kept outside the loop so that its memory is reused from one blob to the next.
  std::string body;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string& id = ids[i];
    auto header = in.line();
    if (!header || !core::is_valid_utf8(*header)) return "git cat-file stopped before " + id;
    const auto pieces = split_blank(*header);
    // A good answer is "<id> blob <size>". For an object it lacks, git answers with the id and
    // "missing", which is two pieces and ends the export.
    if (pieces.size() != 3 || pieces[1] != "blob")
      return "git cat-file answered `" + std::string(core::trim(*header)) + "` for " + id;
    const std::uint64_t length = plain_number(pieces[2]).value_or(0);
    body.clear();
    if (!in.exactly(length, [&](std::string_view s) {
          body.append(s);
          return true;
        }))
      return "git cat-file cut " + id + " short";
    // cat-file adds a line feed after the content that the size does not count; left unread, it
    // would be taken as the next header.
    in.skip_one();
    // Always holds a value: export_git_tree only passes on paths that this same check accepted for
    // the same dest_dir.
    const fs::path place = *check_tree_path(dest_dir, paths[i]);
    std::error_code ec;
    const fs::path folder = place.parent_path();
    fs::create_directories(folder, ec);
    if (ec) return folder_error(folder, ec);
    auto fd = platform::create_new_file(place, 0644);
    if (!fd) {
      result.skipped.push_back({place.lexically_relative(dest_dir).string(), "meets another path of the same name"});
      // The blob has already been read in full, so the reader stands at the next header and the
      // loop can go on.
      continue;
    }
    std::string_view left = body;
    while (!left.empty()) {
      // write may take only part of the data, so the rest is offered again until nothing is left.
      const ssize_t n = ::write(fd->get(), left.data(), left.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return "cannot write " + place.string() + ": " + std::strerror(n < 0 ? errno : EIO);
      left.remove_prefix(static_cast<std::size_t>(n));
    }
    ++result.files_written;
    result.bytes_written += length;
  }
  return std::nullopt;
}

}  // namespace

// Works in two passes: ls-tree decides which entries are wanted and why others are skipped, then
// cat-file delivers the wanted blobs. An error in the second pass returns no counts, and files
// written up to then stay in dest_dir.
Result<TreeExport> export_git_tree(const fs::path& repo, std::string_view treeish,
                                   const fs::path& dest_dir, std::uint64_t max_blob_bytes) {
  std::error_code ec;
  fs::create_directories(dest_dir, ec);
  if (ec) return fail(folder_error(dest_dir, ec), io_kind_from_errno(ec.value()));
  auto listing =
      platform::git_command(repo).args({"ls-tree", "-r", "-z", "-l", "--full-tree", std::string(treeish)}).output();
  if (!listing) return fail(start_error(listing.error()), listing.error().kind);
  if (!listing->status.success())
    return fail("git ls-tree failed: " + trimmed_text(listing->stderr_text));

  TreeExport result;
  // Parallel lists: ids[i] is the blob for paths[i]. The ids are sent in this order and cat-file
  // answers in the same order, so both must be filled together.
  std::vector<std::string> ids, paths;
  {
    std::vector<TreeEntry> entries = parse_ls_tree_output(listing->stdout_text);
    // Swapping with an empty string gives the listing's memory back now; the entries hold their
    // own copies.
    std::string().swap(listing->stdout_text);
    for (TreeEntry& e : entries) {
      // Only the verdict is used here; read_objects builds the place again when it writes.
      auto place = check_tree_path(dest_dir, e.path);
      if (!place) {
        result.skipped.push_back({std::move(e.path), place.error().message});
      } else if (e.mode == "100644" || e.mode == "100755") {
        if (e.size && *e.size > max_blob_bytes) {
          // Both sizes are rounded down to whole KB, so a file of 2049 bytes against a limit of
          // 2048 reads "larger than 2 KB (2 KB)".
          result.skipped.push_back({std::move(e.path), "larger than " + std::to_string(max_blob_bytes / 1024) + " KB (" +
                                                           std::to_string(*e.size / 1024) + " KB)"});
        } else {
          ids.push_back(std::move(e.object_id));
          paths.push_back(std::move(e.path));
        }
      } else if (e.mode == "120000") {
        result.skipped.push_back({std::move(e.path), "a symbolic link (links are not followed)"});
      } else if (e.mode == "160000") {
        result.skipped.push_back({std::move(e.path), "a submodule (its content is another repository)"});
      } else {
        result.skipped.push_back({std::move(e.path), "an entry of mode " + e.mode});
      }
    }
  }
  // With nothing to fetch, cat-file is not started, but the skipped paths are still returned.
  if (ids.empty()) return result;

  auto child = platform::git_command(repo)
                   .args({"cat-file", "--batch"})
                   .set_stdin(platform::Stdio::piped())
                   .set_stdout(platform::Stdio::piped())
                   .set_stderr(platform::Stdio::null())
                   .spawn();
  if (!child) return fail("could not run git cat-file: " + errno_text(child.error()), child.error().kind);
  if (!child->stdin_pipe) {
    (void)::kill(child->pid(), SIGKILL);
    (void)child->wait();
    return fail("git cat-file has no stdin");
  }
  if (!child->stdout_pipe) {
    (void)::kill(child->pid(), SIGKILL);
    (void)child->wait();
    return fail("git cat-file has no stdout");
  }
  // The ids are sent from a second thread because cat-file answers while it still reads. Sending
  // them all first could fill both pipes and leave each side waiting for the other. The thread
  // refers to `ids` directly, so the list must stay unchanged until the join below.
  auto writer = core::spawn_joined("drav-cat-file", [&ids, in = std::move(child->stdin_pipe)]() mutable {
    platform::write_lines_to_pipe(ids, std::move(in));
  });
  if (!writer) {
    (void)::kill(child->pid(), SIGKILL);
    (void)child->wait();
    return fail("could not feed git cat-file: " + writer.error().message);
  }
  PipeReader reader(child->stdout_pipe.get());
  // The error is kept rather than returned at once, so that the child and the writer are ended on
  // every outcome.
  const std::optional<std::string> error = read_objects(reader, ids, paths, dest_dir, result);
  // Always ended and reaped, so no cat-file outlives the export; closing our end first lets a
  // writer blocked on a full pipe see the kill as a write error.
  (void)::kill(child->pid(), SIGKILL);
  child->stdout_pipe.reset();
  (void)child->wait();
  writer->join();
  if (error) return fail(*error);
  return result;
}

// Gives nothing alike when git cannot start, when the commit has no such blob, and when the text
// is blank after trimming.
std::optional<std::string> read_git_blob(const fs::path& repo, std::string_view commit, std::string_view path,
                                         std::size_t limit_chars) {
  auto out = platform::git_command(repo)
                 .args({"cat-file", "blob", std::string(commit) + ":" + std::string(path)})
                 .output();
  if (!out || !out->status.success()) return std::nullopt;
  std::string text = trimmed_text(out->stdout_text);
  if (text.empty()) return std::nullopt;
  const std::size_t chars = core::char_count(text);
  if (chars <= limit_chars) return text;
  // The note comes on top of the limit: 130 characters with a limit of 100 give the first 100 and
  // a note about 30 more.
  std::string cut(core::truncate_chars(text, limit_chars));
  cut += "\n\u2026 [the rest of this file, " + std::to_string(chars - limit_chars) + " more characters, was not included]";
  return cut;
}

}  // namespace drav::pr_review
