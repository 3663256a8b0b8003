#pragma once
// The system's fonts, asked for a code point that no font of the set draws. fontconfig is
// opened on the first question only, so a window whose text the set covers never loads it
// or its configuration.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace drav::ui::detail {

struct SystemFontMatch {
  std::filesystem::path file;
  std::uint32_t index = 0;  // the face inside a collection
};

// The scalable system font fontconfig ranks first for the code point among those that map
// it; nothing when fontconfig is missing or no font has the code point.
std::optional<SystemFontMatch> find_system_font(char32_t cp);

}  // namespace drav::ui::detail
