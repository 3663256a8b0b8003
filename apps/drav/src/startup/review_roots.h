#pragma once
// Folders that a pull-request review exported: the parts of Drav that read a project's own
// files (instructions, check commands, library, environment listing) skip anything inside one,
// so nothing the pull request adds can steer the review.
#include <filesystem>

namespace drav::app {

void register_review_root(const std::filesystem::path& folder);
// True when `path` lies inside a registered folder, comparing whole path components.
bool is_review_root(const std::filesystem::path& path);

}  // namespace drav::app
