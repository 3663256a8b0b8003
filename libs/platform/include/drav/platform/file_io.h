#pragma once
// Files at the descriptor level, for the writers the shared atomic replace does not fit:
// journals that append under a lock and flush every line, and files that must be new.
// Every descriptor is close-on-exec, so a child started later holds neither the file nor
// its lock. Bytes go in through write_all (command.h).
#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "drav/core/result.h"
#include "drav/platform/command.h"

namespace drav::platform {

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
