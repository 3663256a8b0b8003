// What git prints, as Drav reads it: `ls-files -s -z` records, counts, origin URLs and branch
// names. The first byte picks the reader; any bytes read without a crash, gitlink paths are
// valid UTF-8, a count prints back to itself, and a name taken as a branch never starts with "-".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/services/handoff_git.h"
#include "drav/core/utf8.h"
#include "drav/platform/git_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      for (const auto& path : drav::platform::parse_ls_files_gitlinks(text))
        if (!drav::core::is_valid_utf8(path)) std::abort();
      break;
    case 1: {
      auto n = drav::app::parse_git_count(text);
      if (n && drav::app::parse_git_count(std::to_string(*n)) != n) std::abort();
      break;
    }
    case 2: {
      auto repo = drav::app::github_repo_from_remote(text);
      if (repo && repo->empty()) std::abort();
      break;
    }
    default:
      if (drav::app::is_safe_branch_name(text) && (text.empty() || text.front() == '-')) std::abort();
      break;
  }
  return 0;
}
