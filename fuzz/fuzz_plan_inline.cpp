// The inline run scanner on any input: every byte lies in exactly one run, in order, with
// neighbours of different flags, and marker runs carry no other style.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "agent/ui/plan_editor/plan_inline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::agent;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<PlanRun> runs;
  for (bool plain : {false, true}) {
    scan_plan_inline(text, plain, runs);
    std::uint32_t at = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const PlanRun& r = runs[i];
      if (r.begin != at || r.end <= r.begin) std::abort();
      if (i > 0 && runs[i - 1].flags == r.flags) std::abort();
      if ((r.flags & kRunMarker) && r.flags != kRunMarker) std::abort();
      at = r.end;
    }
    if (at != text.size()) std::abort();
  }
  return 0;
}
