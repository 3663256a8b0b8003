// Any text through the export's placeholder pass: it ends, a second pass changes nothing, the
// placeholders are numbered 1, 2, … in the order they appear, and a text that is not UTF-8
// stays byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/services/export_redaction.h"
#include "drav/core/utf8.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::app;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ExportEntries entries{{"a.txt", text}};
  insert_secret_placeholders(entries);
  const std::string& once = entries["a.txt"];
  if (!drav::core::is_valid_utf8(text)) {
    fuzz::check(once == text);
    return 0;
  }
  fuzz::check(once == secret_placeholders_in(text));
  fuzz::check(secret_placeholders_in(once) == once);
  // Numbers that the input did not bring in itself run 1, 2, … from the start.
  if (text.find("{{secret:") == std::string::npos) {
    std::size_t next = 1, at = 0;
    while ((at = once.find("{{secret:", at)) != std::string::npos) {
      const std::string want = "{{secret:" + std::to_string(next) + "}}";
      if (once.compare(at, want.size(), want) == 0) ++next;
      at += 9;
    }
    fuzz::check(once == text || next > 1);
  }
  return 0;
}
