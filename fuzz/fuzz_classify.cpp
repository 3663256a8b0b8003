// The prompt tests on any text: no crash, and the answers keep their bounds (a PDF costs at
// least one page, an offset stays within ±99 h 99 min, test-attach paths are trimmed, non-empty
// and hold no separator).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/context/classify.h"
#include "agent/context/image_attachment.h"
#include "agent/context/session_context.h"
#include "agent/context/toolchain_probe.h"
#include "drav/core/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::agent;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)classify_prompt(text);
  (void)mentions_parallel_work(text);
  if (estimate_pdf_pages(7, text) < 7 + 4000) std::abort();
  if (auto off = parse_utc_offset(text)) {
    if (*off > 99 * 3600 + 99 * 60 || *off < -(99 * 3600 + 99 * 60)) std::abort();
    if (text[0] != '+' && text[0] != '-') std::abort();
  }
  (void)version_sort_key(text);
  if (!drav::core::trim(text).starts_with("@")) {
    for (const auto& p : parse_test_attach_value(text)) {
      if (p.empty() || p.find_first_of(":\n\r") != std::string::npos) std::abort();
      if (p.front() == ' ' || p.back() == ' ') std::abort();
    }
  }
  return 0;
}
