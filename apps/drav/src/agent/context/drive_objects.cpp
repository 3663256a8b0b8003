#include "agent/context/drive_objects.h"

#include <string_view>
#include <utility>

#include "agent/context/rules_text.h"

namespace drav::agent {
namespace fs = std::filesystem;

namespace {

constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
    {".workflow.json", "workflow"}, {".prompt.json", "prompt"}, {".notebook.md", "notebook"},
    {".env.json", "env"},           {".rules.md", "rules"},
};

}  // namespace

void scan_drive_objects(const fs::path& folder, int depth, std::vector<DriveObject>& list) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    std::error_code e2;
    if (it->is_directory(e2)) {
      if (depth < 2) scan_drive_objects(it->path(), depth + 1, list);
      continue;
    }
    const std::string file = it->path().filename().string();
    for (const auto& [suffix, kind] : kKinds)
      if (file.ends_with(suffix)) {
        list.push_back({it->path(), drive_display_name(it->path()), std::string(kind)});
        break;
      }
  }
}

}  // namespace drav::agent
