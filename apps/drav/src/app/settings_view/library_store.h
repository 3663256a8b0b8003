#pragma once
// The skill and prompt library as the Library page needs it: the items of a folder's library
// with where each lives and came from, the on/off choices in library.json, creating a skill or
// a prompt from its template, and importing skills (a folder or a .zip) and pasted MCP servers.
// Every call here may read or write files: the page reaches them only through its jobs.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drav/core/result.h"
#include "library/cache.h"
#include "library/records.h"

namespace drav::app {

// The page reads the library's own records and its one cache.
using LibraryItemKind = library::LibraryKind;
using library::LibraryIndex;
using library::LibraryItem;
using library::LibrarySource;
using LibraryItemList = library::LibraryItems;
using library::library_for_folder;
using library::load_library_shared;

// Its prompts, one per name (a later one replaces the earlier and moves to the end), without
// those whose "/name" is a built-in slash command.
std::vector<LibraryItem> usable_prompts_of_index(const LibraryIndex& index);
// The trimmed title, or "/" and the name when it has none.
std::string prompt_display_title(const LibraryItem& prompt);
std::optional<std::string> set_library_item_enabled(LibraryItemKind kind, std::string_view name, bool on,
                                                    const std::optional<std::filesystem::path>& folder);

struct ImportSource {
  enum class Kind : std::uint8_t { Text = 0, Folder = 1, Zip = 2 };
  Kind kind = Kind::Text;
  std::string text;  // the GitHub address as typed
  std::filesystem::path path;
  std::string label() const;
};

Result<std::vector<LibraryItem>> import_skills(const ImportSource& source, bool project,
                                               const std::optional<std::filesystem::path>& folder);

struct McpImport {
  std::vector<std::string> added;
  std::vector<std::string> skipped;
  std::vector<std::string> notes;
};
Result<McpImport> import_mcp_servers(std::string_view text, bool project,
                                     const std::optional<std::filesystem::path>& folder,
                                     std::string_view source);

// A name in curly quotes, as every Library message shows one.
std::string library_quoted(std::string_view name);
// True when the path's extension is "md" in any letter case.
bool has_md_extension(const std::filesystem::path& path);

// The kind's noun ("skill", "prompt", "MCP server").
std::string_view library_kind_noun(LibraryItemKind kind);

}  // namespace drav::app
