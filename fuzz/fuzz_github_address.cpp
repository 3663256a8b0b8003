// Any text as an import address: an accepted one clones over https from GitHub or from a
// file:// address, into a folder name that is one safe segment, with a ref and a sub-folder
// that git can never read as an option or a climb; a GitHub one names the owner and the
// repository that the text itself names, in letters, digits, '-', '.' and '_' alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "drav/core/unicode.h"
#include "fuzz_check.h"
#include "library/skill_import.h"

namespace {

void check_segments(std::string_view path) {
  while (!path.empty()) {
    const auto at = path.find('/');
    fuzz::check(drav::library::is_safe_path_segment(path.substr(0, at)));
    if (at == std::string_view::npos) break;
    path.remove_prefix(at + 1);
  }
}

bool plain_name(std::string_view s) {
  if (!drav::library::is_safe_path_segment(s)) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto got = drav::library::parse_clone_source(text);
  if (!got) {
    fuzz::check(!got.error().message.empty());
    return 0;
  }
  fuzz::check(drav::library::is_safe_path_segment(got->folder_name) && got->folder_name.find('/') == std::string::npos);
  if (got->ref) fuzz::check(drav::library::is_safe_path_segment(*got->ref));
  check_segments(got->subfolder);

  std::string_view t = drav::core::trim(text);
  if (got->address.starts_with("file://")) {
    fuzz::check(t.starts_with("file://") && got->address == t && !got->ref && got->subfolder.empty());
    return 0;
  }
  // The host is compared exactly, after an exact scheme and an optional "www.".
  if (t.starts_with("https://"))
    t.remove_prefix(8);
  else if (t.starts_with("http://"))
    t.remove_prefix(7);
  if (t.starts_with("www.")) t.remove_prefix(4);
  fuzz::check(t.starts_with("github.com/"));

  constexpr std::string_view kHost = "https://github.com/";
  fuzz::check(got->address.starts_with(kHost) && got->address.ends_with(".git"));
  const std::string_view path = std::string_view(got->address).substr(kHost.size(), got->address.size() - kHost.size() - 4);
  const std::size_t slash = path.find('/');
  fuzz::check(slash != std::string_view::npos && path.find('/', slash + 1) == std::string_view::npos);
  const std::string_view owner = path.substr(0, slash), repo = path.substr(slash + 1);
  fuzz::check(plain_name(owner) && plain_name(repo) && !repo.ends_with(".git") && got->folder_name == repo);
  fuzz::check(t.substr(11).starts_with(std::string(owner) + "/" + std::string(repo)));
  return 0;
}
