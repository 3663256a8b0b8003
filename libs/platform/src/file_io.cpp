#include "drav/platform/file_io.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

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

Status write_new_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  auto fd = create_new_file(path, mode);
  if (!fd) return std::unexpected(fd.error());
  if (auto written = write_all(fd->get(), bytes); !written) return written;
  return close_file(std::move(*fd));
}

Status sync_file(int fd) { return sync_with(::fsync, fd); }

Status sync_file_data(int fd) { return sync_with(::fdatasync, fd); }

Status sync_folder(const std::filesystem::path& folder) {
  auto fd = open_with(folder, O_RDONLY | O_DIRECTORY, 0);
  if (!fd) return std::unexpected(fd.error());
  return sync_file(fd->get());
}

Status close_file(UniqueFd fd) {
  // Linux frees the descriptor even when close fails, so it is never retried.
  if (::close(fd.release()) != 0 && errno != EINTR) return std::unexpected(Error::from_errno(errno, "close"));
  return {};
}

Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return std::unexpected(Error::from_errno(errno, "rename " + from.string()));
  }
  return {};
}

bool is_same_file(int fd, const std::filesystem::path& path) {
  struct stat a {}, b {};
  if (::fstat(fd, &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Status try_lock_exclusive(int fd) {
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r != 0) return std::unexpected(Error::from_errno(errno, "flock"));
  return {};
}

}  // namespace drav::platform
