/*
 * Adds lines to a shared job buffer until its cap is reached, testing an atomic flag before taking
 * the lock.
 */
#include "agent/harness/job_output.h"

namespace drav::relay {

void append_job_output_line(JobOutput& out, std::string_view line) {
  if (out.full.load(std::memory_order_acquire)) return;
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::lock_guard g(out.lock);
  // Another thread may have filled the text since the flag was tested.
  if (out.text.size() >= kJobOutputCap) return;
  out.text.append(line);
  out.text.push_back('\n');
  if (out.text.size() >= kJobOutputCap) out.full.store(true, std::memory_order_release);
}

}  // namespace drav::relay
