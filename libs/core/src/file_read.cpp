/*
 * Reads regular files, whole or piece by piece, and reports failures as error values. Both ways
 * open through open_regular, hand the descriptor to Fd for closing, and loop on read_some until it
 * returns 0. The UTF-8 reader is a whole-file read with a check on the result.
 */
#include "drav/core/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "drav/core/utf8.h"

namespace drav::core {

namespace {

constexpr std::size_t kChunkBytes = 1 << 16;

// Sole owner of a descriptor. Copying is deleted because a second owner would close the same
// number again, by then perhaps reused for another file.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { ::close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// O_NONBLOCK: opening a FIFO would otherwise wait for a writer, and some devices wait
// for a carrier. The descriptor is only used once fstat says the file is regular.
Result<int> open_regular(const std::filesystem::path& path, FileFacts& facts) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(Error::from_errno(errno, "open " + path.string()));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close may overwrite errno, so it is saved first.
    const int err = errno;
    ::close(fd);
    return std::unexpected(Error::from_errno(err, "stat " + path.string()));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return std::unexpected(Error::from_errno(EISDIR, "read " + path.string()));
    return fail(path.string() + " is not a regular file", IoKind::InvalidInput);
  }
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.mtime_sec = st.st_mtim.tv_sec;
  facts.mtime_nsec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
  return fd;
}

// One read, retried on EINTR; the byte count or -errno.
ssize_t read_some(int fd, char* buf, std::size_t len) {
  for (;;) {
    const ssize_t n = ::read(fd, buf, len);
    if (n >= 0 || errno != EINTR) return n < 0 ? -errno : n;
  }
}

}  // namespace

namespace {

Result<std::string> read_up_to(const std::filesystem::path& path, std::uint64_t max_bytes) {
  FileFacts facts;
  auto opened = open_regular(path, facts);
  if (!opened) return std::unexpected(opened.error());
  Fd fd(*opened);
  auto too_large = [](std::uint64_t size) {
    return Error{std::to_string(size) + " bytes", IoKind::FileTooLarge, 0};
  };
  // Refuses an oversized file before any memory is set aside for it.
  if (facts.size > max_bytes) return std::unexpected(too_large(facts.size));
  std::string data;
  // The size is only a hint: /proc files say 0 and a file may grow while it is read.
  std::size_t used = 0;
  // The extra byte leaves room for the read that finds the end: a 10-byte file gets 11 bytes,
  // reads 10, then asks for 1 more and gets 0, without growing.
  data.resize(static_cast<std::size_t>(facts.size) + 1);
  for (;;) {
    if (used == data.size()) data.resize(data.size() + kChunkBytes);
    const ssize_t n = read_some(fd.get(), data.data() + used, data.size() - used);
    if (n < 0) return std::unexpected(Error::from_errno(static_cast<int>(-n), "read " + path.string()));
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    // Catches files that turn out longer than fstat said. The size reported here is what was read
    // so far, not the file's full length.
    if (used > max_bytes) return std::unexpected(too_large(used));
  }
  data.resize(used);
  return data;
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  // No count can exceed UINT64_MAX, so this limit never refuses a file.
  return read_up_to(path, UINT64_MAX);
}

Result<std::string> read_whole_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  return read_up_to(path, max_bytes);
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto text = read_whole_file(path);
  // A failed read skips the check and is returned with its own error.
  if (text && !is_valid_utf8(*text)) {
    return fail("read " + path.string() + ": stream did not contain valid UTF-8", IoKind::InvalidData);
  }
  return text;
}

Result<FileFacts> read_file_chunks(const std::filesystem::path& path,
                                   const std::function<void(std::span<const char>)>& chunk) {
  FileFacts facts;
  auto opened = open_regular(path, facts);
  if (!opened) return std::unexpected(opened.error());
  Fd fd(*opened);
  std::string buf(kChunkBytes, '\0');
  for (;;) {
    const ssize_t n = read_some(fd.get(), buf.data(), buf.size());
    if (n < 0) return std::unexpected(Error::from_errno(static_cast<int>(-n), "read " + path.string()));
    if (n == 0) break;
    // The span points into a buffer that the next read overwrites, so the callback must copy what
    // it keeps. Pieces hold 1 to 65536 bytes; an empty file brings no call.
    chunk(std::span<const char>(buf.data(), static_cast<std::size_t>(n)));
  }
  // Size and time date from the open, so they do not show changes made during the reading.
  return facts;
}

}  // namespace drav::core
