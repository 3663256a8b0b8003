#pragma once
// The records every part of the library shares: kinds and sources of items, the item with its
// trust record, the index readers receive, a prompt's input and the import record.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drav/core/json/record.h"
#include "drav/core/result.h"

namespace drav::library {

// The most the library reads of any one file, a server list included.
inline constexpr std::uintmax_t kLibraryFileMax = 65536;

enum class LibraryKind : std::uint8_t { skill = 0, prompt = 1, mcp = 2 };
enum class LibrarySource : std::uint8_t { built_in = 0, user = 1, project = 2, workspace = 3 };

// "skill", "prompt", "mcp".
std::string_view kind_text(LibraryKind kind);

struct PromptInput {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> default_value;
  bool required = true;
  bool operator==(const PromptInput&) const = default;
};

struct ImportRecord {
  std::optional<std::string> imported_from;
  std::optional<std::string> imported_at;
  std::optional<std::string> sha256;

  // Pretty JSON of the present fields; `{}` with none.
  std::string serialize() const;
  static Result<ImportRecord> deserialize(std::string_view text);
  bool operator==(const ImportRecord&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<ImportRecord>);

struct McpListing {
  std::vector<std::string> args;
  std::vector<std::string> env_names;
  std::optional<std::string> command;
  std::optional<std::string> url;
  bool operator==(const McpListing&) const = default;
};

using TextPairs = std::vector<std::pair<std::string, std::string>>;

// The import record as an MCP server entry carries it.
struct Provenance {
  std::string imported_from;
  std::string imported_at;
  std::string sha256;
  bool operator==(const Provenance&) const = default;
};

struct McpServerEntry {
  std::string name;
  std::string command;
  std::vector<std::string> args;
  TextPairs env;      // ordered by name
  TextPairs headers;  // ordered by name
  std::optional<std::string> url;
  std::optional<std::string> type;
  std::optional<Provenance> imported;
  bool env_from_keystore = false;
  bool operator==(const McpServerEntry&) const = default;
};

struct LibraryItem {
  std::string name;
  std::string description;
  std::vector<PromptInput> inputs;
  std::vector<std::string> files;
  std::optional<std::string> title;
  std::optional<std::filesystem::path> path;
  std::optional<std::string> imported_from;
  std::optional<std::string> imported_at;
  std::optional<std::string> sha256;
  std::optional<McpListing> mcp;
  bool enabled = true;
  LibraryKind kind = LibraryKind::skill;
  LibrarySource source = LibrarySource::built_in;
  bool operator==(const LibraryItem&) const = default;
};

// The text with every line feed preceded by a carriage return (the shipped texts' line ends).
std::string with_crlf(std::string_view lf_text);

// Equal when ASCII letters are compared without their case.
bool ascii_iequal(std::string_view a, std::string_view b);

// "kind:name", the key of library.json's maps.
std::string item_key(LibraryKind kind, std::string_view name);

struct ItemTrust {
  std::string key;
  std::optional<std::string> fingerprint;  // 64 lowercase hex digits
  bool needs_approval = false;
  std::optional<Provenance> own_import = std::nullopt;  // a server's: the import its list entry names
  bool operator==(const ItemTrust&) const = default;
};

using LibraryItems = std::shared_ptr<const std::vector<LibraryItem>>;

// A server definition of the project's or the team's mcp.json, with where it was found.
struct SharedMcpServer {
  McpServerEntry entry;
  LibrarySource source = LibrarySource::project;
  bool operator==(const SharedMcpServer&) const = default;
};

struct LibraryIndex {
  std::vector<ItemTrust> trust;  // entry i belongs to item i
  std::vector<std::string> warnings;
  // Every project and team server that passed its check, in the order the scan met them
  // (a later one of the same name replaced the earlier in the items, not here).
  std::vector<SharedMcpServer> shared_mcp_servers;
  // One notice for each mcp.json that is there but does not read as a server list.
  std::vector<std::string> server_list_notices;
  LibraryItems items = std::make_shared<const std::vector<LibraryItem>>();
};

// Trimmed, leading '/' removed, lowercased; the first item of that kind with that name.
const LibraryItem* find_library_item(const std::vector<LibraryItem>& items, LibraryKind kind, std::string_view name);

}  // namespace drav::library
