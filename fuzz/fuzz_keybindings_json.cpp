// The settings' keybindings value read from arbitrary JSON text, then every kept entry
// resolved against the registry.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/window/keybindings.h"
#include "settings/settings_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::app;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto bindings = drav::settings::keybindings_from_json(text);
  if (!bindings) return 0;
  for (const ActionRow& row : action_registry()) (void)effective_chords(row.id, *bindings);
  (void)chord_usage_map(std::nullopt, *bindings);
  return 0;
}
