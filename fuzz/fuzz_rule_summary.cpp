// A rule file's summary: a trimmed piece of one line of the text, never a heading and never
// holding a line feed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/settings_view/knowledge_page.h"
#include "drav/core/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string summary = drav::app::rule_summary(text);
  if (summary.empty()) return 0;
  if (summary.find('\n') != std::string::npos || summary.starts_with('#')) std::abort();
  if (drav::core::trim(summary) != summary || text.find(summary) == std::string_view::npos) std::abort();
  return 0;
}
