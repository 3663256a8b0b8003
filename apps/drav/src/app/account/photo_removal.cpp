#include "app/account/photo_removal.h"

#include "app/account/avatar.h"
#include "app/window/frame_workers.h"
#include "drav/core/thread.h"

namespace drav::app {

PhotoRemoval remove_profile_photo(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    return fail("Couldn't remove the photo (" + ec.message() + ")", io_kind_from_errno(ec.value()));
  return std::string("Photo removed");
}

void clear_profile_photo_cache() { forget_avatar_picture(); }

void remove_photo_job(std::string account_folder, core::Sender<PhotoRemoval> answer) {
  PhotoRemoval r = remove_profile_photo(avatar_path(account_folder));
  if (r) clear_profile_photo_cache();
  (void)answer.send(std::move(r));  // a page that has gone drops it
}

core::Receiver<PhotoRemoval> start_remove_photo_job(std::string account_folder) {
  auto [tx, rx] = core::make_channel<PhotoRemoval>(std::optional<std::size_t>(1));
  core::spawn_named_or_log("photo-remove", [folder = std::move(account_folder), tx = std::move(tx)]() mutable {
    remove_photo_job(std::move(folder), std::move(tx));
  });
  return std::move(rx);
}

}  // namespace drav::app
