/*
 * Finds the path of a browser this user can run. DRAV_BROWSER decides alone when it is set;
 * otherwise the first of kBrowserCommandNames that resolves is taken. Absolute paths are checked
 * directly, and other names are tried in each PATH folder in order.
 */
#include "drav/platform/browser_lookup.h"

#include <cstdlib>
#include <string>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/path_search.h"

namespace drav::platform {
namespace {

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::optional<std::filesystem::path> resolve_executable_path(std::string_view name) {
  std::string n(name);
  if (n.starts_with("~/") || n.starts_with("~\\")) {
    std::optional<std::string> home = env_text("HOME");
    // USERPROFILE is read only when HOME is unset. With HOME=/home/u, "~/bin/x" becomes
    // /home/u/bin/x; with no usable home the tilde stays as written.
    if (!home) home = env_text("USERPROFILE");
    if (home && !home->empty()) n = (std::filesystem::path(*home) / n.substr(2)).string();
  }
  // Browser commands on Linux are links into the package's folder, so a link is followed to
  // its final target, which must be a regular file this user may run.
  const std::filesystem::path p(n);
  if (p.is_absolute()) {
    if (is_executable_file(p)) return p;
    return std::nullopt;
  }
  // An empty name joined to a folder would name the folder itself.
  if (n.empty()) return std::nullopt;
  const auto path = env_text("PATH");
  if (!path) return std::nullopt;
  for (const auto& folder : split_search_path(*path)) {
    std::filesystem::path candidate = std::filesystem::path(folder) / p;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> look_up_browser() {
  if (auto v = env_text("DRAV_BROWSER")) {
    const std::string value = core::from_utf8_lossy(*v);
    const std::string_view t = core::trim(value);
    // Set but blank means no browser at all; the known names are not tried.
    if (t.empty()) return std::nullopt;
    return resolve_executable_path(t);
  }
  for (std::string_view name : kBrowserCommandNames)
    if (auto found = resolve_executable_path(name)) return found;
  return std::nullopt;
}

}  // namespace drav::platform
