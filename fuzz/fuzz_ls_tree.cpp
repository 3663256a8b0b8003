// Any tree listing gives entries whose places never leave the destination folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "fuzz_check.h"
#include "pr_review/diff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::pr_review;
  const std::filesystem::path dest = "/dest/tree";
  for (const TreeEntry& e : parse_ls_tree_output(std::string_view(reinterpret_cast<const char*>(data), size))) {
    fuzz::check(!e.mode.empty() && !e.object_id.empty());
    auto place = check_tree_path(dest, e.path);
    if (!place) continue;
    const std::filesystem::path normal = place->lexically_normal();
    const auto rel = normal.lexically_relative(dest);
    fuzz::check(!rel.empty() && *rel.begin() != "..");
    for (const auto& part : normal) fuzz::check(part != ".." && part != ".");
  }
  return 0;
}
