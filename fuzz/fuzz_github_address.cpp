// Any text as an import address: an accepted one clones over https from GitHub or from a
// file:// address, into a folder name that is one safe segment, with a ref and a sub-folder
// that git can never read as an option or a climb.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/skill_import.h"

namespace {
void check_segments(std::string_view path) {
  while (!path.empty()) {
    const auto at = path.find('/');
    if (!drav::library::is_safe_path_segment(path.substr(0, at))) std::abort();
    if (at == std::string_view::npos) break;
    path.remove_prefix(at + 1);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto got = drav::library::parse_clone_source(text);
  if (!got) {
    if (got.error().empty()) std::abort();
    return 0;
  }
  if (!drav::library::is_safe_path_segment(got->folder_name) || got->folder_name.find('/') != std::string::npos) std::abort();
  const bool file = got->address.starts_with("file://");
  if (!file && !got->address.starts_with("https://github.com/")) std::abort();
  if (!file && !got->address.ends_with(".git")) std::abort();
  if (file && (got->ref || !got->subfolder.empty())) std::abort();
  if (got->ref && !drav::library::is_safe_path_segment(*got->ref)) std::abort();
  check_segments(got->subfolder);
  return 0;
}
