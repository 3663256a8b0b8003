#include "app/account/local_wipe.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "drav/core/log_sink.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"
#include "settings/hooks.h"

namespace drav::app {

namespace fs = std::filesystem;

namespace {

// The part after the last dot; none for no dot or only a leading one.
std::string_view extension_of(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool has_dotted(std::string_view name, std::string_view word) {
  const std::string needle = "." + std::string(word) + ".";
  return name.find(needle) != std::string_view::npos;
}

}  // namespace

WipeEntry classify_wipe_entry(std::string_view name) {
  const auto ext = extension_of(name);
  const bool has_ext = name.rfind('.') != std::string_view::npos && name.rfind('.') != 0;
  if (name.find(".events.jsonl") != std::string_view::npos || ext == "sqlite" || ext == "ckpt" ||
      (name.size() >= 18 && name.starts_with("deleted.tombstones")))
    return WipeEntry::Companion;
  if (!has_ext) return WipeEntry::Keep;
  if (ext == "json" || ext == "corrupt" || ext == "superseded") return WipeEntry::Conversation;
  if (has_dotted(name, "corrupt") || has_dotted(name, "superseded")) return WipeEntry::Conversation;
  return WipeEntry::Keep;
}

std::uint64_t delete_local_data() {
  std::error_code ec;
  const fs::path conversations = settings::account_conversations_dir();
  fs::remove_all(conversations / "evicted", ec);
  const fs::path root = settings::user_data_root();
  fs::remove_all(root / "mcp-tasks", ec);
  // The log's own switch is no path: with it off the logs that were written still go.
  const fs::path log = root / "support.log";
  fs::remove(log, ec);
  fs::remove(core::support_log_predecessor(log), ec);

  std::uint64_t removed = 0;
  fs::directory_iterator it(conversations, ec);
  if (ec) {
    settings::invalidate_conversation_list_cache();
    return 0;
  }
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code kind_ec;
    if (it->is_directory(kind_ec)) continue;  // an empty folder would go with remove()
    const auto name = core::from_utf8_lossy(it->path().filename().native());
    switch (classify_wipe_entry(name)) {
      case WipeEntry::Companion: fs::remove(it->path(), ec); break;
      case WipeEntry::Conversation:
        if (fs::remove(it->path(), ec) && !ec) ++removed;
        break;
      case WipeEntry::Keep: break;
    }
  }
  settings::invalidate_conversation_list_cache();
  return removed;
}

void forget_pane_conversation_files(pane::Pane& pane) {
  pane.recent_conversations.clear();
  pane.current_conversation_file.reset();
  settings::invalidate_conversation_list_cache();
}

void run_local_wipe_request(bool& request, std::vector<Tab>& tabs) {
  if (!std::exchange(request, false)) return;
  (void)delete_local_data();  // the count is for callers that report it; this one shows none
  for (auto& tab : tabs) for_each_pane(tab.root, [](pane::Pane& p) { forget_pane_conversation_files(p); });
}

}  // namespace drav::app
