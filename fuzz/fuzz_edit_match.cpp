// Edit matching: on an LF file with exactly one occurrence of old_string, the tolerant regime
// gives what the plain one gives; a single-style text survives detect and restore.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/tools/edit.h"

namespace {

bool single_style(std::string_view t) {
  const bool crlf = t.find("\r\n") != std::string_view::npos;
  std::size_t lone_cr = 0, lone_lf = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n')) ++lone_cr;
    if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r')) ++lone_lf;
  }
  return (crlf ? 1 : 0) + (lone_cr ? 1 : 0) + (lone_lf ? 1 : 0) <= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // Input: file, old and new separated by NUL bytes.
  const std::size_t a = in.find('\0');
  if (a == std::string_view::npos) return 0;
  const std::size_t b = in.find('\0', a + 1);
  if (b == std::string_view::npos) return 0;
  const std::string_view file = in.substr(0, a), old_s = in.substr(a + 1, b - a - 1), new_s = in.substr(b + 1);

  if (single_style(file)) {
    const auto styled = drav::relay::detect_text_style(file);
    if (drav::relay::restore_text_style(styled.style, styled.text) != file) std::abort();
  }
  if (old_s.empty() || file.find('\r') != std::string_view::npos || old_s.find('\r') != std::string_view::npos ||
      new_s.find('\r') != std::string_view::npos || file.starts_with("\xEF\xBB\xBF") ||
      old_s.starts_with("\xEF\xBB\xBF") || new_s.starts_with("\xEF\xBB\xBF"))
    return 0;
  const std::size_t first = file.find(old_s);
  if (first == std::string_view::npos || file.find(old_s, first + old_s.size()) != std::string_view::npos) return 0;
  const auto tolerant = drav::relay::tolerant_edit(file, old_s, new_s, false, "f");
  const auto plain = drav::relay::plain_edit(file, old_s, new_s, false, "f");
  if (!tolerant.content || tolerant.content != plain.content) std::abort();
  return 0;
}
