#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace drav::ui {

// The toolkit's two standard families and the named ones.
enum class FontFamily : std::uint8_t {
  Proportional, Monospace, Bold, Medium, MonoBold, Italic, MonoItalic, MonoBoldItalic, BoldItalic, MediumItalic
};

// "proportional", "monospace", "bold", "medium", "mono-bold", "italic", "mono-italic",
// "mono-bold-italic", "bold italic", "medium italic".
std::string_view family_name(FontFamily family);

// The family with an italic face of the same weight, for the families that have one.
constexpr std::optional<FontFamily> italic_family(FontFamily family) {
  switch (family) {
    case FontFamily::Proportional: return FontFamily::Italic;
    case FontFamily::Monospace: return FontFamily::MonoItalic;
    case FontFamily::MonoBold: return FontFamily::MonoBoldItalic;
    case FontFamily::Bold: return FontFamily::BoldItalic;
    case FontFamily::Medium: return FontFamily::MediumItalic;
    default: return std::nullopt;
  }
}

// A size in points and a family.
struct FontId {
  float size = 15.0f;
  FontFamily family = FontFamily::Proportional;
  constexpr bool operator==(const FontId&) const = default;
};

constexpr FontId proportional_font(float size) { return FontId{size, FontFamily::Proportional}; }
constexpr FontId monospace_font(float size) { return FontId{size, FontFamily::Monospace}; }

}  // namespace drav::ui
