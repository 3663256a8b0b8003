#pragma once
// The skill and prompt library as the Library page needs it: the items of a folder's library
// with where each lives and came from, the on/off choices in library.json, creating a skill or
// a prompt from its template, and importing skills (a folder or a .zip) and pasted MCP servers.
// Every call here may read or write files: the page reaches them only through its jobs.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace drav::core {
class Clock;
}

namespace drav::app {

enum class LibraryItemKind : std::uint8_t { Skill = 0, Prompt = 1, McpServer = 2 };
enum class LibrarySource : std::uint8_t { BuiltIn = 0, Yours = 1, Project = 2, Team = 3 };

struct ImportRecord {
  std::optional<std::string> imported_from, imported_at, sha256;
  // Each key optional, others ignored; `json_text` is an object's text.
  static ImportRecord read_fields(std::string_view json_text);
  bool operator==(const ImportRecord&) const = default;
};

struct McpDefinition {
  std::optional<std::string> command;
  std::vector<std::string> args;
  std::optional<std::string> url;
  std::vector<std::string> env_names;  // in the entry's order; values never leave the file
  bool operator==(const McpDefinition&) const = default;
};

struct LibraryItem {
  std::string name;
  std::string description;
  std::optional<std::string> title;
  std::optional<std::filesystem::path> path;
  std::optional<std::string> imported_from;
  ImportRecord import;
  std::optional<McpDefinition> mcp;
  std::vector<std::string> scripts;  // file names in a skill's scripts folder
  bool enabled = true;
  LibraryItemKind kind = LibraryItemKind::Skill;
  LibrarySource source = LibrarySource::BuiltIn;
  bool operator==(const LibraryItem&) const = default;
};

using LibraryItemList = std::shared_ptr<const std::vector<LibraryItem>>;

struct LibraryIndex {
  LibraryItemList items = std::make_shared<const std::vector<LibraryItem>>();
  std::vector<std::string> problems;
};

// The index last published for the folder, or an empty one; reads no file. A folder without an
// index, or with one 5 s old, is rescanned in the background; a rescan that began before a later
// publish or library write is dropped, so it never takes back what a job just showed.
std::shared_ptr<const LibraryIndex> library_for_folder(const std::optional<std::filesystem::path>& folder);
// For tests: the clock that dates the indexes, and the scan a rescan runs.
void set_library_cache_clock(const core::Clock* clock);
std::function<LibraryIndex(const std::optional<std::filesystem::path>&)> set_library_page_scanner_for_tests(
    std::function<LibraryIndex(const std::optional<std::filesystem::path>&)> scanner);
// Its prompts, one per name (a later one replaces the earlier and moves to the end), without
// those whose "/name" is a built-in slash command.
std::vector<LibraryItem> usable_prompts_of_index(const LibraryIndex& index);
// The trimmed title, or "/" and the name when it has none.
std::string prompt_display_title(const LibraryItem& prompt);
// Scans the library now and publishes the result as the folder's index.
std::shared_ptr<const LibraryIndex> load_library_shared(const std::optional<std::filesystem::path>& folder);
// Publishes a given index (the scan's last step; tests stand in for a rescan with it).
void publish_library_index(const std::optional<std::filesystem::path>& folder, std::shared_ptr<const LibraryIndex> index);

std::optional<std::string> set_library_item_enabled(LibraryItemKind kind, std::string_view name, bool on,
                                                    const std::optional<std::filesystem::path>& folder);

struct ImportSource {
  enum class Kind : std::uint8_t { Text = 0, Folder = 1, Zip = 2 };
  Kind kind = Kind::Text;
  std::string text;  // the GitHub address as typed
  std::filesystem::path path;
  std::string label() const;
};

std::expected<std::vector<LibraryItem>, std::string> import_skills(const ImportSource& source, bool project,
                                                                   const std::optional<std::filesystem::path>& folder);

struct McpImport {
  std::vector<std::string> added;
  std::vector<std::string> skipped;
  std::vector<std::string> notes;
};
std::expected<McpImport, std::string> import_mcp_servers(std::string_view text, bool project,
                                                         const std::optional<std::filesystem::path>& folder,
                                                         std::string_view source);

// A name in curly quotes, as every Library message shows one.
std::string library_quoted(std::string_view name);
// True when the path's extension is "md" in any letter case.
bool has_md_extension(const std::filesystem::path& path);

// The kind's noun ("skill", "prompt", "MCP server").
std::string_view library_kind_noun(LibraryItemKind kind);

}  // namespace drav::app
