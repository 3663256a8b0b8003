// Styled lines of captured output say the same text as strip_ansi, line for line, and
// carry no empty span, in either stored form; raw bytes that are not UTF-8 must not crash the scanner either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "drav/core/utf8.h"
#include "drav/shell/ansi.h"
#include "fuzz_check.h"

using namespace drav::shell;

namespace {

void check_lines(std::string_view text) {
  const std::string plain = strip_ansi(text);
  const auto lines = ansi_to_lines(text);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const StyledLine& line = lines[i];
    fuzz::check(line.text.find('\n') == std::string::npos);
    std::string from_spans;
    for (const StyledSpan& span : line.spans) {
      fuzz::check(!span.text.empty());
      from_spans += span.text;
    }
    fuzz::check(from_spans == line.text);
    joined += line.text;
    if (i + 1 < lines.size() || (!plain.empty() && plain.back() == '\n')) joined += '\n';
  }
  fuzz::check(joined == plain);
  // The one-buffer form a block keeps reads back the same lines.
  fuzz::check(ansi_to_styled_lines(text) == lines);

  std::string from_spans;
  for (const StyledSpan& span : parse_ansi_spans(text)) {
    fuzz::check(!span.text.empty());
    from_spans += span.text;
  }
  fuzz::check(from_spans == plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  check_lines(raw);
  const std::string text = drav::core::from_utf8_lossy(raw);
  check_lines(text);
  fuzz::check(drav::core::is_valid_utf8(strip_ansi(text)));
  return 0;
}
