#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drav/ui/font_id.h"

namespace drav::ui {

// The bytes of a font file, mapped from the file or compiled into the program: either way
// memory is taken only for the pages a glyph lookup reads.
class FontBlob {
 public:
  // The file mapped read-only; nothing when it cannot be opened or is empty.
  static std::shared_ptr<const FontBlob> map_file(const std::filesystem::path& path);
  // Bytes that live for the whole process (compiled in): not copied.
  static std::shared_ptr<const FontBlob> of_static(std::span<const std::uint8_t> bytes);

  FontBlob(const FontBlob&) = delete;
  FontBlob& operator=(const FontBlob&) = delete;
  ~FontBlob();

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  const std::uint8_t* begin() const { return data_; }
  const std::uint8_t* end() const { return data_ + size_; }
  operator std::span<const std::uint8_t>() const { return {data_, size_}; }

  // Gives back the pages a build read: they are the file's (or the program's) clean pages, so
  // a later read maps them again with the same bytes. Only whole pages of the blob's own.
  void release_pages() const;

 private:
  FontBlob() = default;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
};

using FontBytes = std::shared_ptr<const FontBlob>;

// One face inside a font file (index 0 is the first face of a collection).
struct FontFace {
  FontBytes bytes;
  std::uint32_t index = 0;
};

// A named font: usually one face; an entry may chain several faces that act as one font.
struct FontData {
  std::vector<FontFace> faces;
  float scale = 1.0f;
  float x_offset = 0.0f;
  float y_offset = 0.0f;
};

// The font set: fonts by name, and per family the ordered list of names tried first to last.
struct FontDefinitions {
  std::map<std::string, FontData> font_data;
  std::map<FontFamily, std::vector<std::string>> families;

  const std::vector<std::string>* family(FontFamily f) const;
};

using SymbolFontPaths = std::array<std::filesystem::path, 4>;
using InterfaceFontPaths = std::array<std::filesystem::path, 6>;

// The fixed system paths: symbol slots 0..3 and interface slots 0..5 (regular, semibold, bold,
// italic, bold italic, semibold italic).
const SymbolFontPaths& default_symbol_font_paths();
const InterfaceFontPaths& default_interface_font_paths();

// The font-file check: sfnt or collection signature, table directory, head/hhea/maxp sanity.
bool parse_font_header(std::span<const std::uint8_t> bytes);

struct SkippedFont {
  std::string list;  // "symbol" or "interface"
  std::uint32_t slot = 0;
  std::uint64_t bytes = 0;
  bool operator==(const SkippedFont&) const = default;
};

constexpr std::size_t kMaxSkippedFonts = 32;
void record_skipped_font(std::string_view list, std::uint32_t slot, std::uint64_t byte_count);
std::vector<SkippedFont> take_skipped_fonts();

// The toolkit's own fonts: built-in proportional is empty, built-in monospace is Hack Regular.
FontDefinitions default_font_definitions();

// Everything but the interface fonts.
FontDefinitions register_fonts(const SymbolFontPaths& symbol_paths);
// The full set.
FontDefinitions build_font_definitions(const SymbolFontPaths& symbol_paths,
                                       const InterfaceFontPaths& interface_paths);
// Reads one interface font; records a skip when the file exists but fails the check.
std::optional<FontBytes> load_system_ui_font(const InterfaceFontPaths& paths, std::size_t slot);

// Fonts compiled into the program.
enum class EmbeddedFont : std::uint8_t {
  RobotoRegular,
  RobotoMedium,
  RobotoBold,
  HackRegular,
  HackBold,
  SymbolsDejaVu,
  SymbolsNoto,
  RobotoItalic,
  HackItalic,
  HackBoldItalic,
};
FontBytes embedded_font(EmbeddedFont which);

}  // namespace drav::ui
