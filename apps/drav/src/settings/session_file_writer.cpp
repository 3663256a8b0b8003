#include "settings/session_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace drav::settings {
namespace fs = std::filesystem;
namespace {

std::string errno_text(int err) { return std::strerror(err); }

Status failure(std::string message, int err) {
  return std::unexpected(Error{std::move(message), io_kind_from_errno(err), err});
}

// A unique name per process and call, so two writers never share one temporary file.
fs::path temp_path_for(const fs::path& target) {
  static std::atomic<unsigned long long> counter{0};
  const std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                           std::to_string(counter.fetch_add(1)) + ".tmp";
  return target.parent_path() / name;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Status write_file_atomically(const fs::path& target, std::string_view bytes, mode_t mode) {
  if (target.empty() || target.relative_path().empty() || !target.has_filename()) {
    return fail("invalid path", IoKind::InvalidInput);
  }
  const fs::path parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
      return std::unexpected(Error{"can't create " + parent.string() + ": " + ec.message(),
                                   io_kind_from_errno(ec.value()), ec.value()});
    }
  }
  const fs::path temp = temp_path_for(target);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    const int err = errno;
    return failure("can't write " + temp.string() + ": " + errno_text(err), err);
  }
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return failure("can't write " + temp.string() + ": " + errno_text(err), err);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return failure("can't write " + temp.string() + ": " + errno_text(err), err);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return failure("can't save " + target.string() + ": " + errno_text(err), err);
  }
  return {};
}

}  // namespace drav::settings
