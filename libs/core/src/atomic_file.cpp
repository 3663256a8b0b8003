#include "drav/core/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "drav/core/log.h"
#include "drav/core/utf8.h"

namespace drav::core {

namespace {

std::atomic<std::uint64_t> g_counter{0};

}  // namespace
int rename_no_replace(const char* from, const char* to);
namespace {

int sys_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t sys_write(int fd, const void* data, std::size_t n) { return ::write(fd, data, n); }
int sys_fsync(int fd) { return ::fsync(fd); }
int sys_rename(const char* from, const char* to, bool no_replace) {
  if (no_replace) return rename_no_replace(from, to);
  return ::rename(from, to);
}
const AtomicFileOps kSystemOps{sys_open, sys_write, sys_fsync, sys_rename};
std::atomic<const AtomicFileOps*> g_ops{&kSystemOps};

// Splits a path into its folder and last component the way path components
// are read: trailing separators and "." components do not count.
struct Split {
  std::string folder;  // empty: none
  std::string name;    // empty: no file name
};

Split split_target(const std::string& raw) {
  std::string s = raw;
  // Drop trailing "/" and "/." so "a/b/" and "a/b/." both name "b".
  while (true) {
    if (s.size() > 1 && s.back() == '/') {
      s.pop_back();
    } else if (s.size() >= 2 && s.ends_with("/.")) {
      s.resize(s.size() - 2);
    } else if (s == ".") {
      s.clear();
    } else {
      break;
    }
  }
  if (s.empty() || s == "/") return {s == "/" ? "/" : "", ""};
  auto slash = s.rfind('/');
  std::string last = slash == std::string::npos ? s : s.substr(slash + 1);
  std::string folder;
  if (slash != std::string::npos) {
    folder = s.substr(0, slash);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) folder = "/";
  }
  if (last == "..") return {s, ""};
  return {folder, last};
}

WriteFailure failure(WriteStage stage, int err) {
  return WriteFailure{stage, io_kind_from_errno(err), err};
}

// A target that is a symbolic link (a settings file kept in a dotfiles folder) is written
// where the chain of links ends, so the link stays a link. Resolved once per write; a chain
// that does not end (ELOOP, as open would say) is not written at all.
std::optional<std::filesystem::path> write_destination(const std::filesystem::path& target) {
  std::filesystem::path at = target;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::error_code ec;
    std::filesystem::path next = std::filesystem::read_symlink(at, ec);
    if (ec) return at;
    if (next.is_relative()) next = atomic_target_folder(at) / next;
    at = std::move(next);
  }
  return std::nullopt;
}

}  // namespace

int rename_no_replace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: a hard link fails on an existing name just the same.
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

std::string_view write_stage_name(WriteStage stage) {
  switch (stage) {
    case WriteStage::Serialize: return "serialize";
    case WriteStage::TmpWrite: return "tmp_write";
    case WriteStage::Rename: return "rename";
    case WriteStage::Lock: return "lock";
  }
  return "tmp_write";
}

std::string atomic_temp_stem(const std::filesystem::path& target) {
  std::string name = split_target(target.native()).name;
  if (name.empty()) return "conversation";
  // ".bashrc" keeps its whole name; otherwise cut the last extension.
  auto dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  return from_utf8_lossy(name);
}

std::filesystem::path atomic_target_folder(const std::filesystem::path& target) {
  Split sp = split_target(target.native());
  if (sp.name.empty()) {
    // No file name: the folder is whatever precedes the last component.
    if (sp.folder == "/" ) return ".";
    std::string s = sp.folder;
    auto slash = s.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::filesystem::path("/") : std::filesystem::path(s.substr(0, slash));
  }
  return sp.folder.empty() ? std::filesystem::path(".") : std::filesystem::path(sp.folder);
}

std::filesystem::path reusable_temp_path(const std::filesystem::path& target) {
  std::string name = split_target(target.native()).name;
  if (name.empty() || !is_valid_utf8(name)) name = "out";
  return atomic_target_folder(target) / ("." + name + ".drav-tmp");
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when `fd` is still the file named `name` in `dir` (not renamed away or removed meanwhile).
bool still_named(int fd, int dir, const char* name) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named);
}

// Paths are relative to `dir`; AT_FDCWD takes them as given, through the swappable calls.
int open_in(const AtomicFileOps& sys, int dir, const char* name, int flags, mode_t mode) {
  return dir == AT_FDCWD ? sys.open(name, flags, mode) : ::openat(dir, name, flags, mode);
}

