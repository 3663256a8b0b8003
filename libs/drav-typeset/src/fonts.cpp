#include "fonts.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

namespace drav::typeset {

namespace {

struct FontFile {
  std::string file;
  std::string family;  // the family the markup uses for it
  std::string_view bytes;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

// The font files are memory files of this process, reached by their /proc path, so that the
// font caches of cairo and FreeType (keyed by file) find them again instead of growing with
// every compile, and nothing is left behind however the process ends: a folder on disk stayed
// whenever a window was ended by a signal.
class MemoryFonts {
 public:
  // The file holding these bytes, made when there is none yet.
  std::optional<std::filesystem::path> file_for(const std::string& name, std::string_view bytes) {
    std::lock_guard lock(mutex_);
    const std::string key = std::to_string(std::hash<std::string_view>{}(bytes)) + "-" +
                            std::to_string(bytes.size()) + "-" + name;
    if (auto it = files_.find(key); it != files_.end()) return it->second;
    const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::filesystem::path path = "/proc/self/fd/" + std::to_string(fd);
    if (!write_all(fd, bytes) || ::access(path.c_str(), R_OK) != 0) {
      ::close(fd);
      return std::nullopt;
    }
    files_.emplace(key, path);
    return path;
  }

 private:
  std::map<std::string, std::filesystem::path> files_;  // their descriptors stay open for good
  std::mutex mutex_;
};

MemoryFonts& memory_fonts() {
  static auto& fonts = *new MemoryFonts;  // never destroyed: a typesetting thread may outlive main
  return fonts;
}

}  // namespace

FontWorld::FontWorld(const FontFiles& toolkit) {
  auto toolkit_bytes = [&](const char* key) -> std::string_view {
    auto it = toolkit.find(key);
    return it == toolkit.end() ? std::string_view() : std::string_view(it->second);
  };
  // In the order the engine receives them; an empty file contributes no face.
  const FontFile files[] = {
      {"LiberationSans.ttf", "Liberation Sans", liberation_font_bytes(0)},
      {"LiberationSans-Bold.ttf", "Liberation Sans", liberation_font_bytes(1)},
      {"LiberationSans-Italic.ttf", "Liberation Sans", liberation_font_bytes(2)},
      {"LiberationSans-BoldItalic.ttf", "Liberation Sans", liberation_font_bytes(3)},
      {"Hack.ttf", "Hack", toolkit_bytes("Hack")},
      {"NotoEmoji-Regular.ttf", "Noto Emoji", toolkit_bytes("NotoEmoji-Regular")},
      {"Ubuntu-Light.ttf", "Ubuntu", toolkit_bytes("Ubuntu-Light")},
  };
  FcConfig* config = FcConfigCreate();
  config_ = config;
  std::map<std::string, std::string> family_of_file;
  for (const FontFile& f : files) {
    if (f.bytes.empty()) continue;
    std::optional<std::filesystem::path> file = memory_fonts().file_for(f.file, f.bytes);
    if (!file) continue;
    const std::filesystem::path& path = *file;
    if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()))) {
      family_of_file[path.string()] = f.family;
    }
  }
  // The families come from the keys, not from the names inside the files. Only these faces
  // are in the configuration: no configuration file, no system folder.
  if (FcFontSet* app = FcConfigGetFonts(config, FcSetApplication)) {
    for (int k = 0; k < app->nfont; ++k) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(app->fonts[k], FC_FILE, 0, &file) != FcResultMatch) continue;
      auto it = family_of_file.find(reinterpret_cast<const char*>(file));
      if (it == family_of_file.end()) continue;
      FcPattern* renamed = FcPatternDuplicate(app->fonts[k]);
      FcPatternDel(renamed, FC_FAMILY);
      FcPatternDel(renamed, FC_FAMILYLANG);
      FcPatternAddString(renamed, FC_FAMILY, reinterpret_cast<const FcChar8*>(it->second.c_str()));
      FcPatternDestroy(app->fonts[k]);
      app->fonts[k] = renamed;
    }
  }

  map_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (!map_) return;
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map_), config);
  context_ = pango_font_map_create_context(map_);
  pango_cairo_context_set_resolution(context_, 72.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context_, FALSE);
}

FontWorld::~FontWorld() {
  if (context_) g_object_unref(context_);
  if (map_) g_object_unref(map_);
  if (config_) FcConfigDestroy(static_cast<FcConfig*>(config_));
}

}  // namespace drav::typeset
