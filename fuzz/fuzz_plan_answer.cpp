// Plan answers: without the strict reading nothing is feedback; with it, feedback is the
// trimmed, non-empty answer, never an approval label, and the approval text always holds the
// fixed frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agent/relay_client/tools/plan_approval.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::relay;
  const std::string a(reinterpret_cast<const char*>(data), size);
  if (plan_answer_feedback(a, false)) std::abort();
  if (auto f = plan_answer_feedback(a, true)) {
    if (f->empty() || a.find(*f) == std::string::npos) std::abort();
    if (*f == kPlanApproveLabel || *f == kLeftPlanModeAnswer) std::abort();
    if (a.size() >= kPlanKeepLabel.size() && a.starts_with(kPlanKeepLabel)) std::abort();
  }
  const std::string text = plan_approved_text(a);
  if (!text.starts_with("<the user approved the plan (")) std::abort();
  return 0;
}
