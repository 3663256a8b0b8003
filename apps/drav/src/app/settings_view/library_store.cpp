/*
 * Connects the settings window to the library and MCP code: it words names and kinds, lists the
 * usable prompts, switches items on or off and passes imports on. A switch saves the settings
 * first and refreshes the cached state only once that has worked. The two imports translate
 * between the window's types and those of the code below, and drop the library caches whether or
 * not the import succeeded.
 */
#include "app/settings_view/library_store.h"

#include <algorithm>

#include <fmt/format.h>

#include "agent/mcp/mcp_import.h"
#include "agent/mcp/server_list.h"
#include "agent/session/prompt_run.h"
#include "library/cache.h"
#include "library/settings_file.h"
#include "library/skill_import.h"
#include "drav/core/unicode.h"

namespace drav::app {
namespace fs = std::filesystem;

std::string library_quoted(std::string_view name) { return fmt::format("\u201c{}\u201d", name); }

bool has_md_extension(const fs::path& p) {
  const std::string ext = p.extension().string();
  // The extension includes its dot, hence size 3. Setting bit 0x20 turns M (0x4D) into m (0x6D),
  // so .md, .MD and .Md match and .mdx does not. A file named just ".md" has no extension and
  // fails too.
  return ext.size() == 3 && (ext[1] | 0x20) == 'm' && (ext[2] | 0x20) == 'd';
}

std::string_view library_kind_noun(LibraryItemKind kind) {
  switch (kind) {
    case LibraryItemKind::skill: return "skill";
    case LibraryItemKind::prompt: return "prompt";
    case LibraryItemKind::mcp: return "MCP server";
  }
  return "skill";
}

std::string ImportSource::label() const { return kind == Kind::Text ? text : path.string(); }

std::vector<LibraryItem> usable_prompts_of_index(const LibraryIndex& index) {
  std::vector<LibraryItem> out;
  for (const LibraryItem& it : *index.items) {
    if (it.kind != LibraryItemKind::prompt) continue;
    // An earlier prompt of the same name gives way to the later one, at the later place: a, b, a
    // leaves b, a.
    std::erase_if(out, [&](const LibraryItem& k) { return k.name == it.name; });
    out.push_back(it);
  }
  // A prompt is called as "/name", so one that shares its name with a built-in command is left
  // out.
  std::erase_if(out, [](const LibraryItem& k) { return agent::is_builtin_slash_command("/" + k.name); });
  return out;
}

std::string prompt_display_title(const LibraryItem& prompt) {
  // A title of nothing but whitespace counts as missing and gives way to the slash name.
  if (prompt.title && !core::trim(*prompt.title).empty()) return std::string(core::trim(*prompt.title));
  return "/" + prompt.name;
}

// Returns nothing on success, else the message to show. The name has to match an entry in the
// library loaded for the given folder.
std::optional<std::string> set_library_item_enabled(LibraryItemKind kind, std::string_view name, bool on,
                                                    const std::optional<fs::path>& folder) {
  std::vector<library::LibraryEntry> entries;
  const auto index = library::load_library_shared(folder);
  library::find_library_entries(kind, name, *index, entries);
  // A server list that could not be read may hold it: that is the answer, not "no such server".
  if (entries.empty() && kind == LibraryItemKind::mcp && !index->server_list_notices.empty()) {
    std::string all;
    for (const std::string& n : index->server_list_notices) all += (all.empty() ? "" : " ") + n;
    return all;
  }
  if (entries.empty()) return fmt::format("There is no {} named \"{}\" in the Library.", library_kind_noun(kind), name);
  // The key as the library lists the first match.
  const std::string key = entries.front().trust.key;
  library::LibrarySettings saved;
  auto failed = library::update_library_state([&](library::LibrarySettings& s) {
    // Switching on hands over all the matching entries, switching off needs only the key. The copy
    // is taken inside the callback, so it holds the settings with this change made and can be
    // applied to the cached indexes after the save.
    on ? library::turn_on(s, key, entries) : library::turn_off(s, key);
    saved = s;
  });
  if (failed) return failed;  // the file and the cached indexes stay as they were
  library::apply_library_settings(saved);
  agent::mcp::forget_mcp_server_list();
  return std::nullopt;
}

Result<std::vector<LibraryItem>> import_skills(const ImportSource& source, bool project,
                                               const std::optional<fs::path>& folder) {
  library::SkillImportSource from;
  // Any kind other than Folder and Zip goes on as a Url, with its address in text.
  from.kind = source.kind == ImportSource::Kind::Folder ? library::SkillImportSource::Kind::Folder
              : source.kind == ImportSource::Kind::Zip  ? library::SkillImportSource::Kind::Zip
                                                        : library::SkillImportSource::Kind::Url;
  // Both fields are copied whatever the kind, since the label used in the comparison below is made
  // from this object.
  from.text = source.text;
  from.path = source.path;
  auto imported = library::import_skills(from, project, folder);
  // Done before the result is looked at, so a failed import drops the caches too.
  agent::mcp::invalidate_library_caches();
  // The page words a source without skills as its own answer, not as a failure.
  if (!imported && imported.error().message == library::no_skill_found_message(from.label())) return std::vector<LibraryItem>{};
  if (!imported) return std::unexpected(imported.error());
  return std::move(*imported);
}

Result<McpImport> import_mcp_servers(std::string_view text, bool project,
                                     const std::optional<fs::path>& folder, std::string_view source) {
  auto done = agent::mcp::import_mcp_servers(text, project, folder, source);
  agent::mcp::invalidate_library_caches();
  if (!done) return std::unexpected(done.error());
  // Skipped servers and warnings come back with a successful result, so success does not mean that
  // every server in the text was added.
  return McpImport{std::move(done->added), std::move(done->skipped), std::move(done->warnings)};
}

}  // namespace drav::app
