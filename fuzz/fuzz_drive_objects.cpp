// The Drive's strict workflow and environment-set readers on arbitrary text: what they accept
// writes back to text that reads to the same record and writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "agent/drive/drive_records.h"
#include "fuzz_check.h"

namespace {

bool same(const drav::agent::EnvSet& a, const drav::agent::EnvSet& b) {
  if (a.title != b.title || a.description != b.description || a.vars.size() != b.vars.size()) return false;
  for (std::size_t i = 0; i < a.vars.size(); ++i) {
    const auto &x = a.vars[i], &y = b.vars[i];
    if (x.name != y.name || x.value != y.value || x.source != y.source || x.description != y.description) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto w = drav::agent::parse_workflow(text)) {
    const std::string written = drav::agent::workflow_text(*w);
    fuzz::check(!written.empty() && written.back() == '}');
    auto again = drav::agent::parse_workflow(written);
    fuzz::check(again.has_value() && *again == *w);
    fuzz::check(drav::agent::workflow_text(*again) == written);
  }
  if (auto e = drav::agent::parse_env_set(text)) {
    const std::string written = drav::agent::env_set_text(*e);
    auto again = drav::agent::parse_env_set(written);
    fuzz::check(again.has_value() && same(*again, *e));
    fuzz::check(drav::agent::env_set_text(*again) == written);
  }
  return 0;
}
