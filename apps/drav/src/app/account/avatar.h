#pragma once
// The signed-in account's picture: where it lives, how it is read, and the round photo the
// avatars of the window draw when it is loaded (the initials disc otherwise).
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "app/window/frame_workers.h"
#include "drav/core/image_decode.h"
#include "drav/ui/painter.h"

namespace drav::app {

// <data root>/accounts/<account folder>/avatar.png
std::filesystem::path avatar_path(std::string_view account_folder);

// Through the size-capped decoder; none when unreadable, undecodable or without pixels.
std::optional<core::DecodedImage> load_avatar_image(const std::filesystem::path& path);

// Textures for the avatar and the repaint a finished load asks for: GL on the window's
// thread by default; tests put their own. Answers the hooks in place before.
struct AvatarHooks {
  TextureMaker maker;
  std::function<void()> repaint;
};
AvatarHooks set_avatar_hooks(AvatarHooks hooks);

// The current account's picture as a texture; the first call for an account starts its load.
std::optional<TextureId> account_avatar_texture();

// Draws the loaded photo as a circle filling the square around the rectangle's centre;
// false (nothing drawn) when there is none.
bool draw_account_photo(ui::Rect r);

}  // namespace drav::app
