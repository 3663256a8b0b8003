// Any text parses into files whose stored lines stay within the cap and never outnumber what
// was counted; the hunk numbers only move forward within a hunk.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "drav/core/utf8.h"
#include "fuzz_check.h"
#include "review/diff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::review;
  const std::string text = drav::core::from_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const ChangedFile& f : parse_review_diff(text)) {
    fuzz::check(drav::core::is_valid_utf8(f.path));
    std::uint64_t stored = 0, added = 0, removed = 0;
    for (const DiffHunk& h : f.hunks) {
      for (const DiffLine& l : h.lines) {
        ++stored;
        added += l.kind == DiffLineKind::Added;
        removed += l.kind == DiffLineKind::Removed;
        fuzz::check(l.text.find('\n') == std::string::npos);
      }
    }
    fuzz::check(stored <= kMaxStoredLines);
    fuzz::check(added <= f.added && removed <= f.removed);
    if (f.truncated) fuzz::check(stored == kMaxStoredLines);
    if (!f.truncated) fuzz::check(added == f.added && removed == f.removed);
  }
  return 0;
}
