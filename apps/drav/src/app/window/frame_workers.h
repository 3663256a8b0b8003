#pragma once
// Work the frame starts on detached threads: the account picture. Workers only decode and gather; textures are made on the GUI thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "drav/core/image_decode.h"

namespace drav::app {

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
// From any thread: the picture is loaded again on the next call above, which also hands the
// old texture back on the window's thread.
void forget_avatar_picture();

}  // namespace drav::app
