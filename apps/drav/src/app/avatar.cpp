#include "app/avatar.h"

#include "settings/data_dirs.h"

namespace drav::app {

std::filesystem::path avatar_path(std::string_view account_folder) {
  return settings::user_data_root() / "accounts" / std::string(account_folder) / "avatar.png";
}

}  // namespace drav::app
