/*
 * Keeps the user's Library choices in library.json and decides from them whether an item is on.
 * Reading goes from load_library_state through parse_library_settings, which turns the lists on
 * disk into sets; writing goes back through serialize_library_settings and an atomic replace. A
 * change belongs in update_library_state, which holds the file lock over load, change and save,
 * since save_library_state takes no lock itself. The turn_on, turn_off and record functions edit
 * settings in memory alone, and is_item_enabled reads what they leave. The notice sink is the one
 * piece of state shared between threads.
 */
#include "library/settings_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/log.h"
#include "drav/core/sha256.h"
#include "drav/platform/file_io.h"
#include "drav/platform/stale_temps.h"
#include "settings/data_dirs.h"

namespace drav::library {
namespace fs = std::filesystem;
namespace {

// The file's shape; the sets are lists on disk.
struct SettingsFile {
  // The order of these members counts: serialize_library_settings fills them by position, and
  // since disabled and enabled share a type, swapping them would still compile and reverse the
  // user's choices.
  std::vector<std::string> disabled;
  std::vector<std::string> enabled;
  std::map<std::string, ImportRecord> imported;
  std::map<std::string, std::vector<std::string>> pins;
};

const json::TypeDesc& json_desc(json::Tag<SettingsFile>) {
  static const json::TypeDesc d = json::record<SettingsFile>("LibrarySettings")
                                      .field<&SettingsFile::disabled>("disabled", json::defaulted)
                                      .field<&SettingsFile::enabled>("enabled", json::defaulted)
                                      .field<&SettingsFile::imported>("imported", json::defaulted)
                                      .field<&SettingsFile::pins>("pins", json::defaulted, json::skip_if_empty)
                                      .no_array_form()
                                      .done();
  return d;
}

fs::path settings_path() { return settings::config_dir() / "library.json"; }

struct NoticeSink {
  std::mutex lock;
  std::function<void(std::string)> sink;
};
NoticeSink& notice_sink() {
  static auto* s = new NoticeSink();  // never destroyed: a worker may load at exit
  return *s;
}

void tell_set_aside(const std::string& message) {
  // The sink is copied under the lock and called after it is released, so a sink that calls
  // set_library_notice_sink does not deadlock. When the load comes from update_library_state, the
  // sink still runs with the file lock held.
  std::function<void(std::string)> sink;
  {
    std::lock_guard l(notice_sink().lock);
    sink = notice_sink().sink;
  }
  if (sink) sink(message);
  else std::fprintf(stderr, "note: %s\n", message.c_str());
}

std::string save_failed_text(const fs::path& path, const core::WriteFailure& f) {
  return "Drav could not save your Library settings to " + path.string() + " (" + core::write_refusal_words(path, f) + ").";
}

void add_unique(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

std::optional<LibrarySettings> parse_library_settings(std::string_view text) {
  auto file = json::from_json<SettingsFile>(text);
  if (!file) return std::nullopt;
  LibrarySettings s;
  s.disabled.insert(file->disabled.begin(), file->disabled.end());
  s.enabled.insert(file->enabled.begin(), file->enabled.end());
  s.imported = std::move(file->imported);
  // Repeated fingerprints are dropped and the first of each keeps its place: a list of a, b, a
  // becomes a, b.
  for (auto& [key, list] : file->pins) {
    std::vector<std::string> unique;
    for (const std::string& f : list) add_unique(unique, f);
    s.pins.emplace(key, std::move(unique));
  }
  return s;
}

std::string serialize_library_settings(const LibrarySettings& s) {
  // The sets come out sorted, so the order in which items were turned on or off does not show in
  // the file.
  SettingsFile file{{s.disabled.begin(), s.disabled.end()}, {s.enabled.begin(), s.enabled.end()}, s.imported, s.pins};
  return json::to_json_pretty(file);
}

LoadedSettings load_library_state() {
  LoadedSettings out;
  // No settings folder reads as empty settings without a message; saving in the same state is an
  // error.
  if (settings::config_dir().empty()) return out;
  const fs::path path = settings_path();
  // A save killed before its rename left its temporary beside the file.
  platform::sweep_temporaries_once(path.parent_path());
  auto text = core::read_utf8_file(path);
  if (text) {
    if (auto parsed = parse_library_settings(*text)) {
      out.settings = std::move(*parsed);
      return out;
    }
  } else if (std::error_code ec; !fs::is_regular_file(path, ec)) {
    // Missing, or no file at all (a folder in the way): nothing of the user's to keep, and a
    // save cannot replace it either.
    return out;
  } else {
    // Present but unreadable (not UTF-8, no permission): the user's choices are in there, so
    // it is kept aside like a file that does not parse, never saved over.
    log::warn("drav::library", "could not read " + path.string() + " (" + text.error().message + "); setting it aside");
  }
  // Three cases have returned by now: no settings folder, a parsed file, and nothing regular at
  // the path. What is left is a file that did not read or did not parse.
  fs::path base = path;
  base.replace_extension("corrupt");
  // Tries library.corrupt, then library.corrupt.1 up to library.corrupt.99, a hundred names in
  // all. Only a taken name leads to the next try.
  for (int n = 0; n <= 99; ++n) {
    fs::path aside = base;
    if (n) aside += "." + std::to_string(n);
    // Never over an older copy: when every name is taken the file stays where it is.
    if (const auto moved = platform::rename_no_replace(path, aside); moved) {
      out.message = "Drav could not read your Library settings (" + path.string() + "); the file was moved aside to " +
                    aside.string() + " and imported items stay off until you turn them on again.";
      tell_set_aside(*out.message);
      return out;
    } else if (moved.error().kind != IoKind::AlreadyExists) {
      // Another failure, such as a folder that cannot be written, would meet the next name too, so
      // the search ends and the file counts as kept in place.
      break;
    }
  }
  out.message = "Drav could not read your Library settings (" + path.string() +
                "); imported items stay off until you turn them on again.";
  // update_library_state reads this flag and refuses to save. This path does not call the sink, so
  // the message reaches the user only through the caller.
  out.kept_in_place = true;
  return out;
}

void set_library_notice_sink(std::function<void(std::string)> sink) {
  std::lock_guard l(notice_sink().lock);
  notice_sink().sink = std::move(sink);
}

std::optional<std::string> save_library_state(const LibrarySettings& settings) {
  if (settings::config_dir().empty()) return "Drav has no settings folder here.";
  const fs::path path = settings_path();
  // The error is not looked at here: if the folder could not be made, the write below fails and
  // reports it.
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  core::AtomicWriteOptions options;
  options.reusable_temp = true;  // a save killed midway leaves one temporary, not one per save
  if (auto r = core::replace_file_atomically(path, serialize_library_settings(settings), options); !r)
    return save_failed_text(path, r.error());
  return std::nullopt;
}

std::optional<std::string> update_library_state(const std::function<void(LibrarySettings&)>& change) {
  if (settings::config_dir().empty()) return "Drav has no settings folder here.";
  // Held for the load, the change and the save: another process's change in between stays.
  auto lock = core::lock_for_update(settings_path());
  if (!lock) return save_failed_text(settings_path(), lock.error());
  // If the load moved a bad file aside, the change is applied to empty settings and saved as a new
  // library.json.
  LoadedSettings loaded = load_library_state();
  // The unreadable file could not be moved aside: a save would put the empty settings over it.
  if (loaded.kept_in_place) return std::move(loaded.message);
  LibrarySettings& s = loaded.settings;
  change(s);
  return save_library_state(s);
}

std::string fingerprint_parts(const std::vector<std::string_view>& parts) {
  core::Sha256 h;
  for (std::string_view part : parts) {
    // The length before each part keeps the borders between parts in the hash: "ab","c" and
    // "a","bc" join to the same bytes but give different fingerprints. A length of 2 is hashed as
    // the byte 02 and seven zero bytes.
    std::uint64_t n = part.size();
    char len[8];
    for (char& b : len) {
      b = static_cast<char>(n & 0xFF);
      n >>= 8;
    }
    h.update(std::string_view(len, sizeof len));
    h.update(part);
  }
  return h.finish_hex();
}

ServerImport server_import_state(const std::optional<Provenance>& own, const std::optional<Provenance>& recorded) {
  if (!own) return ServerImport::none;
  // Both sides are optional, so an entry with no record compares unequal and is unrecorded, as is
  // one where any part of the provenance differs.
  return own == recorded ? ServerImport::recorded : ServerImport::unrecorded;
}

std::optional<Provenance> provenance_of(const ImportRecord& r) {
  if (!r.imported_from || !r.imported_at || !r.sha256) return std::nullopt;
  return Provenance{*r.imported_from, *r.imported_at, *r.sha256};
}

// Turned off beats everything else. An item that needs no approval and was not imported is on by
// default; others must be in enabled and, if they have a fingerprint, have it among their pins. An
// approved item whose content changes therefore goes off until its new fingerprint is pinned.
bool is_item_enabled(const ItemTrust& trust, const LibrarySettings& s) {
  if (s.disabled.contains(trust.key)) return false;
  if (trust.key.starts_with("mcp:")) {
    const auto it = s.imported.find(trust.key);
    // For a server the list entry decides, not the record alone: a leftover record without an
    // own_import gives none, and the server is on unless it needs approval.
    const auto state = server_import_state(trust.own_import, it == s.imported.end() ? std::nullopt : provenance_of(it->second));
    if (state == ServerImport::unrecorded) return false;
    if (state == ServerImport::none && !trust.needs_approval) return true;
  } else if (!trust.needs_approval && !s.imported.contains(trust.key)) {
    return true;
  }
  if (!s.enabled.contains(trust.key)) return false;
  if (!trust.fingerprint) return true;
  const auto pins = s.pins.find(trust.key);
  return pins != s.pins.end() &&
         std::find(pins->second.begin(), pins->second.end(), *trust.fingerprint) != pins->second.end();
}

void find_library_entries(LibraryKind kind, std::string_view name, const LibraryIndex& index,
                          std::vector<LibraryEntry>& out) {
  const std::vector<LibraryItem>& items = *index.items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind != kind || !ascii_iequal(items[i].name, name)) continue;
    // Matches are appended and out is not cleared. An item beyond the end of the trust list gets a
    // record made from its key, with no fingerprint.
    out.push_back({items[i], i < index.trust.size() ? index.trust[i] : ItemTrust{item_key(kind, items[i].name), std::nullopt, false}});
  }
}

void turn_on(LibrarySettings& s, const std::string& key, const std::vector<LibraryEntry>& entries) {
  s.disabled.erase(key);
  // A server turned on is the import its entry names, recorded or not before.
  if (!entries.empty() && entries.front().trust.own_import) {
    const Provenance& p = *entries.front().trust.own_import;
    s.imported.insert_or_assign(key, ImportRecord{p.imported_from, p.imported_at, p.sha256});
  }
  s.enabled.insert(key);
  for (const LibraryEntry& e : entries) {
    // Checked before pins[key] is touched, so an entry without a fingerprint creates no empty
    // list. Pins approved earlier stay beside the new ones.
    if (!e.trust.fingerprint) continue;
    std::vector<std::string>& list = s.pins[key];
    add_unique(list, *e.trust.fingerprint);
  }
}

// The import record stays, so the item still counts as imported when it is turned on again. The
// pins go, so approval starts over.
void turn_off(LibrarySettings& s, const std::string& key) {
  s.disabled.insert(key);
  s.enabled.erase(key);
  s.pins.erase(key);
}

// The item is now imported but not in enabled, so is_item_enabled keeps it off until turn_on.
// Older pins stay; record_mcp_import removes them as well.
void record_skill_import(LibrarySettings& s, const std::string& key, ImportRecord record) {
  s.disabled.erase(key);
  s.enabled.erase(key);
  s.imported.insert_or_assign(key, std::move(record));
}

void record_mcp_import(LibrarySettings& s, const std::string& key, ImportRecord record) {
  record_skill_import(s, key, std::move(record));
  s.pins.erase(key);
}

}  // namespace drav::library
