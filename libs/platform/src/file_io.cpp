/*
 * Wraps the Linux file calls so that failures come back as Result or Status values built from
 * errno. The path-based opens share open_with, which adds close-on-exec and retries interrupted
 * calls, and the three stat variants share info_of. make_folders_no_follow walks a path one
 * descriptor at a time, so no symbolic link is followed on the way. The wrappers around a single
 * read, write or poll do not retry, so their callers handle EINTR and short counts themselves.
 */
#include "drav/platform/file_io.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace drav::platform {

namespace {

Result<UniqueFd> open_with(const std::filesystem::path& path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(Error::from_errno(errno, "open " + path.string()));
  return UniqueFd(fd);
}

Status sync_with(int (*sync)(int), int fd) {
  while (sync(fd) != 0) {
    if (errno != EINTR) return std::unexpected(Error::from_errno(errno, "fsync"));
  }
  return {};
}

// Pipes, sockets and devices match no branch and keep the default kind of a fresh FileInfo.
FileInfo info_of(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode)) info.kind = FileKind::Regular;
  else if (S_ISDIR(st.st_mode)) info.kind = FileKind::Directory;
  else if (S_ISLNK(st.st_mode)) info.kind = FileKind::Symlink;
  // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
  // 0100644 becomes 0644.
  info.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.owner = static_cast<std::uint32_t>(st.st_uid);
  info.modified_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  info.modified_nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return info;
}

}  // namespace

std::string link_refusal(const std::filesystem::path& link) { return link.string() + " is a symbolic link; it is not followed"; }

// Creates the missing folders of a path and returns a descriptor for the last one. Each part is
// made and opened relative to the descriptor of its parent, so swapping an earlier part for a link
// midway does not redirect the walk. For "/a/./b" the steps are "/a" and "/a/b".
Result<UniqueFd> make_folders_no_follow(const std::filesystem::path& path, mode_t mode) {
  if (path.empty()) return fail("no folder named", IoKind::InvalidInput);
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  UniqueFd at(::open(path.is_absolute() ? "/" : ".", flags));
  if (!at) return std::unexpected(Error::from_errno(errno, "open " + std::string(path.is_absolute() ? "/" : ".")));
  std::filesystem::path shown;  // the path up to the part in hand, as given
  for (const auto& part : path.relative_path()) {
    const std::string name = part.native();
    if (name.empty() || name == ".") continue;
    shown = shown.empty() ? path.root_path() / part : shown / part;
    // An existing name is accepted here whatever it is; the open below decides whether it is a
    // folder. The mode applies to folders made by this call and is subject to the umask.
    if (name != ".." && ::mkdirat(at.get(), name.c_str(), mode) != 0 && errno != EEXIST)
      return std::unexpected(Error::from_errno(errno, "cannot create " + shown.string()));
    int next;
    do next = ::openat(at.get(), name.c_str(), flags);
    while (next < 0 && errno == EINTR);
    if (next < 0) {
      // Saved first, because fstatat may overwrite errno and the messages below report the failed
      // open.
      const int err = errno;
      struct stat st {};
      // Opening a link with O_DIRECTORY and O_NOFOLLOW can fail with ENOTDIR just as a plain file
      // does, so a second look at the name itself is needed to give the right message.
      if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return std::unexpected(Error{link_refusal(shown), IoKind::FilesystemLoop, ELOOP});
      if (err == ENOTDIR) return std::unexpected(Error{shown.string() + " is not a folder", IoKind::NotADirectory, err});
      return std::unexpected(Error::from_errno(err, "open " + shown.string()));
    }
    at.reset(next);
  }
  return at;
}

Result<UniqueFd> open_for_read(const std::filesystem::path& path) { return open_with(path, O_RDONLY, 0); }

// Without O_CREAT and O_TRUNC a missing file is an error and existing content is kept. O_NOFOLLOW
// covers just the last part of the path; links in its parent folders are still followed.
Result<UniqueFd> open_existing_no_follow(const std::filesystem::path& path) {
  return open_with(path, O_WRONLY | O_NOFOLLOW, 0);
}

Result<UniqueFd> open_for_write_no_follow(const std::filesystem::path& path, mode_t mode) {
  return open_with(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode);
}

// O_APPEND makes the kernel move to the end before each write, so several writers do not overwrite
// each other's data on a local file system.
Result<UniqueFd> open_for_append(const std::filesystem::path& path, mode_t mode) {
  return open_with(path, O_WRONLY | O_APPEND | O_CREAT, mode);
}

