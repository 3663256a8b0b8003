#pragma once
// Stamps of the three git files whose change invalidates a repository's safe-git scan.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace drav::relay {

struct Stamp {
  std::int64_t mtime_ns = 0;  // last modification, ns since 1970
  std::uint64_t size = 0;
  bool operator==(const Stamp&) const = default;
};

struct FileStamp {
  std::filesystem::path path;
  std::optional<Stamp> stamp;  // none when the metadata could not be read
  bool operator==(const FileStamp&) const = default;
};

// In order: the common git folder's config, then the git folder's config.worktree and index.
std::array<FileStamp, 3> git_file_stamps(const std::filesystem::path& common_config,
                                         const std::filesystem::path& config_worktree,
                                         const std::filesystem::path& index);

}  // namespace drav::relay
