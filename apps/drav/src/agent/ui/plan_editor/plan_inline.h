#pragma once
// Inline Markdown of a plan block read as styled runs: the marks stay in the text as marker
// runs (drawn with no width) and the text between them carries their styles.
#include <cstdint>
#include <string_view>
#include <vector>

namespace drav::agent {

enum PlanRunFlag : std::uint8_t {
  kRunMarker = 1,
  kRunBold = 2,
  kRunItalic = 4,
  kRunStrike = 8,
  kRunUnderline = 16,
  kRunCode = 32,
  kRunLink = 64,
};

struct PlanRun {
  std::uint32_t begin = 0;  // bytes
  std::uint32_t end = 0;
  std::uint8_t flags = 0;
  bool operator==(const PlanRun&) const = default;
};

// Cuts text into runs covering every byte once, in order, adjacent runs of equal flags
// merged. A plain text (code, command and table blocks) is one run.
void scan_plan_inline(std::string_view text, bool plain, std::vector<PlanRun>& out);
std::vector<PlanRun> scan_plan_inline(std::string_view text, bool plain = false);

}  // namespace drav::agent
