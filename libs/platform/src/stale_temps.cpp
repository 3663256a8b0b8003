#include "drav/platform/stale_temps.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "drav/core/atomic_file.h"
#include "drav/platform/process_tree.h"

namespace drav::platform {
namespace fs = std::filesystem;

namespace {

bool digits(std::string_view d) {
  return !d.empty() && d.size() <= 18 && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool stale(const fs::directory_entry& e, const TemporaryName& t) {
  std::error_code ec;
  return e.is_regular_file(ec) && !is_live_copy_of_this_program(t.owner);
}

}  // namespace

std::optional<TemporaryName> parse_temporary_name(std::string_view name) {
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(".tmp")) return std::nullopt;
  std::string_view rest = name.substr(1, name.size() - 5);
  auto dot = rest.rfind('.');
  if (dot == std::string_view::npos || !digits(rest.substr(dot + 1))) return std::nullopt;
  rest = rest.substr(0, dot);
  dot = rest.rfind('.');
  if (dot == std::string_view::npos || !digits(rest.substr(dot + 1))) return std::nullopt;
  const long long pid = std::stoll(std::string(rest.substr(dot + 1)));
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  if (dot == 0) return std::nullopt;  // no stem: not a name the writers make
  return TemporaryName{rest.substr(0, dot), static_cast<pid_t>(pid)};
}

namespace {

// Removes the leftovers in `folder` whose writer is gone (only those of `stem` when it is set)
// and, with `idle_reusable`, the reusable temps no writer holds.
void sweep_folder(const fs::path& folder, std::optional<std::string_view> stem, bool idle_reusable) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (auto t = parse_temporary_name(name)) {
      if ((!stem || t->stem == *stem) && stale(*it, *t)) {
        std::error_code gone;
        fs::remove(it->path(), gone);
      }
    } else if (idle_reusable && name.size() > 10 && name[0] == '.' && name.ends_with(".drav-tmp")) {
      (void)core::remove_idle_temp(it->path());
    }
  }
}

}  // namespace

void remove_stale_temporaries(const fs::path& folder) { sweep_folder(folder, std::nullopt, false); }

namespace {

// True the first time `key` is asked for in this process.
bool first_time(const std::string& key) {
  static std::mutex lock;
  static auto* done = new std::unordered_set<std::string>;  // never destroyed: writers may run at exit
  std::lock_guard l(lock);
  return done->insert(key).second;
}

}  // namespace

void remove_stale_temporaries_of(const fs::path& target) {
  if (!first_time("of " + target.lexically_normal().native())) return;
  sweep_folder(core::atomic_target_folder(target), core::atomic_temp_stem(target), false);
}

void sweep_temporaries(const fs::path& folder) { sweep_folder(folder, std::nullopt, true); }

void sweep_temporaries_once(const fs::path& folder) {
  if (first_time("in " + folder.lexically_normal().native())) sweep_temporaries(folder);
}

}  // namespace drav::platform
