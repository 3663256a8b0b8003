/*
 * Finds programs by name in a colon-separated search path, lists the names in its folders, and
 * picks a default folder. The single lookup and the listing share split_search_path, so both skip
 * empty fields. The name set and the default folder are worked out once per process and kept, so
 * later changes to the environment or working directory do not show.
 */
#include "drav/platform/path_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "drav/core/utf8.h"

namespace drav::platform {
namespace {

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::vector<std::string> split_search_path(std::string_view path_value) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The "<=" lets a trailing colon make one last, empty pass: "/bin::/usr:" yields "/bin" and
  // "/usr".
  while (start <= path_value.size()) {
    std::size_t end = path_value.find(':', start);
    if (end == std::string_view::npos) end = path_value.size();
    if (end > start) out.emplace_back(path_value.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool is_executable_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // AT_EACCESS tests the effective user and group, where plain access would test the real ones.
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path_value) {
  // A slash is refused because joining an absolute name would discard the folder.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  for (const auto& folder : split_search_path(path_value)) {
    std::filesystem::path candidate = std::filesystem::path(folder) / std::string(name);
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::set<std::string> list_path_command_names(std::string_view path_value) {
  std::set<std::string> names;
  for (const auto& folder : split_search_path(path_value)) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) continue;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      // A read error ends this folder only; names already taken from it stay.
      if (ec) break;
      // Entries are not tested for being executable, so the set can hold names find_on_path
      // rejects.
      names.insert(core::from_utf8_lossy(it->path().filename().native()));
    }
  }
  return names;
}

const std::set<std::string>& path_command_names(
    const std::function<std::optional<std::string>()>& captured_path) {
  static std::once_flag once;
  static std::set<std::string> names;
  // Only the first completed call uses its captured_path; later arguments are ignored. If it
  // throws, the next call tries again.
  std::call_once(once, [&] {
    std::optional<std::string> value;
    if (captured_path) value = captured_path();
    if (!value || value->empty()) value = env_value("PATH");
    if (value) names = list_path_command_names(*value);
  });
  return names;
}

std::filesystem::path pane_folder_from(const std::optional<std::filesystem::path>& current,
                                       const std::optional<std::string>& userprofile,
                                       const std::optional<std::string>& home) {
  // A known current folder wins; empty strings count as unset, so the result is never empty on
  // their account.
  if (current) return *current;
  if (userprofile && !userprofile->empty()) return *userprofile;
  if (home && !home->empty()) return *home;
  return "/";
}

const std::filesystem::path& default_pane_folder() {
  static const std::filesystem::path folder = [] {
    std::error_code ec;
    std::optional<std::filesystem::path> current;
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) current = cwd;
    return pane_folder_from(current, env_value("USERPROFILE"), env_value("HOME"));
  }();
  return folder;
}

}  // namespace drav::platform
