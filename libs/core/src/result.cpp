/*
 * Maps operating system error numbers to IoKind, and IoKind to text. from_errno joins both sides:
 * it builds an Error from the system's own message, the kind and the raw number. The two tables
 * are indexed by the kind's integer value, so they depend on the order of the enumerators, and a
 * value outside them gets the texts for an uncategorized error.
 */
#include "drav/core/result.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace drav {

namespace {
// Entry i belongs to the enumerator with value i, so this table, kDescriptions and IoKind must
// keep the same order. The array size guards only one side: too many entries fail to compile,
// while too few leave empty strings at the end.
constexpr std::array<std::string_view, kIoKindCount> kNames = {
    "NotFound", "PermissionDenied", "ConnectionRefused", "ConnectionReset", "HostUnreachable",
    "NetworkUnreachable", "ConnectionAborted", "NotConnected", "AddrInUse", "AddrNotAvailable",
    "NetworkDown", "BrokenPipe", "AlreadyExists", "WouldBlock", "NotADirectory", "IsADirectory",
    "DirectoryNotEmpty", "ReadOnlyFilesystem", "FilesystemLoop", "StaleNetworkFileHandle",
    "InvalidInput", "InvalidData", "TimedOut", "WriteZero", "StorageFull", "NotSeekable",
    "QuotaExceeded", "FileTooLarge", "ResourceBusy", "ExecutableFileBusy", "Deadlock",
    "CrossesDevices", "TooManyLinks", "InvalidFilename", "ArgumentListTooLong", "Interrupted",
    "Unsupported", "UnexpectedEof", "OutOfMemory", "InProgress", "TooManyOpenFiles",
    "InputOutputError", "Other", "Uncategorized",
};
// The kinds' standard short descriptions, as user-facing texts quote them.
constexpr std::array<std::string_view, kIoKindCount> kDescriptions = {
    "entity not found", "permission denied", "connection refused", "connection reset",
    "host unreachable", "network unreachable", "connection aborted", "not connected",
    "address in use", "address not available", "network down", "broken pipe",
    "entity already exists", "operation would block", "not a directory", "is a directory",
    "directory not empty", "read-only filesystem or storage medium",
    "filesystem loop or indirection limit (e.g. symlink loop)", "stale network file handle",
    "invalid input parameter", "invalid data", "timed out", "write zero", "no storage space",
    "seek on unseekable file", "quota exceeded", "file too large", "resource busy",
    "executable file busy", "deadlock", "cross-device link or rename", "too many links",
    "invalid filename", "argument list too long", "operation interrupted", "unsupported",
    "unexpected end of file", "out of memory", "in progress", "too many open files",
    "I/O error", "other error", "uncategorized error",
};
}  // namespace

std::string_view io_kind_description(IoKind kind) {
  auto i = static_cast<std::size_t>(kind);
  // An IoKind can hold a value that no enumerator has, so the index is checked before the table is
  // read.
  return i < kDescriptions.size() ? kDescriptions[i] : "uncategorized error";
}

std::string_view io_kind_name(IoKind kind) {
  auto i = static_cast<std::size_t>(kind);
  return i < kNames.size() ? kNames[i] : "Uncategorized";
}

// Several numbers can share a kind, so the mapping cannot be reversed. No case leads to
// InvalidData, WriteZero, UnexpectedEof or Other; those kinds have to be set by code that detects
// them itself.
IoKind io_kind_from_errno(int err) {
  switch (err) {
    case ENOENT: return IoKind::NotFound;
    case EPERM: case EACCES: return IoKind::PermissionDenied;
    case ECONNREFUSED: return IoKind::ConnectionRefused;
    case ECONNRESET: return IoKind::ConnectionReset;
    case EHOSTUNREACH: return IoKind::HostUnreachable;
    case ENETUNREACH: return IoKind::NetworkUnreachable;
    case ECONNABORTED: return IoKind::ConnectionAborted;
    case ENOTCONN: return IoKind::NotConnected;
    case EADDRINUSE: return IoKind::AddrInUse;
    case EADDRNOTAVAIL: return IoKind::AddrNotAvailable;
    case ENETDOWN: return IoKind::NetworkDown;
    case EPIPE: return IoKind::BrokenPipe;
    case EEXIST: return IoKind::AlreadyExists;
    // On Linux EWOULDBLOCK has the same value, so this label covers it and a second label would
    // not compile.
    case EAGAIN: return IoKind::WouldBlock;
    case ENOTDIR: return IoKind::NotADirectory;
    case EISDIR: return IoKind::IsADirectory;
    case ENOTEMPTY: return IoKind::DirectoryNotEmpty;
    case EROFS: return IoKind::ReadOnlyFilesystem;
    case ELOOP: return IoKind::FilesystemLoop;
    case ESTALE: return IoKind::StaleNetworkFileHandle;
    case EINVAL: return IoKind::InvalidInput;
    case ETIMEDOUT: return IoKind::TimedOut;
    case ENOSPC: return IoKind::StorageFull;
    case ESPIPE: return IoKind::NotSeekable;
    case EDQUOT: return IoKind::QuotaExceeded;
    case EFBIG: return IoKind::FileTooLarge;
    case EBUSY: return IoKind::ResourceBusy;
    case ETXTBSY: return IoKind::ExecutableFileBusy;
    case EDEADLK: return IoKind::Deadlock;
    case EXDEV: return IoKind::CrossesDevices;
    case EMLINK: return IoKind::TooManyLinks;
    case ENAMETOOLONG: return IoKind::InvalidFilename;
    case E2BIG: return IoKind::ArgumentListTooLong;
    case EINTR: return IoKind::Interrupted;
    case ENOSYS: case EOPNOTSUPP: return IoKind::Unsupported;
    case ENOMEM: return IoKind::OutOfMemory;
    case EINPROGRESS: return IoKind::InProgress;
    case EMFILE: case ENFILE: return IoKind::TooManyOpenFiles;
    case EIO: return IoKind::InputOutputError;
    default: return IoKind::Uncategorized;
  }
}

// With ENOENT and the context "open a.txt" the message is "open a.txt: " followed by the system's
// text for ENOENT; an empty context leaves out the colon too.
Error Error::from_errno(int err, std::string_view context) {
  std::string msg(context);
  if (!msg.empty()) msg += ": ";
  // strerror may return a buffer that a later call overwrites, so its text is copied at once.
  msg += std::strerror(err);
  // The raw number is kept beside the kind because the kind loses detail: EMFILE and ENFILE both
  // become TooManyOpenFiles.
  return Error{std::move(msg), io_kind_from_errno(err), err};
}

}  // namespace drav
