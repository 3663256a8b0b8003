#include "app/window/frame_workers.h"

#include <mutex>

#include "drav/core/thread.h"

namespace drav::app {
namespace {

std::mutex g_context_lock;
// Keyed by the path itself: the frame asks every frame, and a lookup builds no string.
std::map<std::filesystem::path, SessionContextEntry> g_contexts;
SessionContextHooks g_hooks;

SessionContext default_gather(const std::filesystem::path&) { return {}; }

void default_start(std::function<void()> body) {
  if (!core::spawn_named("drav-session-context", std::move(body))) {
    // The frame firewall handles a refused thread as a failed frame.
    throw std::runtime_error("failed to spawn thread");
  }
}

ContextClock::time_point hook_now() { return g_hooks.now ? g_hooks.now() : ContextClock::now(); }

struct AvatarCache {
  std::optional<std::string> key;
  bool loading = false;
  std::optional<core::DecodedImage> decoded;  // waiting for its texture
  std::optional<TextureId> texture;
};
std::mutex g_avatar_lock;
AvatarCache g_avatar;

}  // namespace

SessionContextHooks set_session_context_hooks(SessionContextHooks hooks) {
  std::lock_guard lock(g_context_lock);
  std::swap(g_hooks, hooks);
  return hooks;
}

bool spawn_session_context_worker(const std::filesystem::path& folder) {
  std::function<SessionContext(const std::filesystem::path&)> gather;
  std::function<void(std::function<void()>)> start;
  {
    std::lock_guard lock(g_context_lock);
    const ContextClock::time_point now = hook_now();
    auto it = g_contexts.find(folder);
    if (it != g_contexts.end()) {
      if (it->second.refreshing || now - it->second.refreshed_at < kSessionContextRefresh) return false;
      it->second.refreshing = true;
    } else {
      g_contexts[folder] = SessionContextEntry{{}, true, now};
    }
    gather = g_hooks.gather ? g_hooks.gather : default_gather;
    start = g_hooks.start ? g_hooks.start : default_start;
  }
  start([folder, gather] {
    SessionContext ctx = gather(folder);
    std::lock_guard lock(g_context_lock);
    g_contexts[folder] = SessionContextEntry{std::move(ctx), false, hook_now()};
  });
  return true;
}

std::optional<SessionContext> cached_session_context(const std::filesystem::path& folder) {
  std::lock_guard lock(g_context_lock);
  auto it = g_contexts.find(folder);
  if (it == g_contexts.end()) return std::nullopt;
  return it->second.context;
}

void clear_session_context_cache() {
  std::lock_guard lock(g_context_lock);
  g_contexts.clear();
}

AttachmentRoom attachment_room(bool job_pending, std::size_t attached, std::uint64_t attached_bytes) {
  if (job_pending) return {"Still attaching the last files \u2014 try again in a moment", 0, 0};
  if (attached >= kMaxAttachments) return {"At most 10 images fit in one message", 0, 0};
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
    if (g_avatar.key == account_key) g_avatar.texture = id;
    else if (maker.release) maker.release(id);
  }
  std::lock_guard lock(g_avatar_lock);
  return g_avatar.key == account_key ? g_avatar.texture : std::nullopt;
}

void reset_avatar_cache(const TextureMaker& maker) {
  std::optional<TextureId> old;
  {
    std::lock_guard lock(g_avatar_lock);
    old = g_avatar.texture;
    g_avatar = AvatarCache{};
  }
  if (old && maker.release) maker.release(*old);
}

}  // namespace drav::app
