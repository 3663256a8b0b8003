// The Features page's two number fields: any typed text either stores nothing or a value
// inside its clamp, and the toast field's own text reads back as the value it shows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/settings_view/preference_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto blocks = drav::app::parse_max_blocks(text); blocks && (*blocks < 100 || *blocks > 5000)) std::abort();
  if (const auto secs = drav::app::parse_toast_seconds(text)) {
    if (std::isnan(*secs) || *secs < 2.0f || *secs > 30.0f) std::abort();
    const auto shown = drav::app::parse_toast_seconds(drav::app::toast_seconds_text(*secs));
    if (!shown || std::abs(*shown - std::round(*secs)) > 0.5f) std::abort();
  }
  return 0;
}