Result<UniqueFd> open_for_write(const std::filesystem::path& path, mode_t mode) {
  return open_with(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

Result<UniqueFd> create_new_file(const std::filesystem::path& path, mode_t mode) {
  // O_EXCL refuses a link in the name's place too, so a planted link cannot redirect us.
  return open_with(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

// Does not sync, and leaves the new file in place when writing or closing fails, so a retry under
// the same name gets EEXIST until the caller removes it.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  auto fd = create_new_file(path, mode);
  if (!fd) return std::unexpected(fd.error());
  if (auto written = write_all(fd->get(), bytes); !written) return written;
  return close_file(std::move(*fd));
}

Status sync_file(int fd) { return sync_with(::fsync, fd); }

// Leaves out metadata that is not needed to read the data back, such as the modification time.
Status sync_file_data(int fd) { return sync_with(::fdatasync, fd); }

// A new or renamed entry lives in its folder, so syncing the file alone does not make the name
// durable.
Status sync_folder(const std::filesystem::path& folder) {
  auto fd = open_with(folder, O_RDONLY | O_DIRECTORY, 0);
  if (!fd) return std::unexpected(fd.error());
  return sync_file(fd->get());
}

// Takes ownership, and release() keeps the destructor from closing the number a second time, when
// another thread might already have been given it.
Status close_file(UniqueFd fd) {
  // Linux frees the descriptor even when close fails, so it is never retried.
  if (::close(fd.release()) != 0 && errno != EINTR) return std::unexpected(Error::from_errno(errno, "close"));
  return {};
}

// Zero means the end of the file, and a count below len is not an error.
Result<std::size_t> read_some(int fd, char* buf, std::size_t len) {
  const ssize_t n = ::read(fd, buf, len);
  if (n < 0) return std::unexpected(Error::from_errno(errno, "read"));
  return static_cast<std::size_t>(n);
}

// Leaves the descriptor's own file position alone, unlike read_some.
Result<std::size_t> read_at(int fd, char* buf, std::size_t len, std::uint64_t offset) {
  const ssize_t n = ::pread(fd, buf, len, static_cast<off_t>(offset));
  if (n < 0) return std::unexpected(Error::from_errno(errno, "pread"));
  return static_cast<std::size_t>(n);
}

// The line keeps its line feed, so a blank line comes back as "\n" and only the end of input gives
// an empty string.
Result<std::string> read_stdin_line() {
  char* raw = nullptr;
  std::size_t cap = 0;
  // getline returns -1 for both the end of input and a failure. Clearing errno beforehand lets the
  // two be told apart.
  errno = 0;
  const ssize_t n = ::getline(&raw, &cap, stdin);
  const int err = errno;
  std::string line;
  if (n >= 0) line.assign(raw, static_cast<std::size_t>(n));
  std::free(raw);
  if (n >= 0) return line;
  // At the end: an empty line.
  if (std::feof(stdin) && err == 0) return line;
  return std::unexpected(Error::from_errno(err != 0 ? err : EIO, "read standard input"));
}

Result<std::size_t> write_some(int fd, const char* data, std::size_t len) {
  const ssize_t n = ::write(fd, data, len);
  if (n < 0) return std::unexpected(Error::from_errno(errno, "write"));
  return static_cast<std::size_t>(n);
}

Result<bool> wait_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  if (r < 0) return std::unexpected(Error::from_errno(errno, "poll"));
  // Also true on a hang-up or an error on the descriptor: it means a read will not block, not that
  // there is data.
  return r > 0;
}

Result<std::uint64_t> copy_file_contents(int from, int to) {
  std::uint64_t copied = 0;
  for (;;) {
    // Null offsets make the call use and advance both file positions, which is what lets the
    // fallback below carry on mid-file. A file of 2.5 GiB takes at least three calls, and a last
    // one returning 0 ends the loop.
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, std::size_t(1) << 30, 0);
    if (n == 0) return copied;
    if (n > 0) {
      copied += static_cast<std::uint64_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    return std::unexpected(Error::from_errno(errno, "copy"));
  }
  // File systems without the kernel copy: plain reads and writes from where it stopped.
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(from, buf, sizeof buf);
    if (n == 0) return copied;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::from_errno(errno, "read"));
    }
    // A write may take only part of the buffer: with 65536 bytes read and 40000 written, the next
    // round sends the remaining 25536.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buf + done, std::size_t(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(Error::from_errno(errno, "write"));
      }
      // A zero count would otherwise repeat this loop for ever.
      if (w == 0) return std::unexpected(Error::from_errno(EIO, "write"));
      done += w;
      copied += static_cast<std::uint64_t>(w);
    }
  }
}

// A size beyond the present end extends the file with zero bytes.
Status truncate_file(int fd, std::uint64_t size) {
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return std::unexpected(Error::from_errno(errno, "ftruncate"));
  return {};
}

// The mode is applied exactly as given; unlike the mode of a newly created file it is not reduced
// by the umask.
Status set_file_mode(int fd, mode_t mode) {
  if (::fchmod(fd, mode) != 0) return std::unexpected(Error::from_errno(errno, "fchmod"));
  return {};
}

Status remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(Error::from_errno(errno, "unlink " + path.string()));
  return {};
}

// Replaces an existing target in one step, and fails with EXDEV across file systems.
Status rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return std::unexpected(Error::from_errno(errno, "rename " + from.string()));
  return {};
}

// Every part of the path has to exist. The buffer comes from realpath's own malloc, hence the
// free.
Result<std::filesystem::path> real_path(const std::filesystem::path& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::unexpected(Error::from_errno(errno, "realpath " + path.string()));
  std::filesystem::path out(real);
  std::free(real);
  return out;
}

Result<FileInfo> file_info(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(Error::from_errno(errno, "stat " + path.string()));
  return info_of(st);
}

// Describes the link itself, so a Symlink kind can come from here but not from file_info, which
// follows it.
Result<FileInfo> link_info(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(Error::from_errno(errno, "lstat " + path.string()));
  return info_of(st);
}

Result<FileInfo> open_file_info(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(Error::from_errno(errno, "fstat"));
  return info_of(st);
}

// The kernel checks for the target and renames in one step, so an existing target gives EEXIST
// with no gap in which one could appear.
Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return std::unexpected(Error::from_errno(errno, "rename " + from.string()));
  }
  return {};
}

// Device and inode together identify a file. A false result also covers a failed stat, such as a
// path that no longer exists.
bool is_same_file(int fd, const std::filesystem::path& path) {
  struct stat a {}, b {};
  if (::fstat(fd, &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Returns at once with EWOULDBLOCK when the lock is held elsewhere. The lock belongs to the open
// file, so duplicated descriptors share it and it ends when the last of them is closed.
Status try_lock_exclusive(int fd) {
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r != 0) return std::unexpected(Error::from_errno(errno, "flock"));
  return {};
}

}  // namespace drav::platform
