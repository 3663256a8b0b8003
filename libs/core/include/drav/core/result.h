#pragma once
// Failures are values: every fallible call returns Result<T>.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace drav {

// I/O error kinds, reported by these exact names in logs and notices.
enum class IoKind : std::uint8_t {
  NotFound, PermissionDenied, ConnectionRefused, ConnectionReset, HostUnreachable,
  NetworkUnreachable, ConnectionAborted, NotConnected, AddrInUse, AddrNotAvailable,
  NetworkDown, BrokenPipe, AlreadyExists, WouldBlock, NotADirectory, IsADirectory,
  DirectoryNotEmpty, ReadOnlyFilesystem, FilesystemLoop, StaleNetworkFileHandle,
  InvalidInput, InvalidData, TimedOut, WriteZero, StorageFull, NotSeekable,
  QuotaExceeded, FileTooLarge, ResourceBusy, ExecutableFileBusy, Deadlock,
  CrossesDevices, TooManyLinks, InvalidFilename, ArgumentListTooLong, Interrupted,
  Unsupported, UnexpectedEof, OutOfMemory, InProgress, TooManyOpenFiles,
  InputOutputError, Other, Uncategorized,
};

inline constexpr std::size_t kIoKindCount = 44;

std::string_view io_kind_name(IoKind kind);
// "permission denied", "entity not found": the kind's standard short description.
std::string_view io_kind_description(IoKind kind);
IoKind io_kind_from_errno(int err);

struct Error {
  std::string message;
  IoKind kind = IoKind::Other;
  int os_code = 0;  // errno when the failure came from the system, else 0

  static Error from_errno(int err, std::string_view context);
};

// A class rather than an alias so [[nodiscard]] holds for every function
// returning one: a dropped failure is a compile error under -Werror.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  using Base::operator=;
  constexpr Result() = default;
  constexpr Result(const Base& other) : Base(other) {}
  constexpr Result(Base&& other) : Base(std::move(other)) {}
  // A bare text is not a failure: std::unexpected("...") would build an Error from it silently
  // and drop its kind; fail() says what it is.
  template <class G>
    requires(!std::is_same_v<std::remove_cvref_t<G>, Error>)
  Result(const std::unexpected<G>&) = delete;
  template <class G>
    requires(!std::is_same_v<std::remove_cvref_t<G>, Error>)
  Result(std::unexpected<G>&&) = delete;
  template <class G>
    requires(!std::is_same_v<std::remove_cvref_t<G>, Error>)
  Result& operator=(const std::unexpected<G>&) = delete;
  template <class G>
    requires(!std::is_same_v<std::remove_cvref_t<G>, Error>)
  Result& operator=(std::unexpected<G>&&) = delete;
};

using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message, IoKind kind = IoKind::Other) {
  return std::unexpected(Error{std::move(message), kind, 0});
}

}  // namespace drav
