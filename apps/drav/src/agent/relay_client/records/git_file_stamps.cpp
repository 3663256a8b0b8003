/*
 * Stamps three git files with their modification time in nanoseconds and their size, in the order
 * of the parameters.
 */
#include "agent/relay_client/records/git_file_stamps.h"

#include <sys/stat.h>

namespace drav::relay {

namespace {
FileStamp stamp_of(const std::filesystem::path& p) {
  FileStamp s{p, std::nullopt};
  struct stat st {};
  // When stat fails, as for a missing file, the stamp stays empty and no error is raised. A time
  // of 2 s and 5 ns becomes 2000000005.
  if (::stat(p.c_str(), &st) == 0) {
    s.stamp = Stamp{static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                    static_cast<std::uint64_t>(st.st_size)};
  }
  return s;
}
}  // namespace

std::array<FileStamp, 3> git_file_stamps(const std::filesystem::path& common_config,
                                         const std::filesystem::path& config_worktree,
                                         const std::filesystem::path& index) {
  return {stamp_of(common_config), stamp_of(config_worktree), stamp_of(index)};
}

}  // namespace drav::relay
