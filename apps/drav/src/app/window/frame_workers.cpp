/*
 * Works out how much more a message can take in attachments, and keeps one account picture in a
 * cache shared by the whole process. The picture moves in stages: a worker decodes the file, then
 * a later call takes the decoded image and turns it into a texture. One mutex guards the cache
 * between the worker and its callers.
 */
#include "app/window/frame_workers.h"

#include <mutex>

#include "drav/core/thread.h"

namespace drav::app {
namespace {

struct AvatarCache {
  std::optional<std::string> key;
  bool loading = false;
  std::optional<core::DecodedImage> decoded;  // waiting for its texture
  std::optional<TextureId> texture;
};
std::mutex g_avatar_lock;
AvatarCache g_avatar;

}  // namespace

AttachmentRoom attachment_room(bool job_pending, std::size_t attached, std::uint64_t attached_bytes) {
  if (job_pending) return {"Still attaching the last files \u2014 try again in a moment", 0, 0};
  if (attached >= kMaxAttachments) return {"At most 10 images fit in one message", 0, 0};
  // With 3 files of 4 MiB in total attached, 7 slots and 6 MiB are left; the check keeps the
  // unsigned subtraction from wrapping.
  return {std::nullopt, kMaxAttachments - attached,
          attached_bytes >= kAttachmentBudget ? 0 : kAttachmentBudget - attached_bytes};
}

std::optional<TextureId> account_avatar_texture(const std::string& account_key, const std::filesystem::path& picture,
                                                const TextureMaker& maker, std::function<void()> repaint) {
  std::optional<core::DecodedImage> to_upload;
  std::optional<TextureId> old_texture;
  {
    std::lock_guard lock(g_avatar_lock);
    if (g_avatar.key != account_key) {
      old_texture = g_avatar.texture;
      // Storing the key before the load ends keeps the next frames from starting another worker.
      g_avatar = AvatarCache{account_key, true, std::nullopt, std::nullopt};
      const bool started = core::spawn_named("drav-avatar", [account_key, picture, repaint] {
        auto decoded = core::load_image_file_capped(picture);
        {
          std::lock_guard inner(g_avatar_lock);
          // The user may have switched accounts while the picture loaded.
          if (g_avatar.key == account_key) {
            g_avatar.loading = false;
            if (decoded) g_avatar.decoded = std::move(*decoded);
          }
        }
        if (repaint) repaint();
      }).has_value();
      // The key stays set, so a failed start is not retried until the key changes or is cleared.
      if (!started) g_avatar.loading = false;
    } else if (g_avatar.decoded) {
      to_upload = std::move(g_avatar.decoded);
      g_avatar.decoded.reset();
    }
  }
  if (old_texture && maker.release) maker.release(*old_texture);
  if (to_upload && maker.make) {
    const TextureId id = maker.make(*to_upload);
    std::lock_guard lock(g_avatar_lock);
    // The lock was free while the texture was made, so the key may have changed meanwhile.
    if (g_avatar.key == account_key) g_avatar.texture = id;
    else if (maker.release) maker.release(id);
  }
  std::lock_guard lock(g_avatar_lock);
  return g_avatar.key == account_key ? g_avatar.texture : std::nullopt;
}

void forget_avatar_picture() {
  std::lock_guard lock(g_avatar_lock);
  // The texture stays in place: the next call sees a different key and releases it.
  g_avatar.key.reset();
  g_avatar.decoded.reset();
}

void reset_avatar_cache(const TextureMaker& maker) {
  std::optional<TextureId> old;
  {
    std::lock_guard lock(g_avatar_lock);
    old = g_avatar.texture;
    // Clearing the key also makes a worker still decoding drop its result.
    g_avatar = AvatarCache{};
  }
  if (old && maker.release) maker.release(*old);
}

}  // namespace drav::app
