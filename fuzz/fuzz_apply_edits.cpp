// Exact-text edits on any text: an accepted edit list changes the text as replacing each
// unique match in turn would, and a rejected one says which edit failed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "agent/relay_client/tools/file_change_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Parts separated by NUL: the text, then old/new pairs.
  std::vector<std::string> parts;
  std::string cur;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(data[i]));
    }
  }
  parts.push_back(std::move(cur));
  std::vector<drav::relay::Edit> edits;
  for (std::size_t i = 1; i + 1 < parts.size(); i += 2) edits.push_back({parts[i], parts[i + 1]});
  auto r = drav::relay::apply_edits_to_text(parts[0], edits);
  if (!r) {
    if (!r.error().message.starts_with("<error: ")) std::abort();
    return 0;
  }
  std::string expect = parts[0];
  for (const auto& e : edits) {
    const std::size_t at = expect.find(e.old_string);
    if (e.old_string.empty() || at == std::string::npos) std::abort();
    expect.replace(at, e.old_string.size(), e.new_string);
  }
  if (expect != *r) std::abort();
  return 0;
}
