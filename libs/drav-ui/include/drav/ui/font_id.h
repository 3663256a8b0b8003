#pragma once
#include <cstdint>
#include <string_view>

namespace drav::ui {

// The toolkit's two standard families and the three named ones.
enum class FontFamily : std::uint8_t { Proportional, Monospace, Bold, Medium, MonoBold };

// "proportional", "monospace", "bold", "medium", "mono-bold".
std::string_view family_name(FontFamily family);

// A size in points and a family.
struct FontId {
  float size = 15.0f;
  FontFamily family = FontFamily::Proportional;
  constexpr bool operator==(const FontId&) const = default;
};

constexpr FontId proportional_font(float size) { return FontId{size, FontFamily::Proportional}; }
constexpr FontId monospace_font(float size) { return FontId{size, FontFamily::Monospace}; }

}  // namespace drav::ui
