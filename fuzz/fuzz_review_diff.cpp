// Any diff text splits into files whose texts, joined, are the text from its first file on;
// paths unquote to valid UTF-8; the bounded diff keeps a budget and accounts for every file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "drav/core/utf8.h"
#include "fuzz_check.h"
#include "pr_review/diff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::pr_review;
  // The diff reaches the parser decoded, as git_diff_text hands it over.
  const std::string decoded = drav::core::from_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string_view text = decoded;
  const auto files = parse_git_diff(text);
  std::string joined;
  for (const DiffFile& f : files) {
    fuzz::check(f.diff.starts_with("diff --git "));
    fuzz::check(drav::core::is_valid_utf8(f.path));
    for (const auto& [first, last] : f.hunk_ranges) fuzz::check(first <= last);
    joined += f.diff;
  }
  if (!files.empty()) fuzz::check(text.ends_with(joined) && text.substr(text.size() - joined.size()).starts_with("diff --git "));
  fuzz::check(drav::core::is_valid_utf8(unquote_git_path(text)));
  const std::uint64_t budget = 1000 + size % 3000;
  const BoundedDiff b = filter_lockfiles(files, budget);
  fuzz::check(drav::core::char_count(b.text) <= budget);
  fuzz::check(b.files_shown + b.dropped.size() == files.size());
  return 0;
}
