/*
 * Looks up a brand's embedded PNG, decodes it and hands the pixels to an uploader, keeping the
 * resulting texture handle in a per-thread cache. The one-argument load_agent_icons supplies the
 * window's uploader and shares that cache with the two-argument form.
 */
#include "agent/media/icons.h"

#include <map>
#include <string>

#include "drav/core/embed.h"
#include "drav/core/image_decode.h"
#include "drav/ui/textures.h"

// Embeds one PNG under a symbol prefix; DRAV_BRAND_ROW later picks up the matching _begin and _end
// symbols. A new brand therefore needs both a line here and a row in kBrands.
#define DRAV_BRAND(name) DRAV_EMBED_FILE(drav_brand_##name, DRAV_BRANDS_DIR "/" #name ".png")
DRAV_BRAND(claude)
DRAV_BRAND(openai)
DRAV_BRAND(gemini)
DRAV_BRAND(deepseek)
DRAV_BRAND(meta)
DRAV_BRAND(kimi)
DRAV_BRAND(qwen)
DRAV_BRAND(grok)
DRAV_BRAND(zhipu)
DRAV_BRAND(minimax)
DRAV_BRAND(nvidia)
DRAV_BRAND(github)
DRAV_BRAND(vercel)

namespace drav::agent {

namespace {

struct Brand {
  std::string_view name;
  const char* begin;
  const char* end;
};

#define DRAV_BRAND_ROW(name) Brand{#name, drav_brand_##name##_begin, drav_brand_##name##_end}
const Brand kBrands[] = {DRAV_BRAND_ROW(claude), DRAV_BRAND_ROW(openai),  DRAV_BRAND_ROW(gemini), DRAV_BRAND_ROW(deepseek),
                         DRAV_BRAND_ROW(meta),   DRAV_BRAND_ROW(kimi),    DRAV_BRAND_ROW(qwen),   DRAV_BRAND_ROW(grok),
                         DRAV_BRAND_ROW(zhipu),  DRAV_BRAND_ROW(minimax), DRAV_BRAND_ROW(nvidia), DRAV_BRAND_ROW(github),
                         DRAV_BRAND_ROW(vercel)};

}  // namespace

std::optional<std::string_view> brand_png(std::string_view brand) {
  for (const Brand& b : kBrands)
    if (b.name == brand) return core::embedded_bytes(b.begin, b.end);
  return std::nullopt;
}

std::optional<std::uint64_t> load_agent_icons(const IconUploader& upload, std::string_view brand) {
  // Textures belong to the GUI thread's context, so the cache is that thread's own.
  thread_local std::map<std::string, std::optional<std::uint64_t>, std::less<>> cache;
  // The key is the brand alone, so once a brand is cached, a call with a different uploader gets
  // the first handle back. The transparent std::less<> lets a string_view be looked up without
  // building a string.
  if (auto it = cache.find(brand); it != cache.end()) return it->second;
  std::optional<std::uint64_t> texture;
  if (auto png = brand_png(brand)) {
    auto decoded = core::decode_image_capped(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png->data()), png->size()));
    if (decoded && upload) texture = upload("brand_" + std::string(brand), decoded->width, decoded->height, decoded->rgba);
  }
  // Failures are stored as well, so an unknown brand, a failed decode or an empty uploader is not
  // tried again on this thread.
  cache.emplace(std::string(brand), texture);
  return texture;
}

std::optional<std::uint64_t> load_agent_icons(std::string_view brand) {
  static const IconUploader window_upload = [](std::string_view, int w, int h, std::span<const std::uint8_t> rgba) {
    return ui::make_rgba_texture(w, h, rgba);
  };
  return load_agent_icons(window_upload, brand);
}

}  // namespace drav::agent
