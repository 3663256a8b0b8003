#include "agent/mcp_serve/folder_grant.h"

#include <cstdlib>
#include <memory>

#include "drav/core/unicode.h"

namespace drav::mcp_serve {

namespace {

// realpath resolves links, so a link into a granted folder counts as that folder and a link
// out of it does not; a path that does not resolve is taken as given.
std::filesystem::path canonical_or_given(const std::filesystem::path& p) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(p.c_str(), nullptr), &std::free);
  if (!real) return p.lexically_normal();
  return std::filesystem::path(real.get());
}

bool inside(const std::filesystem::path& folder, const std::filesystem::path& root) {
  auto f = folder.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (r->empty()) continue;  // the empty last element of a root ending in "/"
    if (f == folder.end() || *f != *r) return false;
  }
  return true;
}

}  // namespace

FolderAccess folder_grant_access(const std::vector<settings::McpFolderGrant>& grants, const std::filesystem::path& folder) {
  const auto here = canonical_or_given(folder);
  FolderAccess a;
  for (const auto& g : grants) {
    const auto path = core::trim(g.path);
    if (path.empty() || !std::filesystem::path(path).is_absolute()) continue;
    if (!inside(here, canonical_or_given(std::filesystem::path(path)))) continue;
    a.edit = a.edit || g.edit;
    a.run = a.run || g.run;
  }
  return a;
}

}  // namespace drav::mcp_serve