int rename_in(const AtomicFileOps& sys, int dir, const char* from, const char* to, bool no_replace) {
  if (dir == AT_FDCWD) return sys.rename(from, to, no_replace);
  if (!no_replace) return ::renameat(dir, from, dir, to);
  if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::linkat(dir, from, dir, to, 0) != 0) return -1;
  ::unlinkat(dir, from, 0);
  return 0;
}

int lock_fd(int fd, int how) {
  while (::flock(fd, how) != 0)
    if (errno != EINTR) return -1;
  return 0;
}

const LockWaitTimes kDefaultWaitTimes{};
std::atomic<const LockWaitTimes*> g_wait_times{&kDefaultWaitTimes};

struct WaitNotice {
  std::mutex mu;
  std::function<void(const std::filesystem::path&)> fn;
};
WaitNotice& wait_notice() {
  static auto* n = new WaitNotice();  // never destroyed: writers may run at exit
  return *n;
}

void tell_lock_wait(const std::filesystem::path& file) {
  std::function<void(const std::filesystem::path&)> fn;
  {
    std::lock_guard l(wait_notice().mu);
    fn = wait_notice().fn;
  }
  if (fn) return fn(file);
  const std::string words = lock_wait_words(file);
  log::info("drav::files", words);
  std::fprintf(stderr, "%s\n", words.c_str());
}

