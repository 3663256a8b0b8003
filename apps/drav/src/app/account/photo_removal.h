#pragma once
// Removing the account's profile photo on a worker thread.
#include <filesystem>
#include <string>
#include <string_view>

#include "drav/core/channel.h"
#include "drav/core/result.h"

namespace drav::app {

using PhotoRemoval = Result<std::string>;  // "Photo removed" or the failure text

// A missing file counts as removed.
PhotoRemoval remove_profile_photo(const std::filesystem::path& path);
// Drops the photo held in memory, so the next frame loads it again.
void clear_profile_photo_cache();

// The worker's body: removes the account's avatar.png, clears the cache on success, answers once.
void remove_photo_job(std::string account_folder, core::Sender<PhotoRemoval> answer);
// Starts it on a detached thread; a thread that cannot start leaves a closed channel.
core::Receiver<PhotoRemoval> start_remove_photo_job(std::string account_folder);

}  // namespace drav::app
