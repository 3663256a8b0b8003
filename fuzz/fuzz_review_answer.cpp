// Any answer gives findings that serialise, and a report of them whose comment stays in its
// size bound and whose JSON reads back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drav/core/json/value.h"
#include "drav/core/utf8.h"
#include "fuzz_check.h"
#include "pr_review/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::pr_review;
  const std::string answer = drav::core::from_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  const ReviewAnswer a = parse_review_answer(answer);
  if (!a.structured) fuzz::check(a.findings.empty());
  ReviewReportMeta meta;
  meta.head = "h";
  meta.base = "b";
  const ReviewReport r = build_review_report(a, {}, "/nonexistent-fuzz-tree", meta);
  fuzz::check(r.findings.size() <= kKeptFindings);
  for (const ReviewFinding& f : r.findings) fuzz::check(f.located == FindingLocation::unverified);
  const std::string md = render_review_markdown(r, "https://host/o/r/blob/x");
  fuzz::check(drav::core::char_count(md) <= 60000 + 200);
  fuzz::check(drav::json::parse_value(drav::json::write_value_text(review_envelope(r), true)).has_value());
  return 0;
}
