/*
 * Finds the user's Downloads folder and copies a file into it under a name that is still free. The
 * public entry resolves the folder on the calling thread, then hands the blocking copy to a named
 * worker, which reports a single sentence about the outcome. The copy opens its source first, then
 * makes the folder, then tries names until one can be created exclusively. Failures come back as
 * text for the user, not as error codes.
 */
#include "agent/ui/cards/downloads_copy.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "agent/harness/text_helpers.h"
#include "agent/ui/helpers/link_feedback.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/platform/file_io.h"

namespace drav::agent {

namespace {

// A variable that is set but empty counts as unset, so callers fall through to their next choice
// instead of building a path from nothing.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

// XDG_DOWNLOAD_DIR="$HOME/…" or an absolute path, as xdg-user-dirs writes it.
std::optional<std::filesystem::path> xdg_download_dir(const std::string& home) {
  std::filesystem::path config = env("XDG_CONFIG_HOME").value_or(home + "/.config");
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = core::trim(line);
    constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
    // The first line with this key decides: if its value is malformed or relative, the search ends
    // with none and the caller falls back to `$HOME/Downloads`.
    if (!l.starts_with(kKey)) continue;
    l.remove_prefix(kKey.size());
    // The size test keeps a lone quote, which is both front and back, from reaching the substr
    // below with a length of 1 − 2.
    if (l.size() < 2 || l.front() != '"' || l.back() != '"') return std::nullopt;
    l = l.substr(1, l.size() - 2);
    // Drops the 5 characters of `$HOME`: with home `/home/u`, `$HOME/Files` becomes
    // `/home/u/Files`.
    if (l.starts_with("$HOME")) return std::filesystem::path(home + std::string(l.substr(5)));
    if (l.starts_with("/")) return std::filesystem::path(l);
    return std::nullopt;
  }
  return std::nullopt;
}

// A path that ends in a separator has no file name, so a fixed word stands in and the target name
// is never empty.
std::string file_name_of(const std::filesystem::path& p) {
  std::string name = p.filename().string();
  return name.empty() ? "download" : name;
}

std::string saving_failed(const std::string& name, std::string_view why) {
  return "Couldn't save " + name + " to Downloads \xE2\x80\x94 " + std::string(why);
}

}  // namespace

std::optional<std::filesystem::path> downloads_folder() {
  if (auto profile = env("USERPROFILE")) return std::filesystem::path(*profile) / "Downloads";
  auto home = env("HOME");
  if (!home) return std::nullopt;
  if (auto xdg = xdg_download_dir(*home)) return xdg;
  return std::filesystem::path(*home) / "Downloads";
}

std::string save_copy_in_folder(const std::filesystem::path& source, const std::filesystem::path& folder,
                                const ChosenNameHook& chosen) {
  const std::string name = file_name_of(source);
  auto src = platform::open_for_read(source);
  if (!src) {
    const int err = src.error().os_code;
    // Either the file or a folder on its way is gone, which gets a plainer message than the
    // system's error text.
    if (err == ENOENT || err == ENOTDIR) return name + " is no longer on disk";
    return saving_failed(name, std::strerror(err));
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return "Couldn't open your Downloads folder \xE2\x80\x94 " + ec.message();
  // Each taken name is skipped on the next look, so this ends after at most the 1,000 names.
  for (int attempt = 0; attempt <= 1000; ++attempt) {
    auto target = relay::unique_path_in_folder(folder, name);
    if (!target) break;
    if (chosen) chosen(*target);
    auto dst = platform::create_new_file(*target, 0666);
    if (!dst) {
      // Another program took the name after it was chosen, so look for the next free one. Other
      // errors would not go away with a new name and end the copy.
      if (dst.error().os_code == EEXIST) continue;
      return saving_failed(name, std::strerror(dst.error().os_code));
    }
    if (auto copied = platform::copy_file_contents(src->get(), dst->get()); !copied) {
      (void)platform::remove_file(*target);  // no half file left behind
      return saving_failed(name, std::strerror(copied.error().os_code));
    }
    return "Saved " + target->filename().string() + " to Downloads";
  }
  return "Too many copies of " + name + " in Downloads already";
}

void copy_to_downloads(const std::filesystem::path& source, NoticeFn notice) {
  if (!notice) notice = [](std::string t) { push_toast(std::move(t)); };
  auto folder = downloads_folder();
  if (!folder) {
    notice("Couldn't find your Downloads folder");
    return;
  }
  // The path, folder and notice are captured by value because the worker can outlive this call.
  // The notice therefore runs on the worker thread, except for the failures reported here
  // directly.
  auto started = core::spawn_named("downloads-copy", [source, folder = *folder, notice] {
    notice(save_copy_in_folder(source, folder));
  });
  if (!started) notice(saving_failed(file_name_of(source), "could not start a worker"));
}

}  // namespace drav::agent
