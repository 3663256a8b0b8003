#pragma once
// Files at the descriptor level, for the writers the shared atomic replace does not fit:
// journals that append under a lock and flush every line, and files that must be new.
// Every descriptor is close-on-exec, so a child started later holds neither the file nor
// its lock. Bytes go in through write_all (command.h).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "drav/core/result.h"
#include "drav/platform/command.h"

namespace drav::platform {

// "<link> is a symbolic link; it is not followed": why a path through a link was refused.
std::string link_refusal(const std::filesystem::path& link);

// Opens the folder `path` names, making each missing part with `mode` (less the umask), part
// by part from where the path starts (the current folder, or / for an absolute path) through
// no link: a part that is a link (link_refusal) or not a folder is refused with an error that
// names it, the path up to that part, before anything below it is made. A ".." part goes up
// from the folder reached so far.
Result<UniqueFd> make_folders_no_follow(const std::filesystem::path& path, mode_t mode = 0777);

// Opens an existing file for reading.
Result<UniqueFd> open_for_read(const std::filesystem::path& path);

// Opens an existing file for writing, neither emptying it nor following a link at its name.
Result<UniqueFd> open_existing_no_follow(const std::filesystem::path& path);

// Opens for writing, creating the file or emptying it; a link at the name is refused.
Result<UniqueFd> open_for_write_no_follow(const std::filesystem::path& path, mode_t mode);

// Opens for appending, creating the file with `mode` (less the umask) when it is missing.
Result<UniqueFd> open_for_append(const std::filesystem::path& path, mode_t mode);

// Opens for writing, creating the file or emptying it.
Result<UniqueFd> open_for_write(const std::filesystem::path& path, mode_t mode);

// Creates a file that was not there: AlreadyExists when anything, a dangling link
// included, has the name. `mode` holds from the first byte.
Result<UniqueFd> create_new_file(const std::filesystem::path& path, mode_t mode);

// create_new_file, every byte, close. A failed write leaves the partial file.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// fsync and fdatasync: the content (and for sync_file the metadata) is on the disk.
Status sync_file(int fd);
Status sync_file_data(int fd);

// Flushes a folder's entries, so a rename inside it survives a crash.
Status sync_folder(const std::filesystem::path& folder);

// Closes the descriptor and reports what close said (a late write error of NFS, say).
Status close_file(UniqueFd fd);

// One read(2) into buf: the bytes read, 0 at the end. An interrupted read is an error
// (os_code EINTR) for the caller to retry or not.
Result<std::size_t> read_some(int fd, char* buf, std::size_t len);

// One pread(2): as read_some, from `offset` and without moving the file's offset.
Result<std::size_t> read_at(int fd, char* buf, std::size_t len, std::uint64_t offset);

// One line of this process's standard input with its line feed, "" at the end of the input;
// an error when the read failed.
Result<std::string> read_stdin_line();

// One write(2), likewise: the bytes taken, maybe fewer than given.
Result<std::size_t> write_some(int fd, const char* data, std::size_t len);

// Waits up to timeout_ms for the descriptor to be readable (or hung up): false when the time
// ran out. An interrupted wait is an error (os_code EINTR).
Result<bool> wait_readable(int fd, int timeout_ms);

// Copies from the current offset of `from` to its end into `to`, in the kernel where the file
// systems allow it; the bytes copied, or the error that stopped the copy.
Result<std::uint64_t> copy_file_contents(int from, int to);

Status truncate_file(int fd, std::uint64_t size);
Status set_file_mode(int fd, mode_t mode);

// unlink(2): removes a name that is not a folder.
Status remove_file(const std::filesystem::path& path);

// rename(2): replaces a target that is there.
Status rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The path with every link and "." or ".." resolved; the file must exist.
Result<std::filesystem::path> real_path(const std::filesystem::path& path);

enum class FileKind : std::uint8_t { Regular, Directory, Symlink, Other };

struct FileInfo {
  FileKind kind = FileKind::Other;
  std::uint32_t permissions = 0;  // the mode's low twelve bits
  std::uint64_t size = 0;
  std::uint32_t owner = 0;  // user id
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;  // within the second

  bool others_may_write() const { return (permissions & 02) != 0; }
};

// stat(2), following links; link_info is lstat(2), describing a link itself.
Result<FileInfo> file_info(const std::filesystem::path& path);
Result<FileInfo> link_info(const std::filesystem::path& path);
Result<FileInfo> open_file_info(int fd);

// Renames, but never over an existing target: AlreadyExists then, and both stay as they were.
Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether the descriptor's file is still the one the path names: a rename over the path
// since the open gives false, as does a removed path.
bool is_same_file(int fd, const std::filesystem::path& path);

// Takes an exclusive flock on the open file without waiting: WouldBlock while another
// open of the file holds it. flock, not fcntl locks: those do not keep two opens by one
// process apart, and any close of the file drops them. The lock lasts until every
// descriptor of this open is closed, so the UniqueFd that owns it is the lock's owner too.
Status try_lock_exclusive(int fd);

}  // namespace drav::platform
