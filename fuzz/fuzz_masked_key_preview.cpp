// A provider key's preview: empty, or four middle dots and at most four characters of the
// key, valid UTF-8 whenever the key is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/settings_view/provider_keys.h"
#include "drav/core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view key(reinterpret_cast<const char*>(data), size);
  if (!drav::core::is_valid_utf8(key)) return 0;
  const std::string preview = drav::app::masked_key_preview(key);
  if (preview.empty()) return 0;
  constexpr std::string_view dots = "\u00b7\u00b7\u00b7\u00b7";
  if (!preview.starts_with(dots) || !drav::core::is_valid_utf8(preview)) std::abort();
  const std::string_view tail = std::string_view(preview).substr(dots.size());
  if (drav::core::char_count(tail) != 4 || key.find(tail) == std::string_view::npos) std::abort();
  return 0;
}
