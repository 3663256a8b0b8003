/*
 * Keeps a mutex-guarded, process-wide list of folders and tells whether a path lies in one.
 */
#include "startup/review_roots.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace drav::app {
namespace {

std::mutex g_mu;
std::vector<std::filesystem::path>& roots() {
  // Never deleted, so lookups still work while other statics are destroyed at exit.
  static auto* r = new std::vector<std::filesystem::path>();
  return *r;
}

// Compares normalized components without touching the disk: root "/tmp/pr" holds "/tmp/pr/a" but
// not "/tmp/pr2".
bool inside(const std::filesystem::path& path, const std::filesystem::path& root) {
  const auto p = path.lexically_normal();
  const auto r = root.lexically_normal();
  auto pi = p.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
    if (ri->empty() && std::next(ri) == r.end()) return true;  // a trailing separator
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

}  // namespace

void register_review_root(const std::filesystem::path& folder) {
  std::lock_guard lock(g_mu);
  roots().push_back(folder);
}

bool is_review_root(const std::filesystem::path& path) {
  std::lock_guard lock(g_mu);
  return std::any_of(roots().begin(), roots().end(), [&](const auto& r) { return inside(path, r); });
}

}  // namespace drav::app
