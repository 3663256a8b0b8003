/*
 * Fills a new data or configuration folder from an older one. Both entry points return at once
 * when the target already holds a file that marks it as in use, so later runs copy nothing.
 * Otherwise the first older folder that qualifies, and is not the target itself, supplies a fixed
 * list of files and the missing entries of one subfolder. Copy errors are dropped, so one failing
 * file does not stop the rest.
 */
#include "startup/carry_over.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace drav::app {

namespace fs = std::filesystem;

namespace {

// Looks at a link itself, not its target: a dangling link counts as present. A path that can't be
// queried counts as absent.
bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

std::optional<fs::path> env_folder(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return fs::path(v);
}

// Two spellings of one folder are the same folder.
bool same_path(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  auto ca = fs::weakly_canonical(a, ec1);
  auto cb = fs::weakly_canonical(b, ec2);
  // Without both resolved paths only the spelling is compared: /a/./b equals /a/b, but links are
  // not followed.
  if (ec1 || ec2) return a.lexically_normal() == b.lexically_normal();
  return ca == cb;
}

void copy_over(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

void copy_missing_entries(const fs::path& from_dir, const fs::path& to_dir) {
  std::error_code ec;
  fs::directory_iterator it(from_dir, ec);
  if (ec) return;
  // Comes after the source has opened, so a missing source leaves no empty folder behind.
  fs::create_directories(to_dir, ec);
  for (const auto& entry : it) {
    auto target = to_dir / entry.path().filename();
    if (path_exists(target)) continue;
    std::error_code cec;
    if (entry.is_directory(cec)) continue;  // folders are not carried over
    fs::copy_file(entry.path(), target, fs::copy_options::none, cec);
  }
}

}  // namespace

void legacy_data_carry_over(const fs::path& root) {
  if (path_exists(root / "auth_token")) return;
  // Only the home folder is a candidate: a folder relative to wherever Drav was started could
  // plant a session token.
  std::vector<fs::path> candidates;
  if (auto home = env_folder("HOME")) candidates.push_back(*home / ".local" / "share" / "drav");
  for (const auto& old : candidates) {
    if (same_path(old, root) || !path_exists(old / "auth_token")) continue;
    std::error_code ec;
    fs::create_directories(root, ec);
    // Unlike the conversations, these replace files already in `root`; a name the old folder lacks
    // is left as it is there.
    for (std::string_view name : {"auth_token", "auth_email", "device_id"}) {
      if (path_exists(old / name)) copy_over(old / name, root / name);
    }
    ::chmod((root / "auth_token").c_str(), 0600);
    copy_missing_entries(old / "conversations", root / "conversations");
    return;
  }
}

void legacy_config_carry_over(const fs::path& dir) {
  static constexpr std::array<std::string_view, 6> kFiles = {
      "keys.json", "repos.json", "tab_settings.json", "default_tab_config", "settings.json",
      "permissions_ack"};
  // One of these is enough to stop: a folder holding just keys.json receives nothing.
  for (auto name : kFiles)
    if (path_exists(dir / name)) return;
  std::vector<fs::path> candidates;
  if (auto home = env_folder("HOME")) candidates.push_back(*home / ".drav");
  if (auto profile = env_folder("USERPROFILE")) candidates.push_back(*profile / ".drav");
  for (const auto& old : candidates) {
    std::error_code ec;
    if (same_path(old, dir) || !fs::is_directory(old, ec)) continue;
    fs::create_directories(dir, ec);
    for (auto name : kFiles) {
      if (!path_exists(dir / name) && path_exists(old / name)) copy_over(old / name, dir / name);
    }
    copy_missing_entries(old / "tab_configs", dir / "tab_configs");
    return;
  }
}

}  // namespace drav::app
