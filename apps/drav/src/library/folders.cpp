/*
 * Finds the project root above a folder, recognises the home folder, and builds the paths where
 * library items are kept.
 */
#include "library/folders.h"

#include <cstdlib>
#include <system_error>

#include "settings/data_dirs.h"

namespace drav::library {
namespace fs = std::filesystem;

fs::path project_root_of(const fs::path& folder) {
  std::error_code ec;
  for (fs::path dir = folder; !dir.empty(); dir = dir.parent_path()) {
    // An entry of any kind counts, be it a folder, a file or a link. One that cannot be examined
    // sets ec and the walk goes on upward.
    if (fs::symlink_status(dir / ".git", ec).type() != fs::file_type::not_found && !ec) return dir;
    // The parent of a root is the root itself, so without this the loop would not end.
    if (dir == dir.parent_path()) break;
  }
  return folder;
}

// The plain comparison comes first because canonical fails for paths that do not exist; two equal
// missing paths still match.
bool same_path(const fs::path& a, const fs::path& b) {
  if (a == b) return true;
  std::error_code ea, eb;
  const fs::path ca = fs::canonical(a, ea), cb = fs::canonical(b, eb);
  return !ea && !eb && ca == cb;
}

bool is_home_dir(const fs::path& folder) {
  const fs::path& config = settings::config_dir();
  if (!config.empty() && same_path(folder, config.parent_path())) return true;
  for (const char* var : {"HOME", "USERPROFILE"}) {
    const char* v = std::getenv(var);
    if (v && *v && same_path(folder, fs::path(v))) return true;
  }
  return false;
}

fs::path team_shared_library_dir() { return settings::account_dir() / "team-shared" / "library"; }

Result<fs::path> project_library_dir(bool project, const std::optional<fs::path>& folder,
                                     std::string_view name) {
  if (!project) return settings::config_dir() / std::string(name);
  fs::path base;
  if (folder && !folder->empty()) {
    base = *folder;
  } else {
    std::error_code ec;
    base = fs::current_path(ec);
    if (ec) return fail("Drav could not read the working folder (" + ec.message() + ").", io_kind_from_errno(ec.value()));
  }
  // With .git in /work/app, a base of /work/app/src and the name skills give
  // /work/app/.drav/skills.
  return project_root_of(base) / ".drav" / std::string(name);
}

}  // namespace drav::library
