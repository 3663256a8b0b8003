#pragma once
// The user's named secrets: provider API keys (a bare provider id) and scoped secrets of MCP
// servers and connectors (names holding ":"). The desktop's credential store is preferred; a
// secret it refuses goes to keys.json in the configuration folder (mode 0600). A cache answers
// repeated look-ups, and keys.gen tells other Drav processes to drop theirs after a change.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::agent::mcp {

struct CachedSecret {
  enum class State : std::uint8_t { present, absent, refused };
  State state = State::absent;
  std::string value;  // present
  bool operator==(const CachedSecret&) const = default;
};

// keys.json: an object of name -> secret; a missing or malformed file reads as empty.
std::filesystem::path keys_file_path();
// The text of a keys.json: the string members of its object (a later one of a name wins), and
// whether it is whole (an object with nothing but strings), the only form that is kept.
struct KeysText {
  std::map<std::string, std::string> keys;
  bool whole = false;
};
KeysText read_keys_text(std::string_view text);
std::map<std::string, std::string> read_keys_file();
// Creates the folder when missing; written whole through the atomic writer, mode 0600.
bool write_keys_file(const std::map<std::string, std::string>& keys);
// The file's value for the name unless blank, as stored.
std::optional<std::string> keys_file_has(const std::string& name);
bool keys_file_insert(const std::string& name, const std::string& value);
// True when the file held the name (and it was written back without it).
bool keys_file_remove(const std::string& name);
// Names in keys.json beginning with the prefix, in ascending byte order.
std::vector<std::string> saved_provider_key_ids(std::string_view prefix);

// 0 not stored, 2 stored in the credential store, 3 stored in keys.json.
inline constexpr int kNotStored = 0, kStoredInCredentials = 2, kStoredInKeysFile = 3;

CachedSecret keystore_get(const std::string& name);
// Provider keys; a blank value deletes.
int keystore_put(const std::string& name, const std::string& value);
// Scoped names only (holding ":"); never deletes.
int keystore_put_scoped(const std::string& name, const std::string& value);
// Removes the name from the credential store, the cache and keys.json; true when anything
// was removed. The caller decides whether to bump the generation.
bool keystore_delete(const std::string& name);
// Writes a fresh token to keys.gen so every process drops its cached secrets.
void bump_keys_generation();
std::filesystem::path keys_generation_path();
// The secret under prefix + variable: the store, else keys.json.
std::optional<std::string> server_secret_lookup(std::string_view prefix, std::string_view variable);

// A keys.json that could not be read (cut off, not an object of strings, a folder in its place)
// is set aside as keys.json.unreadable-<date>-<time> and reads as empty. Where this run last kept
// one, and how many it set aside (each is told once).
std::optional<std::filesystem::path> key_file_kept_as();
std::uint64_t key_files_set_aside();
// "Drav couldn't read your key file; it was kept as <path> — save your keys again."
std::string key_file_unreadable_text(const std::filesystem::path& kept_as);
// Called after a set aside, from whichever thread read (none: nothing), so an idle window tells it.
void set_key_file_aside_wake(void (*wake)());

// Whether the credential store's last read found no store on this machine (no session bus or
// no Secret Service): keys saved then live in keys.json.
bool credential_store_missing();

// 255 not yet known, 0 no provider key saved, 1 some.
std::uint8_t has_provider_keys();
void set_has_provider_keys(std::uint8_t v);
// The cache's state for a name without asking the store (absent when not cached).
CachedSecret::State keystore_cached_state(const std::string& name);

// Tests: forget the cache and the last generation seen, as a fresh process would.
void reset_key_store_for_tests();

}  // namespace drav::agent::mcp
