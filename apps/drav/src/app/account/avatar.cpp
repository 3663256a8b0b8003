#include "app/account/avatar.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "app/window/x11_wait.h"
#include "drav/ui/textures.h"
#include "settings/data_dirs.h"

namespace drav::app {
namespace {

AvatarHooks gl_hooks() {
  return {TextureMaker{[](const core::DecodedImage& img) -> TextureId {
                         return ui::make_rgba_texture(int(img.width), int(img.height), img.rgba).value_or(0);
                       },
                       [](TextureId id) { ui::release_texture(id); }},
          // GLFW's own empty event goes through a pipe the window's wait does not poll.
          [] { wake_window(); }};
}

std::mutex g_hooks_lock;
std::optional<AvatarHooks> g_hooks;

AvatarHooks current_hooks() {
  std::lock_guard lock(g_hooks_lock);
  if (!g_hooks) g_hooks = gl_hooks();
  return *g_hooks;
}

}  // namespace

std::filesystem::path avatar_path(std::string_view account_folder) {
  return settings::user_data_root() / "accounts" / std::string(account_folder) / "avatar.png";
}

std::optional<core::DecodedImage> load_avatar_image(const std::filesystem::path& path) {
  auto img = core::load_image_file_capped(path);
  if (!img || img->width == 0 || img->height == 0) return std::nullopt;
  return std::move(*img);
}

AvatarHooks set_avatar_hooks(AvatarHooks hooks) {
  std::lock_guard lock(g_hooks_lock);
  AvatarHooks before = g_hooks ? std::move(*g_hooks) : gl_hooks();
  g_hooks = std::move(hooks);
  return before;
}

namespace {

// The account folder and its picture's path, worked out again only when the account or the
// data folder changed: the title bar asks for them on every frame.
struct AvatarTarget {
  std::uint64_t key_changes = 0;
  const std::filesystem::path* root = nullptr;
  std::string key;
  std::filesystem::path picture;
};

const AvatarTarget& avatar_target() {
  thread_local AvatarTarget target;
  const std::uint64_t changes = settings::account_key_changes();
  const std::filesystem::path* root = &settings::user_data_root();
  if (target.root != root || target.key_changes != changes) {
    target.key = settings::account_folder_name(settings::current_account_key());
    target.picture = avatar_path(target.key);
    target.key_changes = changes;
    target.root = root;
  }
  return target;
}

}  // namespace

std::optional<TextureId> account_avatar_texture() {
  const AvatarTarget& target = avatar_target();
  const AvatarHooks hooks = current_hooks();
  const auto t = account_avatar_texture(target.key, target.picture, hooks.maker, hooks.repaint);
  // A maker that could not make one answers 0: no picture to draw.
  if (t && *t == 0) return std::nullopt;
  return t;
}

bool draw_account_photo(ui::Rect r) {
  const auto texture = account_avatar_texture();
  if (!texture) return false;
  const ui::Vec2 c = r.center();
  const float radius = std::min(r.width(), r.height()) * 0.5f;
  ImGui::GetWindowDrawList()->AddImageRounded(ImTextureID(std::intptr_t(*texture)), ImVec2(c.x - radius, c.y - radius),
                                              ImVec2(c.x + radius, c.y + radius), ImVec2(0, 0), ImVec2(1, 1),
                                              IM_COL32_WHITE, radius);
  return true;
}

}  // namespace drav::app
