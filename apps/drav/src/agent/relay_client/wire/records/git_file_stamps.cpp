#include "agent/relay_client/wire/records/git_file_stamps.h"

#include "drav/platform/git_scan.h"

namespace drav::relay {

std::array<FileStamp, 3> git_file_stamps(const std::filesystem::path& common_config,
                                         const std::filesystem::path& config_worktree,
                                         const std::filesystem::path& index) {
  // The safe-git scan stamps the same three files; one stat routine serves both.
  auto seen = platform::stamp_files({common_config, config_worktree, index});
  std::array<FileStamp, 3> out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i].path = seen[i].path;
    if (seen[i].present) out[i].stamp = Stamp{seen[i].modified_ns, seen[i].size};
  }
  return out;
}

}  // namespace drav::relay
