/*
 * Turns a folder, a .zip or a git address into one local folder and hands it to
 * install_imported_skill. import_skills makes a scratch folder first, then takes the branch for
 * the source: a folder is used where it lies, an archive goes through unpack_skill_zip, an address
 * through parse_clone_source and clone_into. The scratch folder is removed when import_skills
 * returns, so the install must be finished with it by then. Names from an archive or an address
 * are checked before they become paths or git arguments. The clone limit and the import counter
 * are the only state shared between imports.
 */
#include "library/skill_import.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/process_tree.h"
#include "library/skill_install.h"

namespace drav::library {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGithubHost = "github.com";
constexpr std::string_view kGithubExample = "https://github.com/<owner>/<repo>";

std::atomic<std::int64_t> g_clone_timeout_ms{std::chrono::milliseconds(kCloneTimeout).count()};
std::atomic<std::uint64_t> g_import_counter{0};

// Owns the import's work folder: it goes with everything in it, whatever the outcome.
class ScratchDir {
 public:
  explicit ScratchDir(fs::path p) : path_(std::move(p)) {}
  // A copy would remove the folder while the other owner still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor; what could
    // not be removed is left behind.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A fresh private folder, never one left from before: mkdtemp picks a name nobody holds.
Result<fs::path> make_scratch_dir() {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) return fail(fmt::format("Drav could not make a scratch folder ({}).", ec.message()), io_kind_from_errno(ec.value()));
  const std::uint64_t n = g_import_counter.fetch_add(1);
  // mkdtemp writes the chosen name over the X's in this string, so after the call templ holds the
  // real path. The folder is open to its owner only.
  std::string templ = (tmp / fmt::format("drav-import-{}-{}-XXXXXX", platform::process_id(), n)).string();
  if (!::mkdtemp(templ.data())) return fail(fmt::format("Drav could not make a scratch folder ({}).", system_error_text(errno)), io_kind_from_errno(errno));
  return fs::path(templ);
}

// Owner and repository are pasted into the clone address, so characters with a meaning there are
// refused: "repo?tab=x" fails on the '?'.
bool plain_github_name(std::string_view s) {
  return is_safe_path_segment(s) && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                  c == '_';
         });
}

// Takes off repeated endings too: "kit.git.git" gives "kit". A bare ".git" gives an empty name,
// which the callers' is_safe_path_segment check then rejects.
std::string_view without_git_suffixes(std::string_view s) {
  while (s.ends_with(".git")) s.remove_suffix(4);
  return s;
}

