// The size reader on any text and on any JSON value: no crash, and one trailing "px" never
// changes the number of a text that had none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/relay_client/tools/builtin_tools.h"
#include "drav/core/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using drav::relay::read_pixels;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto plain = read_pixels(nlohmann::ordered_json{{"w", text}}, "w", 1280);
  if (!drav::core::trim(text).ends_with("px")) {
    if (read_pixels(nlohmann::ordered_json{{"w", text + "px"}}, "w", 1280) != plain) std::abort();
  }
  const auto value = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!value.is_discarded()) (void)read_pixels(nlohmann::ordered_json{{"w", value}}, "w", 7);
  return 0;
}
