#include "app/settings_view/library_store.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "agent/context/library_index.h"
#include "agent/mcp/mcp_import.h"
#include "agent/mcp/server_list.h"
#include "agent/mcp/sources.h"
#include "agent/prompt_run.h"
#include "agent/relay_client/tools/skill_library.h"
#include "library/cache.h"
#include "library/scan.h"
#include "library/create.h"
#include "library/settings_file.h"
#include "library/skill_import.h"
#include "library/skill_install.h"
#include "drav/core/atomic_file.h"
#include "drav/core/clock.h"
#include "drav/core/file_read.h"
#include "drav/core/thread.h"
#include "drav/core/json/value.h"
#include "drav/core/sha256.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"

namespace drav::app {
namespace fs = std::filesystem;
using Json = json::Value;

namespace {

constexpr std::size_t kMaxFileBytes = 16u << 20;


struct PublishedIndex {
  std::shared_ptr<const LibraryIndex> index;
  core::Clock::SteadyTime stamped{};
  bool rescanning = false;
};

struct PublishedIndexes {
  std::mutex lock;
  std::map<fs::path, PublishedIndex> by_folder;
  // Bumped by every publish and every library write of the program: a background rescan that
  // began before one read the files as they were, so its list is thrown away rather than
  // replacing what a job just published (the page's pending switch and open review rest on it).
  std::uint64_t generation = 0;
  const core::Clock* clock = nullptr;
  std::function<LibraryIndex(const std::optional<fs::path>&)> scanner;
  core::Clock::SteadyTime now() const { return clock ? clock->steady_now() : std::chrono::steady_clock::now(); }
};
PublishedIndexes& published() {
  static auto* p = new PublishedIndexes;  // jobs may outlive the statics' teardown
  return *p;
}

LibraryItemKind page_kind(library::LibraryKind kind) {
  return kind == library::LibraryKind::skill    ? LibraryItemKind::Skill
         : kind == library::LibraryKind::prompt ? LibraryItemKind::Prompt
                                                : LibraryItemKind::McpServer;
}

// The page's record of a library item.
LibraryItem page_item(const library::LibraryItem& it) {
  LibraryItem item;
  item.name = it.name;
  item.description = it.description;
  item.title = it.title;
  item.path = it.path;
  item.import = {it.imported_from, it.imported_at, it.sha256};
  item.imported_from = it.imported_from;
  for (const std::string& f : it.files) item.scripts.push_back(fs::path(f).filename().string());
  item.enabled = it.enabled;
  item.kind = page_kind(it.kind);
  if (it.mcp) item.mcp = McpDefinition{it.mcp->command, it.mcp->args, it.mcp->url, it.mcp->env_names};
  item.source = static_cast<LibrarySource>(it.source);
  return item;
}

LibraryIndex scan_library(const std::optional<fs::path>& folder) {
  const library::LibraryIndex found = library::scan_library(folder);
  LibraryIndex index;
  index.problems = found.warnings;
  std::vector<LibraryItem> items;
  items.reserve(found.items->size());
  for (const library::LibraryItem& it : *found.items) items.push_back(page_item(it));
  index.items = std::make_shared<const std::vector<LibraryItem>>(std::move(items));
  return index;
}

void caches_changed() {
  {
    auto& p = published();
    std::lock_guard g(p.lock);
    ++p.generation;
    for (auto& [key, e] : p.by_folder) e.stamped -= std::chrono::seconds(10);  // due at the next look-up
  }
  agent::mcp::invalidate_library_caches();
  library::expire_library_caches();
}

}  // namespace

ImportRecord ImportRecord::read_fields(std::string_view json_text) {
  ImportRecord r;
  auto v = json::parse_value(json_text);
  if (!v || !v->is_object()) return r;
  for (auto [key, field] : {std::pair{"imported_from", &r.imported_from}, std::pair{"imported_at", &r.imported_at},
                            std::pair{"sha256", &r.sha256}})
    if (auto it = v->find(key); it != v->end() && it->is_string()) *field = it->get<std::string>();
  return r;
}

std::string library_quoted(std::string_view name) { return fmt::format("\u201c{}\u201d", name); }

bool has_md_extension(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext.size() == 3 && (ext[1] | 0x20) == 'm' && (ext[2] | 0x20) == 'd';
}

std::string_view library_kind_noun(LibraryItemKind kind) {
  switch (kind) {
    case LibraryItemKind::Skill: return "skill";
    case LibraryItemKind::Prompt: return "prompt";
    case LibraryItemKind::McpServer: return "MCP server";
  }
  return "skill";
}

std::string ImportSource::label() const { return kind == Kind::Text ? text : path.string(); }

namespace {

// Under the lock: a folder without an index, or with one 5 s old and no rescan running, is
// rescanned on a new thread.
void rescan_if_due(PublishedIndexes& p, const fs::path& key) {
  auto it = p.by_folder.find(key);
  if (it != p.by_folder.end() && (it->second.rescanning || p.now() - it->second.stamped < library::kLibraryRefresh))
    return;
  if (it == p.by_folder.end()) it = p.by_folder.emplace(key, PublishedIndex{}).first;
  it->second.rescanning = true;
  const std::uint64_t began = p.generation;
  auto scanner = p.scanner;
  auto rescan = [key, began, scanner] {
    const std::optional<fs::path> folder = key.empty() ? std::nullopt : std::optional<fs::path>(key);
    auto index = std::make_shared<const LibraryIndex>(scanner ? scanner(folder) : scan_library(folder));
    auto& q = published();
    std::lock_guard g(q.lock);
    PublishedIndex& e = q.by_folder[key];
    e.rescanning = false;
    if (q.generation != began) return;  // stale: the next due look-up starts a fresh one
    e.index = std::move(index);
    e.stamped = q.now();
  };
  if (!core::spawn_named("drav-library", std::move(rescan))) {
    it->second.rescanning = false;
    it->second.stamped = p.now();  // try again after the usual wait, not on every frame
  }
}

}  // namespace

std::shared_ptr<const LibraryIndex> library_for_folder(const std::optional<fs::path>& folder) {
  static const auto empty = std::make_shared<const LibraryIndex>();
  const fs::path key = folder.value_or(fs::path());
  auto& p = published();
  std::lock_guard g(p.lock);
  rescan_if_due(p, key);
  auto it = p.by_folder.find(key);
  return it == p.by_folder.end() || !it->second.index ? empty : it->second.index;
}

void set_library_cache_clock(const core::Clock* clock) {
  auto& p = published();
  std::lock_guard g(p.lock);
  p.clock = clock;
}

std::function<LibraryIndex(const std::optional<fs::path>&)> set_library_page_scanner_for_tests(
    std::function<LibraryIndex(const std::optional<fs::path>&)> scanner) {
  auto& p = published();
  std::lock_guard g(p.lock);
  std::swap(p.scanner, scanner);
  return scanner;
}

std::vector<LibraryItem> usable_prompts_of_index(const LibraryIndex& index) {
  std::vector<LibraryItem> out;
  for (const LibraryItem& it : *index.items) {
    if (it.kind != LibraryItemKind::Prompt) continue;
    std::erase_if(out, [&](const LibraryItem& k) { return k.name == it.name; });
    out.push_back(it);
  }
  std::erase_if(out, [](const LibraryItem& k) { return agent::is_builtin_slash_command("/" + k.name); });
  return out;
}

std::string prompt_display_title(const LibraryItem& prompt) {
  if (prompt.title && !core::trim(*prompt.title).empty()) return std::string(core::trim(*prompt.title));
  return "/" + prompt.name;
}

void publish_library_index(const std::optional<fs::path>& folder, std::shared_ptr<const LibraryIndex> index) {
  auto& p = published();
  std::lock_guard g(p.lock);
  PublishedIndex& e = p.by_folder[folder.value_or(fs::path())];
  e.index = std::move(index);
  e.stamped = p.now();
  ++p.generation;
}

std::shared_ptr<const LibraryIndex> load_library_shared(const std::optional<fs::path>& folder) {
  auto index = std::make_shared<const LibraryIndex>(scan_library(folder));
  publish_library_index(folder, index);
  return index;
}

std::optional<std::string> set_library_item_enabled(LibraryItemKind kind, std::string_view name, bool on,
                                                    const std::optional<fs::path>& folder) {
  const library::LibraryKind lib_kind = kind == LibraryItemKind::Skill    ? library::LibraryKind::skill
                                        : kind == LibraryItemKind::Prompt ? library::LibraryKind::prompt
                                                                          : library::LibraryKind::mcp;
  std::vector<library::LibraryEntry> entries;
  library::find_library_entries(lib_kind, name, *library::load_library_shared(folder), entries);
  if (entries.empty()) return fmt::format("There is no {} named \"{}\" in the Library.", library_kind_noun(kind), name);
  // The key as the library lists the first match.
  const std::string key = entries.front().trust.key;
  library::LibrarySettings saved;
  auto failed = library::update_library_state([&](library::LibrarySettings& s) {
    on ? library::turn_on(s, key, entries) : library::turn_off(s, key);
    saved = s;
  });
  if (failed) return failed;  // the file and the cached indexes stay as they were
  library::apply_library_settings(saved);
  {
    // The page's indexes follow the switched copies at once; a rescan that read the old file is dropped.
    auto& p = published();
    std::lock_guard g(p.lock);
    ++p.generation;
    for (auto& [at, e] : p.by_folder) {
      const auto fresh = library::cached_library_for(at.empty() ? std::nullopt : std::optional<fs::path>(at));
      if (!fresh || !e.index) continue;
      std::map<std::tuple<LibraryItemKind, std::string_view, std::string>, bool> state;
      for (const library::LibraryItem& it : *fresh->items)
        state.emplace(std::tuple{page_kind(it.kind), std::string_view(it.name), it.path ? it.path->string() : ""}, it.enabled);
      auto items = std::make_shared<std::vector<LibraryItem>>(*e.index->items);
      for (LibraryItem& it : *items)
        if (auto m = state.find({it.kind, it.name, it.path ? it.path->string() : ""}); m != state.end()) it.enabled = m->second;
      auto index = std::make_shared<LibraryIndex>(*e.index);
      index->items = std::move(items);
      e.index = std::move(index);
    }
  }
  agent::age_library_cache();  // its items carry no trust records to switch in place
  agent::mcp::forget_library_servers();
  agent::mcp::forget_mcp_server_list();
  return std::nullopt;
}

std::expected<std::vector<LibraryItem>, std::string> import_skills(const ImportSource& source, bool project,
                                                                   const std::optional<fs::path>& folder) {
  library::SkillImportSource from;
  from.kind = source.kind == ImportSource::Kind::Folder ? library::SkillImportSource::Kind::Folder
              : source.kind == ImportSource::Kind::Zip  ? library::SkillImportSource::Kind::Zip
                                                        : library::SkillImportSource::Kind::Url;
  from.text = source.text;
  from.path = source.path;
  auto imported = library::import_skills(from, project, folder);
  caches_changed();
  // The page words a source without skills as its own answer, not as a failure.
  if (!imported && imported.error() == library::no_skill_found_message(from.label())) return std::vector<LibraryItem>{};
  if (!imported) return std::unexpected(imported.error());
  std::vector<LibraryItem> out;
  for (const library::LibraryItem& it : *imported) out.push_back(page_item(it));
  return out;
}

std::expected<McpImport, std::string> import_mcp_servers(std::string_view text, bool project,
                                                         const std::optional<fs::path>& folder, std::string_view source) {
  auto done = agent::mcp::import_mcp_servers(text, project, folder, source);
  caches_changed();
  if (!done) return std::unexpected(done.error());
  return McpImport{std::move(done->added), std::move(done->skipped), std::move(done->warnings)};
}

}  // namespace drav::app
