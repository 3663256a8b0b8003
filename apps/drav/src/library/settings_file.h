#pragma once
// library.json: which items the user turned on or off, what came in by import, and the content
// fingerprints the user approved; the rule that decides from it whether an item is on.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "library/records.h"

namespace drav::library {

struct LibrarySettings {
  std::set<std::string> disabled;
  std::set<std::string> enabled;
  std::map<std::string, ImportRecord> imported;
  std::map<std::string, std::vector<std::string>> pins;
  bool operator==(const LibrarySettings&) const = default;
};

struct LoadedSettings {
  LibrarySettings settings;
  std::optional<std::string> message;  // a file that did not parse or read, set aside
  bool kept_in_place = false;          // such a file could not be moved aside: never save over it
};

// Never fails: anything unreadable is the empty settings; a present file that does not read or
// parse is moved aside first, and the move is told once to the notice sink, whichever reader met
// the file.
LoadedSettings load_library_state();
// Where the notice of a library.json moved aside goes: the window shows it as a notification;
// without a sink (the command line) it is printed on standard error.
void set_library_notice_sink(std::function<void(std::string)> sink);
std::optional<std::string> save_library_state(const LibrarySettings& settings);
// The file's text, as save writes it.
std::string serialize_library_settings(const LibrarySettings& settings);
std::optional<LibrarySettings> parse_library_settings(std::string_view text);

// Load, change, save while holding the lock of library.json.lock, so two writers at once
// never lose each other's change. The error of the save, if any; nothing is saved over an
// unreadable file that could not be moved aside.
std::optional<std::string> update_library_state(const std::function<void(LibrarySettings&)>& change);

// SHA-256 over each part's length (u64, little-endian) and bytes, as 64 lowercase hex digits.
std::string fingerprint_parts(const std::vector<std::string_view>& parts);

bool is_item_enabled(const ItemTrust& trust, const LibrarySettings& settings);

// How a server's import stands: `own` is the import its list entry names, `recorded` what
// library.json holds under its key. The entry is that import only when the two are the same;
// a record without such an entry is no record (its server was removed, or never written), and
// an entry whose record is missing or another came by an import stopped before its record:
// off, as a recorded import not yet turned on.
enum class ServerImport : std::uint8_t { none, recorded, unrecorded };
ServerImport server_import_state(const std::optional<Provenance>& own, const std::optional<Provenance>& recorded);
// The record when all three fields are there.
std::optional<Provenance> provenance_of(const ImportRecord& record);

struct LibraryEntry {
  LibraryItem item;
  ItemTrust trust;
};
// Every item of `kind` named `name` ignoring ASCII case, with its trust record.
void find_library_entries(LibraryKind kind, std::string_view name, const LibraryIndex& index,
                          std::vector<LibraryEntry>& out);

// The changes of turning an item on or off and of importing one.
void turn_on(LibrarySettings& s, const std::string& key, const std::vector<LibraryEntry>& entries);
void turn_off(LibrarySettings& s, const std::string& key);
void record_skill_import(LibrarySettings& s, const std::string& key, ImportRecord record);
void record_mcp_import(LibrarySettings& s, const std::string& key, ImportRecord record);

}  // namespace drav::library
