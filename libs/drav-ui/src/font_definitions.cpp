/*
 * Builds the table that gives font families their ordered lists of font names, and each name its
 * font data. Bytes come either from static memory the blob does not own or from font files mapped
 * read-only, and a mapped file is used only after its header parses. The build runs in layers: the
 * embedded defaults first, then the symbol fallbacks and the styled families, and last the
 * interface fonts put in front. That order matters, because the styled lists are copies and miss
 * anything added to the upright lists afterwards.
 */
#include <algorithm>
#include <cstdint>
#include <tuple>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drav/ui/fonts.h"

namespace drav::ui {

// Returns null for an empty path, a failed open, anything but a regular file, an empty file or a
// failed mapping, so callers need one test.
std::shared_ptr<const FontBlob> FontBlob::map_file(const std::filesystem::path& path) {
  if (path.empty()) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  void* at = MAP_FAILED;
  // mmap rejects a length of zero, so the size test comes first; the mapping outlives the
  // descriptor, which is closed on both outcomes.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    at = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (at == MAP_FAILED) return nullptr;
  std::shared_ptr<FontBlob> blob(new FontBlob());
  blob->data_ = static_cast<const std::uint8_t*>(at);
  blob->size_ = std::size_t(st.st_size);
  blob->mapped_ = true;
  return blob;
}

// Keeps a view without copying: the bytes must outlive the blob, and since only map_file sets
// mapped_, the destructor leaves them alone.
std::shared_ptr<const FontBlob> FontBlob::of_static(std::span<const std::uint8_t> bytes) {
  std::shared_ptr<FontBlob> blob(new FontBlob());
  blob->data_ = bytes.data();
  blob->size_ = bytes.size();
  return blob;
}

// Lets the kernel drop resident pages; the data stays usable, as a later read of file-backed
// memory faults the page in again.
void FontBlob::release_pages() const {
  if (!data_ || size_ == 0) return;
  const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  // Rounds the start up so that a page shared with earlier data is not touched.
  const auto from = (std::uintptr_t(data_) + page - 1) & ~(page - 1);
  // A mapped file's last page is its own even when the file ends inside it.
  const auto end = std::uintptr_t(data_) + size_;
  // With 4096-byte pages, static bytes at 0x1010 of size 0x3000 end at 0x4010 and release 0x2000
  // to 0x4000; a mapped file of 5000 bytes at 0x10000 releases up to 0x12000, both of its pages.
  const auto to = mapped_ ? (end + page - 1) & ~(page - 1) : end & ~(page - 1);
  // A small static blob inside one page can give to below from, and the unsigned difference would
  // wrap to a huge length.
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

FontBlob::~FontBlob() {
  if (mapped_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

namespace {

FontData single_face(FontBytes bytes) {
  FontData d;
  d.faces.push_back(FontFace{std::move(bytes), 0});
  return d;
}

std::vector<std::string>& family_list(FontDefinitions& defs, FontFamily f) {
  return defs.families[f];  // created when absent
}

}  // namespace

std::string_view family_name(FontFamily family) {
  switch (family) {
    case FontFamily::Proportional: return "proportional";
    case FontFamily::Monospace: return "monospace";
    case FontFamily::Bold: return "bold";
    case FontFamily::Medium: return "medium";
    case FontFamily::MonoBold: return "mono-bold";
    case FontFamily::Italic: return "italic";
    case FontFamily::MonoItalic: return "mono-italic";
    case FontFamily::MonoBoldItalic: return "mono-bold-italic";
    case FontFamily::BoldItalic: return "bold italic";
    case FontFamily::MediumItalic: return "medium italic";
  }
  return "proportional";
}

// Null means the family was never added, which differs from a present but empty list; find keeps
// this lookup from adding entries as operator[] would.
const std::vector<std::string>* FontDefinitions::family(FontFamily f) const {
  auto it = families.find(f);
  return it == families.end() ? nullptr : &it->second;
}

const SymbolFontPaths& default_symbol_font_paths() {
  // Slot 3 stands in for the Windows symbol font: the colour emoji font.
  static const SymbolFontPaths paths = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/TTF/DejaVuSans.ttf",
      "/System/Library/Fonts/Apple Symbols.ttf",
      "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
  };
  return paths;
}

// The position is the contract: build_font_definitions reads slot 0 as regular, 1 as medium, 2 as
// bold, 3 as italic, 4 as bold italic and 5 as medium italic.
const InterfaceFontPaths& default_interface_font_paths() {
  static const InterfaceFontPaths paths = {
      "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf",
      "/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf",
      "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf",
      "/usr/share/fonts/truetype/open-sans/OpenSans-Italic.ttf",
      "/usr/share/fonts/truetype/open-sans/OpenSans-BoldItalic.ttf",
      "/usr/share/fonts/truetype/open-sans/OpenSans-SemiboldItalic.ttf",
  };
  return paths;
}

FontDefinitions default_font_definitions() {
  FontDefinitions defs;
  defs.font_data["hack_regular"] = single_face(embedded_font(EmbeddedFont::HackRegular));
  defs.families[FontFamily::Proportional] = {};
  defs.families[FontFamily::Monospace] = {"hack_regular"};
  return defs;
}

FontDefinitions register_fonts(const SymbolFontPaths& symbol_paths) {
  FontDefinitions defs = default_font_definitions();

  defs.font_data["roboto_regular"] = single_face(embedded_font(EmbeddedFont::RobotoRegular));
  auto& prop = family_list(defs, FontFamily::Proportional);
  prop.insert(prop.begin(), "roboto_regular");

  std::vector<std::string> fallbacks;
  for (std::size_t slot = 0; slot < symbol_paths.size(); ++slot) {
    auto bytes = FontBlob::map_file(symbol_paths[slot]);
    if (!bytes) continue;
    if (!parse_font_header(*bytes)) {
      record_skipped_font("symbol", std::uint32_t(slot), bytes->size());
      continue;
    }
    // The name carries the slot, not a running count: with slot 1 missing the names end in 0, 2
    // and 3.
    std::string name = "symbol_fallback_" + std::to_string(slot);
    defs.font_data[name] = single_face(std::move(bytes));
    fallbacks.push_back(std::move(name));
  }

  // Goes last in both lists, so the embedded symbols are there even when no symbol file could be
  // loaded.
  FontData symbols;
  symbols.faces.push_back(FontFace{embedded_font(EmbeddedFont::SymbolsDejaVu), 0});
  symbols.faces.push_back(FontFace{embedded_font(EmbeddedFont::SymbolsNoto), 0});
  defs.font_data["drav_symbols"] = std::move(symbols);
  fallbacks.push_back("drav_symbols");

  for (FontFamily f : {FontFamily::Proportional, FontFamily::Monospace}) {
    auto& list = family_list(defs, f);
    list.insert(list.end(), fallbacks.begin(), fallbacks.end());
  }

  // Taken after the fallbacks are appended, so Bold, with only slot 0 loaded, becomes roboto_bold,
  // roboto_regular, symbol_fallback_0, drav_symbols.
  const std::vector<std::string> prop_copy = defs.families[FontFamily::Proportional];
  defs.font_data["roboto_bold"] = single_face(embedded_font(EmbeddedFont::RobotoBold));
  {
    std::vector<std::string> bold{"roboto_bold"};
    bold.insert(bold.end(), prop_copy.begin(), prop_copy.end());
    defs.families[FontFamily::Bold] = std::move(bold);
  }
  defs.font_data["roboto_medium"] = single_face(embedded_font(EmbeddedFont::RobotoMedium));
  {
    std::vector<std::string> medium{"roboto_medium"};
    medium.insert(medium.end(), prop_copy.begin(), prop_copy.end());
    defs.families[FontFamily::Medium] = std::move(medium);
  }
  defs.font_data["roboto_italic"] = single_face(embedded_font(EmbeddedFont::RobotoItalic));
  {
    std::vector<std::string> italic{"roboto_italic"};
    italic.insert(italic.end(), prop_copy.begin(), prop_copy.end());
    defs.families[FontFamily::Italic] = std::move(italic);
  }

  const std::vector<std::string> mono_copy = defs.families[FontFamily::Monospace];
  defs.font_data["hack_bold"] = single_face(embedded_font(EmbeddedFont::HackBold));
  std::vector<std::string> mono_bold{"hack_bold"};
  mono_bold.insert(mono_bold.end(), mono_copy.begin(), mono_copy.end());
  defs.families[FontFamily::MonoBold] = std::move(mono_bold);
  for (auto [family, name, which] : {std::tuple{FontFamily::MonoItalic, "hack_italic", EmbeddedFont::HackItalic},
                                     std::tuple{FontFamily::MonoBoldItalic, "hack_bold_italic", EmbeddedFont::HackBoldItalic}}) {
    defs.font_data[name] = single_face(embedded_font(which));
    std::vector<std::string> list{name};
    list.insert(list.end(), mono_copy.begin(), mono_copy.end());
    defs.families[family] = std::move(list);
  }
  return defs;
}

std::optional<FontBytes> load_system_ui_font(const InterfaceFontPaths& paths, std::size_t slot) {
  if (slot >= paths.size()) return std::nullopt;
  auto bytes = FontBlob::map_file(paths[slot]);
  if (!bytes) return std::nullopt;
  // Only an unusable header is recorded; a file that cannot be mapped or a slot past the end just
  // gives nullopt.
  if (!parse_font_header(*bytes)) {
    record_skipped_font("interface", std::uint32_t(slot), bytes->size());
    return std::nullopt;
  }
  return bytes;
}

FontDefinitions build_font_definitions(const SymbolFontPaths& symbol_paths,
                                       const InterfaceFontPaths& interface_paths) {
  FontDefinitions defs = register_fonts(symbol_paths);
  auto regular = load_system_ui_font(interface_paths, 0);
  // Without the regular face the whole interface family is left out.
  if (!regular) return defs;
  defs.font_data["ui_regular"] = single_face(std::move(*regular));
  auto& prop = family_list(defs, FontFamily::Proportional);
  prop.insert(prop.begin(), "ui_regular");

  struct Slot {
    FontFamily family;
    const char* name;
    std::size_t slot;
  };
  // These go in front of lists made by register_fonts: Bold becomes ui_bold, roboto_bold,
  // roboto_regular and the symbols, without ui_regular, since it was copied before that name was
  // added.
  for (const Slot& s : {Slot{FontFamily::Medium, "ui_medium", 1}, Slot{FontFamily::Bold, "ui_bold", 2},
                        Slot{FontFamily::Italic, "ui_italic", 3}}) {
    auto bytes = load_system_ui_font(interface_paths, s.slot);
    if (!bytes) continue;
    defs.font_data[s.name] = single_face(std::move(*bytes));
    auto& list = family_list(defs, s.family);
    list.insert(list.begin(), s.name);
  }
  // The slanted weights exist only with their own faces; without them styled text slants the
  // upright face instead of drawing it straight.
  const std::vector<std::string> prop_copy = defs.families[FontFamily::Proportional];
  // prop_copy already starts with ui_regular, so BoldItalic becomes ui_bold_italic, ui_regular,
  // roboto_regular and the symbols; a face that fails to load leaves its family absent.
  for (const Slot& s : {Slot{FontFamily::BoldItalic, "ui_bold_italic", 4}, Slot{FontFamily::MediumItalic, "ui_medium_italic", 5}}) {
    auto bytes = load_system_ui_font(interface_paths, s.slot);
    if (!bytes) continue;
    defs.font_data[s.name] = single_face(std::move(*bytes));
    std::vector<std::string> list{s.name};
    list.insert(list.end(), prop_copy.begin(), prop_copy.end());
    defs.families[s.family] = std::move(list);
  }
  return defs;
}

}  // namespace drav::ui
