// The plan texts on any input: the answer texts come before the first NUL byte, the steps
// after it (one per line); a plan's title is never longer than 80 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "agent/around_turn.h"
#include "drav/core/utf8.h"

namespace {
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (auto hit = s.find(sep); hit != std::string_view::npos; hit = s.find(sep, at)) {
    out.emplace_back(s.substr(at, hit - at));
    at = hit + 1;
  }
  out.emplace_back(s.substr(at));
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::agent;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto nul = text.find('\0');
  const auto texts = split(text.substr(0, nul), '\x1e');
  std::vector<std::string> steps;
  if (nul != std::string_view::npos) steps = split(text.substr(nul + 1), '\n');
  (void)count_structured_lines(text);
  const std::string direct = plan_title(text);
  if (drav::core::char_count(direct) > 80) std::abort();
  if (auto doc = compose_plan_markdown(texts, steps)) {
    const std::string title = plan_title(*doc);
    if (title.empty() || drav::core::char_count(title) > 80) std::abort();
    if (!steps.empty() && doc->find("## Steps") == std::string::npos) std::abort();
  }
  return 0;
}