// Empty parts are kept: "a//b" gives "a", "", "b", and empty text gives one empty part. The parts
// are views into the caller's text and must not outlive it.
std::vector<std::string_view> split_on(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

std::vector<std::string_view> split_slashes(std::string_view s) { return split_on(s, '/'); }

std::string zip_error_text(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  // The text belongs to the error object, so it is copied before zip_error_fini frees it.
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

struct ZipCloser {
  zip_t* z;
  // Discard closes the archive without writing anything back, along with the descriptor given to
  // zip_fdopen.
  ~ZipCloser() { zip_discard(z); }
};

bool is_link_entry(zip_t* z, zip_uint64_t i) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  // Archives made on Unix keep the file mode in the upper 16 bits: 0xA1FF0000 shifts to 0xA1FF,
  // and its type bits 0xA000 mean a symbolic link. An entry from another system is not taken for a
  // link; unpack_entry writes whatever it gets as a regular file.
  return zip_file_get_external_attributes(z, i, 0, &opsys, &attr) == 0 && opsys == ZIP_OPSYS_UNIX &&
         ((attr >> 16) & S_IFMT) == S_IFLNK;
}

struct Planned {
  zip_uint64_t index;
  fs::path rel;
  bool folder;
};

// Writes the entry's bytes, reading at most `allowed`; the count it wrote, or why it stopped.
Result<std::uintmax_t> unpack_entry(zip_t* z, const Planned& e, const fs::path& to,
                                    std::uintmax_t allowed, const std::string& shown) {
  zip_file_t* in = zip_fopen_index(z, e.index, 0);
  if (!in) return fail(fmt::format("{} is damaged ({}).", shown, zip_strerror(z)));
  struct FileCloser {
    zip_file_t* f;
    ~FileCloser() { zip_fclose(f); }
  } in_closer{in};
  // The mode is fixed, so executable bits in the archive are not carried over. A later entry with
  // the same path replaces the earlier one, and a link already at the path makes the open fail.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) return fail(fmt::format("Drav could not unpack ({}).", system_error_text(errno)), io_kind_from_errno(errno));
  struct FdCloser {
    int fd;
    ~FdCloser() {
      if (fd >= 0) ::close(fd);
    }
  } out_closer{out};
  char buf[65536];
  std::uintmax_t got = 0;
  // Counts bytes really unpacked rather than the size the archive states, so a false size cannot
  // get past the limit.
  while (got < allowed) {
    const auto want = static_cast<zip_uint64_t>(std::min<std::uintmax_t>(sizeof buf, allowed - got));
    const zip_int64_t n = zip_fread(in, buf, want);
    if (n < 0) return fail(fmt::format("{} is damaged ({}).", shown, zip_file_strerror(in)));
    if (n == 0) break;
    // write may take only part of the buffer, so it goes on from where it stopped; a call
    // interrupted by a signal is repeated.
    for (zip_int64_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail(fmt::format("Drav could not unpack ({}).", system_error_text(errno)), io_kind_from_errno(errno));
      done += w;
    }
    got += static_cast<std::uintmax_t>(n);
  }
  // Taken from the guard first, so the descriptor is not closed twice. It is closed by hand
  // because a write error may show only at close.
  out_closer.fd = -1;
  if (::close(out) != 0) return fail(fmt::format("Drav could not unpack ({}).", system_error_text(errno)), io_kind_from_errno(errno));
  return got;
}

// Git usually ends with the reason it failed: from "Cloning", an empty line and "fatal: no such
// ref" the last is shown.
std::string last_said_line(std::string_view text) {
  std::string_view last;
  for (std::string_view line : split_on(text, '\n')) {
    const std::string_view t = core::trim(line);
    if (!t.empty()) last = t;
  }
  return last.empty() ? std::string("git said nothing") : std::string(last);
}

Result<fs::path> clone_into(const CloneSource& src, const fs::path& scratch) {
  const fs::path dest = scratch / src.folder_name;
  platform::Command cmd = platform::git_command_in_group(scratch);
  // Only the newest commit of one branch is fetched, since an import has no use for the history.
  cmd.arg("clone").arg("--depth").arg("1").arg("--single-branch").arg("--no-tags").arg("--quiet");
  // Joined with '=' into one argument, so the ref cannot be read as an option of its own. The "--"
  // below does the same for the address and the target.
  if (src.ref) cmd.arg("--branch=" + *src.ref);
  cmd.arg("--").arg(src.address).arg(dest.string());
  // Nobody can answer a password question here, so git is told to fail instead of asking. Large
  // files kept in Git LFS stay as their small pointer files.
  cmd.env("GIT_LFS_SKIP_SMUDGE", "1").env("GIT_TERMINAL_PROMPT", "0");
  cmd.set_stdin(platform::Stdio::null()).set_stdout(platform::Stdio::null()).set_stderr(platform::Stdio::piped());
  auto child = cmd.spawn();
  if (!child) return fail(fmt::format("Drav could not start git ({}). Is git installed?", child.error().message));
  // The reader thread writes into this string, so it is declared before the thread and read only
  // after the join.
  std::string said;
  auto reader = core::spawn_joined("drav-clone-err", [fd = std::move(child->stderr_pipe), &said]() mutable {
    said = platform::read_pipe_then_drain(std::optional<platform::UniqueFd>(std::move(fd)));
  });
  if (!reader) {
    // Nothing would drain git's errors, so it could block on them: it is stopped instead.
    platform::kill_child_tree(*child);
    return fail(fmt::format("Drav could not clone {}: {}", src.address, reader.error().message));
  }
  const auto started = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(g_clone_timeout_ms.load());
  std::optional<platform::ExitStatus> status;
  // Polled every 50 ms, so a clone can run slightly past the limit before it is stopped.
  for (;;) {
    status = child->try_wait();
    if (status) break;
    if (std::chrono::steady_clock::now() - started > limit) {
      // Killed before the join: the reader waits for the pipe to end, which happens once the
      // processes holding it are gone.
      platform::kill_child_tree(*child);
      reader->join();
      return fail(fmt::format("Cloning {} took longer than {} s and was stopped.", src.address,
                                         std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  reader->join();
  if (!status->success())
    return fail(fmt::format("Drav could not clone {}: {}", src.address, last_said_line(core::from_utf8_lossy(said))));
  // Each step down must be a real folder: a link in the clone could lead anywhere.
  fs::path from = dest;
  std::error_code ec;
  // symlink_status does not follow a link, so a linked folder is not taken for a directory. For
  // the subfolder skills/pdf this checks the clone, then skills, then pdf, and one miss fails the
  // whole path.
  bool present = fs::symlink_status(from, ec).type() == fs::file_type::directory;
  if (!src.subfolder.empty())
    for (std::string_view part : split_slashes(src.subfolder)) {
      from /= std::string(part);
      present = present && fs::symlink_status(from, ec).type() == fs::file_type::directory;
    }
  if (!present) return fail(fmt::format("{} has no folder {}.", src.address, src.subfolder));
  return from;
}

}  // namespace

std::string SkillImportSource::label() const {
  // An address is recorded as typed, less the outer spaces, not in the form parse_clone_source
  // builds from it.
  return kind == Kind::Url ? std::string(core::trim(text)) : path.string();
}

// A leading '-' could be read by git as an option. '/' is not looked for: callers pass a piece
// already split at slashes, or a file stem.
bool is_safe_path_segment(std::string_view text) {
  return !text.empty() && text != "." && text != ".." && !text.starts_with('-') &&
         text.find('\\') == std::string_view::npos && text.find('\0') == std::string_view::npos;
}

std::optional<fs::path> safe_zip_entry_path(std::string_view name) {
  if (name.find('\0') != std::string_view::npos || name.starts_with('/')) return std::nullopt;
  std::vector<std::string_view> parts;
  // Resolved by name alone, without touching the disk: "a/./b//../c" becomes a/c. In "a/../../x"
  // the second ".." finds nothing left to take back, so the entry is refused.
  for (std::string_view part : split_slashes(name)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  fs::path out;
  for (std::string_view part : parts) out /= std::string(part);
  return out;
}

Result<CloneSource> parse_clone_source(std::string_view source) {
  const std::string_view t = core::trim(source);
  CloneSource out;
  if (t.starts_with("file://")) {
    out.address = std::string(t);
    const std::string_view path = t.substr(7);
    const std::string_view last = without_git_suffixes(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
    // A last part such as ".." would put the clone beside the scratch folder.
    out.folder_name = is_safe_path_segment(last) ? std::string(last) : std::string("skill");
    return out;
  }
  const std::string not_github = fmt::format("\"{}\" is not a GitHub URL ({}).", source, kGithubExample);
  std::string_view rest = t;
  if (rest.starts_with("https://")) rest.remove_prefix(8);
  else if (rest.starts_with("http://")) rest.remove_prefix(7);
  while (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.empty()) return fail(not_github);
  if (rest.starts_with("www.")) rest.remove_prefix(4);
  if (!rest.starts_with(kGithubHost) || rest.substr(kGithubHost.size(), 1) != "/") return fail(not_github);
  rest.remove_prefix(kGithubHost.size() + 1);
  const std::vector<std::string_view> seg = split_slashes(rest);
  if (seg.size() < 2) return fail(fmt::format("\"{}\" names no repository ({}).", source, kGithubExample));
  const std::string_view owner = seg[0];
  const std::string_view repo = without_git_suffixes(seg[1]);
  if (!plain_github_name(owner) || !plain_github_name(repo))
    return fail(fmt::format("\"{}\" does not name a GitHub repository Drav can clone.", source));
  std::vector<std::string_view> sub;
  if (seg.size() > 2) {
    if ((seg[2] != "tree" && seg[2] != "blob") || seg.size() < 4)
      return fail(
          fmt::format("\"{}\": Drav reads a repository, or a folder of one (\u2026/tree/<ref>/<path>).", source));
    // The ref is exactly one segment and all after it is the path: o/r/tree/main/skills/pdf gives
    // ref main and subfolder skills/pdf.
    out.ref = std::string(seg[3]);
    sub.assign(seg.begin() + 4, seg.end());
    // A link to the skill's own file means the folder that holds it, so
    // blob/main/skills/pdf/SKILL.md also gives skills/pdf.
    if (seg[2] == "blob" && !sub.empty() && ascii_iequal(sub.back(), "SKILL.md")) sub.pop_back();
    // An empty segment from a doubled slash fails here as well.
    bool safe = is_safe_path_segment(*out.ref);
    for (std::string_view s : sub) safe = safe && is_safe_path_segment(s);
    if (!safe) return fail(fmt::format("\"{}\" has a ref or a path Drav will not pass to git.", source));
  }
  for (std::size_t i = 0; i < sub.size(); ++i) {
    if (i) out.subfolder += '/';
    out.subfolder += sub[i];
  }
  // Built anew from the checked names, so the clone uses https even when http was typed.
  out.address = fmt::format("https://{}/{}/{}.git", kGithubHost, owner, repo);
  out.folder_name = std::string(repo);
  return out;
}

// Works in two passes: the first checks all entries and fills the plan, the second writes. An
// archive refused for one entry's name or type has therefore written nothing.
Result<fs::path> unpack_skill_zip(const fs::path& zip, const fs::path& scratch) {
  const std::string shown = zip.string();
  struct stat st {};
  if (::stat(zip.c_str(), &st) != 0) return fail(fmt::format("Drav could not read {} ({}).", shown, system_error_text(errno)), io_kind_from_errno(errno));
  // This limits the archive's own size; what it unpacks to is counted separately below.
  if (static_cast<std::uintmax_t>(st.st_size) > kZipBytesMax)
    return fail(fmt::format("{} is larger than 50 MB.", shown));
  // Non-blocking, so a FIFO where the archive should be cannot hold the import.
  const int fd = ::open(zip.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(fmt::format("Drav could not open {} ({}).", shown, system_error_text(errno)), io_kind_from_errno(errno));
  int code = 0;
  zip_t* z = zip_fdopen(fd, ZIP_RDONLY, &code);
  if (!z) {
    ::close(fd);
    // When zip_fdopen fails the descriptor still belongs to the caller, hence the close above;
    // once it succeeds the archive owns it.
    return fail(fmt::format("{} is not a .zip Drav can read ({}).", shown, zip_error_text(code)));
  }
  ZipCloser closer{z};
  const zip_int64_t count = zip_get_num_entries(z, 0);
  if (count < 0) return fail(fmt::format("{} is not a .zip Drav can read ({}).", shown, zip_strerror(z)));
  if (static_cast<std::uintmax_t>(count) > kZipEntriesMax)
    return fail(fmt::format("{} has more than {} entries.", shown, kZipEntriesMax));

  // The archive's name becomes the folder's name: pdf-tools.zip unpacks into pdf-tools, while a
  // stem such as "-x" falls back to skill.
  const std::string stem = core::from_utf8_lossy(zip.stem().string());
  const fs::path into = scratch / (is_safe_path_segment(stem) ? stem : std::string("skill"));

  std::vector<Planned> plan;
  plan.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t zs;
    zip_stat_init(&zs);
    if (zip_stat_index(z, index, 0, &zs) != 0 || !(zs.valid & ZIP_STAT_NAME) || !zs.name)
      return fail(fmt::format("{} is damaged ({}).", shown, zip_strerror(z)));
    const std::string_view name(zs.name);
    const bool folder = name.ends_with('/');
    auto rel = safe_zip_entry_path(name);
    // A file that resolves to an empty path, such as "a/..", would land on the target folder
    // itself and is refused; a folder entry such as "./" may do so.
    if (!rel || (!folder && rel->empty()))
      return fail(fmt::format(
          "{} was refused: the entry \"{}\" would be written outside the folder it unpacks into.", shown, name));
    if (is_link_entry(z, index))
      return fail(fmt::format("{} was refused: \"{}\" is a link, and a skill is plain files.", shown, name));
    plan.push_back({index, std::move(*rel), folder});
  }

  std::error_code ec;
  fs::create_directories(into, ec);
  if (ec) return fail(fmt::format("Drav could not unpack ({}).", ec.message()), io_kind_from_errno(ec.value()));
  std::uintmax_t total = 0;
  for (const Planned& e : plan) {
    const fs::path to = into / e.rel;
    if (e.folder) {
      fs::create_directories(to, ec);
      if (ec) return fail(fmt::format("Drav could not unpack ({}).", ec.message()), io_kind_from_errno(ec.value()));
      continue;
    }
    // An archive need not list its folders, so the parents are made for each file.
    fs::create_directories(to.parent_path(), ec);
    if (ec) return fail(fmt::format("Drav could not unpack ({}).", ec.message()), io_kind_from_errno(ec.value()));
    // The extra byte tells a full archive from one too large. With 52,428,700 bytes written, 101
    // may be read: 100 more ends exactly at the limit and passes, the 101st goes over and is
    // refused. total is never above the limit here, so the subtraction cannot wrap.
    auto wrote = unpack_entry(z, e, to, kZipBytesMax - total + 1, shown);
    if (!wrote) return std::unexpected(wrote.error());
    total += *wrote;
    if (total > kZipBytesMax) return fail(fmt::format("{} unpacks to more than 50 MB.", shown));
  }
  return into;
}

Result<std::vector<LibraryItem>> import_skills(const SkillImportSource& source, bool project,
                                               const std::optional<fs::path>& folder) {
  auto made = make_scratch_dir();
  if (!made) return std::unexpected(made.error());
  // Declared before the switch so it outlives the install at the end, and early returns clean up
  // too.
  const ScratchDir scratch(std::move(*made));
  fs::path from;
  switch (source.kind) {
    case SkillImportSource::Kind::Folder: {
      std::error_code ec;
      if (!fs::is_directory(source.path, ec)) return fail(fmt::format("{} is not a folder.", source.path.string()));
      // The user's own folder is passed on as it is; nothing is copied into the scratch folder
      // here.
      from = source.path;
      break;
    }
    case SkillImportSource::Kind::Zip: {
      auto unpacked = unpack_skill_zip(source.path, scratch.path());
      if (!unpacked) return std::unexpected(unpacked.error());
      from = std::move(*unpacked);
      break;
    }
    case SkillImportSource::Kind::Url: {
      auto parsed = parse_clone_source(source.text);
      if (!parsed) return std::unexpected(parsed.error());
      auto cloned = clone_into(*parsed, scratch.path());
      if (!cloned) return std::unexpected(cloned.error());
      from = std::move(*cloned);
      break;
    }
  }
  return install_imported_skill(from, source.label(), project, folder);
}

std::chrono::milliseconds set_clone_timeout_for_tests(std::chrono::milliseconds limit) {
  // clone_into reads the limit once, after git has started, so a change does not affect a clone
  // already being waited for.
  return std::chrono::milliseconds(g_clone_timeout_ms.exchange(limit.count()));
}

}  // namespace drav::library
