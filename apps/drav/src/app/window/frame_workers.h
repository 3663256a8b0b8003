#pragma once
// Work the frame starts on detached threads: the folder session-context cache and the
// account picture. Workers only decode and gather; textures are made on the GUI thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "drav/core/image_decode.h"

namespace drav::app {

// What a folder's session context holds for the agent; gathered by the agent's code.
struct SessionContext {
  std::optional<std::string> git_branch;
  std::string text;
};

using ContextClock = std::chrono::steady_clock;
inline constexpr std::chrono::seconds kSessionContextRefresh{5};

struct SessionContextEntry {
  SessionContext context;
  bool refreshing = false;
  ContextClock::time_point refreshed_at{};
};

struct SessionContextHooks {
  std::function<SessionContext(const std::filesystem::path&)> gather;
  std::function<ContextClock::time_point()> now;
  // Starts the worker; the default is a detached thread.
  std::function<void(std::function<void()>)> start;
};
// Tests replace the gatherer, clock and thread start; returns the hooks in place before.
SessionContextHooks set_session_context_hooks(SessionContextHooks hooks);

// Starts a refresh for the folder unless one runs or the last one is under 5 s old; answers
// whether it started one.
bool spawn_session_context_worker(const std::filesystem::path& folder);
std::optional<SessionContext> cached_session_context(const std::filesystem::path& folder);
void clear_session_context_cache();

// The room a new drop or paste of attachments has on the message being composed.
inline constexpr std::size_t kMaxAttachments = 10;
inline constexpr std::uint64_t kAttachmentBudget = 10ull * 1024 * 1024;
struct AttachmentRoom {
  std::optional<std::string> refusal;  // a notice when nothing may be attached now
  std::size_t slots = 0;
  std::uint64_t bytes = 0;
};
// A job still running refuses; a full message refuses; else the free slots and the bytes
// left of 10 MiB (0 once the attachments exceed it).
AttachmentRoom attachment_room(bool job_pending, std::size_t attached, std::uint64_t attached_bytes);

// The account picture: decoded on a worker, turned into a texture on the GUI thread.
using TextureId = std::uint64_t;
struct TextureMaker {
  std::function<TextureId(const core::DecodedImage&)> make;
  std::function<void(TextureId)> release;
};

// The first call for an account key starts the load of its picture file; later calls for
// that key give the texture once it is made (none while loading or without a picture). A
// result for a key that is no longer the current one is dropped.
std::optional<TextureId> account_avatar_texture(const std::string& account_key, const std::filesystem::path& picture,
                                                const TextureMaker& maker, std::function<void()> repaint = {});
// Forgets the picture (sign-out, photo cache cleared); its texture goes back to the maker.
void reset_avatar_cache(const TextureMaker& maker);

}  // namespace drav::app
