/*
 * Turns the embedded PNG of the current theme into a texture and paints it on the window's draw
 * list. A picture moves through three stages held in per-thread state: compiled-in bytes, decoded
 * pixels waiting for upload, and an uploaded slot that later calls reuse. A failure at either step
 * leaves the slot empty, and the next paint resumes from the last stage that succeeded.
 */
#include "app/dialogs/wordmark.h"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "drav/core/embed.h"
#include "drav/core/image_decode.h"
#include "drav/ui/color.h"
#include "drav/ui/textures.h"

DRAV_EMBED_FILE(drav_wordmark_light, DRAV_WORDMARK_DIR "/wordmark-light.png")
DRAV_EMBED_FILE(drav_wordmark_dark, DRAV_WORDMARK_DIR "/wordmark-dark.png")

namespace drav::app {
namespace {

struct Slot {
  std::uint64_t texture = 0;
  int width = 0, height = 0;
};

// The GUI thread's own: textures belong to its context.
struct Slots {
  std::array<std::optional<Slot>, 2> slot;  // light, dark
  // Pixels whose upload failed, kept so that the next frame's try does not decode again.
  std::array<std::optional<core::DecodedImage>, 2> pending;
  testing::WordmarkUploader upload;
  int decodes = 0;
};
Slots& slots() {
  thread_local Slots s;
  return s;
}

const std::optional<Slot>& slot_for(bool light) {
  Slots& s = slots();
  // Index 0 is light and 1 is dark, here and for the pending pixels, so one theme's progress never
  // disturbs the other's.
  std::optional<Slot>& slot = s.slot[light ? 0 : 1];
  if (slot) return slot;
  std::optional<core::DecodedImage>& pending = s.pending[light ? 0 : 1];
  if (!pending) {
    const std::string_view png = wordmark_png(light);
    ++s.decodes;
    auto decoded = core::decode_image_capped(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    // Nothing is stored after a failed decode, so the next call decodes again and the count goes
    // up once more.
    if (!decoded) return slot;
    pending = std::move(*decoded);
  }
  const auto texture = s.upload ? s.upload(pending->width, pending->height, pending->rgba)
                                : ui::make_rgba_texture(pending->width, pending->height, pending->rgba);
  if (texture) {
    slot = Slot{*texture, pending->width, pending->height};
    pending.reset();
  }
  return slot;
}

}  // namespace

std::string_view wordmark_png(bool light) {
  return light ? core::embedded_bytes(drav_wordmark_light_begin, drav_wordmark_light_end)
               : core::embedded_bytes(drav_wordmark_dark_begin, drav_wordmark_dark_end);
}

ui::Rect wordmark_texture(ui::Vec2 centre, float height) {
  const std::optional<Slot>& slot = slot_for(ui::is_light_theme());
  if (!slot) return ui::Rect{centre, centre};
  // A 400 by 100 picture at height 30 comes out 120 wide; the max keeps a picture of height zero
  // from dividing by zero.
  const float width = height * float(slot->width) / float(std::max(slot->height, 1));
  const ImVec2 min(centre.x - width * 0.5f, centre.y - height * 0.5f), max(min.x + width, min.y + height);
  ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(slot->texture)), min,
                                       max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
  return ui::Rect{{min.x, min.y}, {max.x, max.y}};
}

namespace testing {
void set_wordmark_uploader(WordmarkUploader upload) {
  Slots& s = slots();
  s.upload = std::move(upload);
  // The pixels are dropped along with the slots, so the next paint has to decode again and the
  // count starts over with it.
  s.slot = {};
  s.pending = {};
  s.decodes = 0;
}
int wordmark_decodes() { return slots().decodes; }
}  // namespace testing

}  // namespace drav::app
