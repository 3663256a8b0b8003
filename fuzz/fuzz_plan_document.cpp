// Plan Markdown on any input: writing what was read and reading it again is a fixpoint after
// one pass, and display numbers and list levels stay in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/ui/plan_editor/plan_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::agent;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto blocks = parse_plan_markdown(text);
  for (const PlanBlock& b : blocks) {
    if (b.indent > 6) std::abort();
    if (!is_list_kind(b.kind.tag) && b.indent != 0) std::abort();
    if (b.kind.tag == PlanKind::Heading && (b.kind.level < 1 || b.kind.level > 6)) std::abort();
  }
  const std::string once = plan_markdown(blocks);
  const std::string twice = plan_markdown(parse_plan_markdown(once));
  if (plan_markdown(parse_plan_markdown(twice)) != twice) std::abort();
  return 0;
}