// Takes the exclusive lock on `fd`, waiting while another holder has it: a holder that is
// stopped or hung must not keep a writer waiting unseen, nor for ever. `file` is the one the
// user knows. 0, or -1 with errno (ETIMEDOUT when the wait ran out).
int wait_lock(int fd, const std::filesystem::path& file) {
  if (lock_fd(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno != EWOULDBLOCK) return -1;
  const LockWaitTimes times = *g_wait_times.load();
  const auto start = std::chrono::steady_clock::now();
  auto pause = std::chrono::milliseconds(1);
  bool told = false;
  for (;;) {
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
    if (lock_fd(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK) return -1;
    const auto waited = std::chrono::steady_clock::now() - start;
    if (!told && waited >= times.tell_after) {
      told = true;
      tell_lock_wait(file);
    }
    if (waited >= times.give_up_after) {
      errno = ETIMEDOUT;
      return -1;
    }
  }
}

int open_locked_temp_with(const AtomicFileOps& sys, int dir, const char* tmp, mode_t mode,
                          const std::filesystem::path& file) {
  // Each round that finds the name moved on means another writer finished; a bound keeps a
  // pathological folder from spinning forever.
  for (int round = 0; round < 1000; ++round) {
    // No O_TRUNC: the file may be another writer's, still being written; it is emptied only
    // once its lock is ours. O_NOFOLLOW: a link planted under the name must not redirect us.
    const int fd = open_in(sys, dir, tmp, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return -1;
    if (wait_lock(fd, file) != 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
    if (still_named(fd, dir, tmp)) {
      if (::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
      }
      return fd;
    }
    ::close(fd);
  }
  errno = EBUSY;
  return -1;
}

}  // namespace

int open_locked_temp(const std::filesystem::path& tmp, mode_t mode) {
  // ".<name>.drav-tmp" waits for <name>, the file the user knows.
  std::string shown = tmp.filename().native();
  if (shown.size() > 10 && shown.starts_with('.') && shown.ends_with(".drav-tmp")) shown = shown.substr(1, shown.size() - 10);
  return open_locked_temp_with(*g_ops.load(), AT_FDCWD, tmp.c_str(), mode, tmp.parent_path() / shown);
}

void set_lock_wait_times_for_tests(const LockWaitTimes* times) {
  g_wait_times.store(times ? times : &kDefaultWaitTimes);
}

void set_lock_wait_notice(std::function<void(const std::filesystem::path& file)> notice) {
  std::lock_guard l(wait_notice().mu);
  wait_notice().fn = std::move(notice);
}

namespace {

// The name the user knows a file by: its last component, else the whole path.
std::string shown_name(const std::filesystem::path& file) {
  std::string name = split_target(file.native()).name;
  return from_utf8_lossy(name.empty() ? file.native() : name);
}

}  // namespace

std::string lock_wait_words(const std::filesystem::path& file) {
  return "Waiting for " + shown_name(file) + ": another Drav process is changing it.";
}

namespace {

// The errno a kind stands for, for failures that carry no errno of their own.
int errno_of(IoKind kind) {
  switch (kind) {
    case IoKind::NotFound: return ENOENT;
    case IoKind::PermissionDenied: return EACCES;
    case IoKind::StorageFull: return ENOSPC;
    case IoKind::QuotaExceeded: return EDQUOT;
    case IoKind::ReadOnlyFilesystem: return EROFS;
    case IoKind::IsADirectory: return EISDIR;
    case IoKind::FilesystemLoop: return ELOOP;
    case IoKind::NotADirectory: return ENOTDIR;
    case IoKind::TimedOut: return ETIMEDOUT;
    case IoKind::FileTooLarge: return EFBIG;
    case IoKind::TooManyOpenFiles: return EMFILE;
    default: return 0;
  }
}

}  // namespace

std::string write_failure_cause(const std::filesystem::path& file, const WriteFailure& f) {
  if (f.read_only_file) return "it is read-only";
  const bool lock = f.stage == WriteStage::Lock;
  const std::string lock_file = lock ? from_utf8_lossy(update_lock_path(file).filename().native()) : std::string();
  const int err = f.os_code != 0 ? f.os_code : errno_of(f.kind);
  switch (err) {
    case EACCES:
    case EPERM: {
      struct stat st {};
      return lock && ::lstat(update_lock_path(file).c_str(), &st) == 0 ? "no permission to open its lock file " + lock_file
                                                                       : "no permission to write its folder";
    }
    case ENOSPC:
    case EDQUOT: return "no space left";
    case EROFS: return "the disk is read-only";
    case EISDIR: return lock ? "its lock file " + lock_file + " is a folder" : "a folder is in its place";
    case ELOOP: return lock ? "its lock file " + lock_file + " is a link" : "a loop of links is in its place";
    case ENOTDIR: return "a file is in the place of its folder";
    case ENOENT: return "its folder is missing and could not be made";
    case EFBIG: return "it is too large for its disk";
    case EMFILE:
    case ENFILE: return "too many files are open";
    case ETIMEDOUT:
      if (lock) {
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(g_wait_times.load()->give_up_after).count();
        return "another Drav process kept it locked for " + std::to_string(secs) + (secs == 1 ? " second" : " seconds");
      }
      break;
    default: break;
  }
  std::string cause = f.os_code != 0              ? std::string(std::strerror(f.os_code))
                      : f.kind == IoKind::WriteZero ? std::string("the disk took no more bytes")
                                                    : std::string(io_kind_description(f.kind));
  if (!cause.empty() && cause[0] >= 'A' && cause[0] <= 'Z' && !(cause.size() > 1 && cause[1] == '/'))
    cause[0] = static_cast<char>(cause[0] - 'A' + 'a');
  return cause;
}

std::string write_refusal_words(const std::filesystem::path& file, const WriteFailure& f) {
  const std::string name = shown_name(file);
  if (f.read_only_file) return name + " is read-only";
  return name + ": " + write_failure_cause(file, f);
}

bool remove_idle_temp(const std::filesystem::path& tmp) {
  const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  bool removed = false;
  struct stat st {};
  if (lock_fd(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && still_named(fd, AT_FDCWD, tmp.c_str()))
    removed = ::unlink(tmp.c_str()) == 0;
  ::close(fd);
  return removed;
}

UpdateLock::UpdateLock(UpdateLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UpdateLock& UpdateLock::operator=(UpdateLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UpdateLock::~UpdateLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor lets the lock go
}

std::filesystem::path update_lock_path(const std::filesystem::path& target) {
  const std::filesystem::path at = write_destination(target).value_or(target);
  std::string name = split_target(at.native()).name;
  if (name.empty()) name = "out";
  return atomic_target_folder(at) / (name + ".lock");
}

LockResult lock_for_update(const std::filesystem::path& target) {
  const std::filesystem::path lock = update_lock_path(target);
  std::error_code ec;
  std::filesystem::create_directories(atomic_target_folder(lock), ec);  // a failure shows up at open
  // The file is never removed: a name unlinked under a waiter would let two holders in at once.
  // A lock file someone else made read-only still takes a lock on a read-only descriptor.
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  int err = errno;
  if (fd < 0 && err == EACCES) {
    fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // No lock file yet: the folder refused it, which is the cause to tell.
    if (fd < 0 && errno != ENOENT) err = errno;
  }
  if (fd < 0) {
    if (err == ENOENT && ec) err = ec.value();  // the folder could not be made
    return std::unexpected(failure(WriteStage::Lock, err));
  }
  if (wait_lock(fd, target) != 0) {
    err = errno;
    ::close(fd);
    return std::unexpected(failure(WriteStage::Lock, err));
  }
  return UpdateLock(fd);
}

std::uint64_t peek_atomic_write_counter() { return g_counter.load(); }

const AtomicFileOps& default_atomic_file_ops() { return kSystemOps; }
void set_atomic_file_ops_for_tests(const AtomicFileOps* ops) { g_ops.store(ops ? ops : &kSystemOps); }

namespace {

// How long a leftover temporary whose writer's process id is taken again by a live process
// must lie untouched before it counts as left behind: a live writer holds its temporary's lock
// except for the moments between its open and its lock and between its close and its rename.
constexpr auto kLeftoverAge = std::chrono::minutes(10);

// "<digits>.<digits>.tmp": the rest of a per-write temporary's name after ".<stem>.".
std::optional<pid_t> writer_of(std::string_view rest) {
  auto digits = [](std::string_view d) {
    return !d.empty() && d.size() <= 18 && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!rest.ends_with(".tmp")) return std::nullopt;
  rest.remove_suffix(4);
  const auto dot = rest.find('.');
  if (dot == std::string_view::npos || !digits(rest.substr(0, dot)) || !digits(rest.substr(dot + 1))) return std::nullopt;
  const long long pid = std::stoll(std::string(rest.substr(0, dot)));
  if (pid <= 0 || pid > 0x3FFFFFFF) return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool process_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Removes the per-write temporaries ".<stem>.<pid>.<n>.tmp" in the folder open at `dir` whose
// writers no longer run: nobody holds the lock a writer keeps on its temporary, and the
// writer's process is gone (or its id has long been another process's).
void sweep_leftovers(int dir, const std::string& stem) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return;
  }
  const std::string prefix = "." + stem + ".";
  const auto now = std::chrono::system_clock::now();
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (!name.starts_with(prefix)) continue;
    const auto pid = writer_of(name.substr(prefix.size()));
    if (!pid) continue;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
    if ((*pid == ::getpid() || process_runs(*pid)) && now - modified < kLeftoverAge) continue;
    const int held = ::openat(fd, e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (held < 0) continue;
    if (lock_fd(held, LOCK_EX | LOCK_NB) == 0 && still_named(held, fd, e->d_name)) ::unlinkat(fd, e->d_name, 0);
    ::close(held);
  }
  ::closedir(d);
}

// Writes `tmp`, flushes it and renames it over `target`, both named relative to `dir`; `file`
// is the target as the user knows it (for the lock-wait notice).
WriteResult write_then_rename(int dir, const std::string& target_name, const std::string& tmp_name,
                              std::string_view bytes, const AtomicWriteOptions& options,
                              const std::filesystem::path& file) {
  const char* target = target_name.c_str();
  const char* tmp = tmp_name.c_str();
  mode_t create_mode = options.mode.value_or(0666);
  std::optional<mode_t> set_mode = options.mode;
  std::optional<gid_t> group;
  // A file that is there keeps its bits and its group; one its owner may not write is not
  // replaced, though its folder would let a new file take its name.
  struct stat old {};
  if (!options.no_replace && ::fstatat(dir, target, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
    if ((old.st_mode & S_IWUSR) == 0) {
      WriteFailure refused = failure(WriteStage::TmpWrite, EACCES);
      refused.read_only_file = true;
      return std::unexpected(refused);
    }
    if (!options.fixed_mode) {
      create_mode = old.st_mode & 0777;
      set_mode = create_mode;
    }
    group = old.st_gid;
  }
  const AtomicFileOps& sys = *g_ops.load();
  // O_NOFOLLOW: a link planted under the predictable temporary name must not
  // redirect the write elsewhere. The reusable name is held under its lock from here to the
  // rename, so the unlinks below never hit another writer's file.
  int fd = options.reusable_temp
               ? open_locked_temp_with(sys, dir, tmp, create_mode, file)
               : open_in(sys, dir, tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, create_mode);
  if (fd < 0) {
    const int err = errno;
    return std::unexpected(failure(options.reusable_temp && err == ETIMEDOUT ? WriteStage::Lock : WriteStage::TmpWrite, err));
  }
  // Held while this writer lives: the sweep of leftovers never takes a live writer's file.
  if (!options.reusable_temp) (void)lock_fd(fd, LOCK_EX | LOCK_NB);

  // Removed before the close: once the lock is let go the name may be another writer's.
  auto fail_tmp = [&](int err) -> WriteResult {
    ::unlinkat(dir, tmp, 0);
    ::close(fd);
    return std::unexpected(failure(WriteStage::TmpWrite, err));
  };

  // The group first: changing it may clear bits. Where the process may not, the file gets
  // its default group.
  if (group) (void)!::fchown(fd, static_cast<uid_t>(-1), *group);
  // A temporary left by an earlier run keeps its old mode through O_CREAT, and the umask
  // trims the one asked; set the bits before the first byte lands.
  if (set_mode && ::fchmod(fd, *set_mode) != 0) return fail_tmp(errno);

  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = sys.write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_tmp(errno);
    }
    if (n == 0) {
      ::unlinkat(dir, tmp, 0);
      ::close(fd);
      return std::unexpected(WriteFailure{WriteStage::TmpWrite, IoKind::WriteZero, 0});
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  while (sys.fsync(fd) != 0) {
    if (errno != EINTR) return fail_tmp(errno);
  }
  if (options.reusable_temp) {
    // The lock lives on the descriptor: rename while holding it, close after.
    if (rename_in(sys, dir, tmp, target, options.no_replace) != 0) {
      const int err = errno;
      ::unlinkat(dir, tmp, 0);
      ::close(fd);
      return std::unexpected(failure(WriteStage::Rename, err));
    }
    ::close(fd);  // the data is flushed and in place; a late close error changes nothing
    return {};
  }
  if (::close(fd) != 0 && errno != EINTR) {
    int err = errno;
    ::unlinkat(dir, tmp, 0);
    return std::unexpected(failure(WriteStage::TmpWrite, err));
  }

  if (rename_in(sys, dir, tmp, target, options.no_replace) != 0) {
    int err = errno;
    ::unlinkat(dir, tmp, 0);
    return std::unexpected(failure(WriteStage::Rename, err));
  }
  return {};
}

// Every write takes a number, whichever temporary it uses.
std::string counted_temp_name(const std::filesystem::path& target, std::uint64_t counter) {
  return "." + atomic_temp_stem(target) + "." + std::to_string(::getpid()) + "." + std::to_string(counter) + ".tmp";
}

}  // namespace

WriteResult replace_file_atomically(const std::filesystem::path& requested, std::string_view bytes,
                                    const AtomicWriteOptions& options) {
  const auto destination = write_destination(requested);
  if (!destination) return std::unexpected(failure(WriteStage::TmpWrite, ELOOP));
  const std::filesystem::path& target = *destination;
  const std::filesystem::path folder = atomic_target_folder(target);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // a failure shows up at open

  const std::uint64_t counter = g_counter.fetch_add(1);
  const std::filesystem::path tmp =
      options.reusable_temp ? reusable_temp_path(target) : folder / counted_temp_name(target, counter);
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    sweep_leftovers(dir, atomic_temp_stem(target));
    ::close(dir);
  }
  auto written = write_then_rename(AT_FDCWD, target.native(), tmp.native(), bytes, options, requested);
  // A folder that could not be made is the cause, not the temporary missing in it.
  if (!written && written.error().os_code == ENOENT && ec) return std::unexpected(failure(WriteStage::TmpWrite, ec.value()));
  return written;
}

WriteResult replace_file_in_folder(int folder, const std::string& name, std::string_view bytes,
                                   const AtomicWriteOptions& options, std::string temp_name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return std::unexpected(failure(WriteStage::TmpWrite, EINVAL));
  const std::uint64_t counter = g_counter.fetch_add(1);
  std::string tmp = std::move(temp_name);
  if (tmp.empty())
    tmp = options.reusable_temp ? reusable_temp_path(name).filename().native() : counted_temp_name(name, counter);
  sweep_leftovers(folder, atomic_temp_stem(name));
  return write_then_rename(folder, name, tmp, bytes, options, name);
}

WriteResult replace_secret_file_atomically(const std::filesystem::path& target,
                                           std::string_view bytes) {
  AtomicWriteOptions options{kSecretFileMode};
  options.fixed_mode = true;
  return replace_file_atomically(target, bytes, options);
}

bool replace_file_or_log(const std::filesystem::path& target, std::string_view bytes) {
  auto written = replace_file_atomically(target, bytes);
  if (written) return true;
  const WriteFailure& f = written.error();
  std::string message = "could not write " + from_utf8_lossy(target.native()) + ": " +
                        std::string(write_stage_name(f.stage)) + " " + std::string(io_kind_name(f.kind));
  if (f.os_code != 0) message += " (os error " + std::to_string(f.os_code) + ")";
  log::warn("drav::files", message);
  return false;
}

}  // namespace drav::core
