/*
 * Turns the mirror of a team's shared items into files under the account folder and holds the
 * snapshot and the tag that readers share. A load reads mirror.json, rewrites the item folders and
 * the library from it, and publishes the snapshot only if that writing succeeded. Readers get a
 * shared pointer to an unchanging snapshot, so their view stays whole while a new one is swapped
 * in. The snapshot and the tag sit in separate locked cells; a poisoned cell reads as empty and
 * ignores new values. Two rewrites of the same folder must not overlap, since each one deletes and
 * rebuilds it.
 */
#include "agent/relay_client/team_shared/team_shared.h"

#include <sys/stat.h>

#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "agent/drive/drive_objects.h"
#include "agent/relay_client/team_shared/team_shared_library.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "drav/core/shared_cell.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"
#include "settings/session.h"

namespace drav::relay {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMirrorFile = "mirror.json";

core::SharedRwCell<std::shared_ptr<const TeamSharedSnapshot>>& snapshot_cell() {
  static core::SharedRwCell<std::shared_ptr<const TeamSharedSnapshot>> cell;
  return cell;
}

core::SharedCell<std::optional<std::string>>& etag_cell() {
  static core::SharedCell<std::optional<std::string>> cell;
  return cell;
}

std::mutex g_reader_lock;
TeamTabConfigReader g_tab_config_reader;
std::function<void()> g_config_files_seen;

// The reader is copied under the lock and called after it is released, so a slow reader holds up
// nobody who installs a new one. With no reader installed the result is null.
std::shared_ptr<const void> read_tab_config(std::string_view text, const fs::path& path) {
  TeamTabConfigReader reader;
  {
    std::lock_guard lock(g_reader_lock);
    reader = g_tab_config_reader;
  }
  return reader ? reader(text, path) : nullptr;
}

struct KindFile {
  std::string_view folder;
  std::string_view suffix;
};

// Drive items take the Drive's own suffix for their kind, so the tab reads them back alike.
std::optional<KindFile> kind_file(std::string_view kind) {
  if (kind == "tab_config") return KindFile{"tab_configs", ".toml"};
  const agent::DriveKind drive = agent::drive_kind_of_id(kind);
  // An item of such a kind gets no file from write_shared_items_to_disk but stays in the
  // snapshot's mirror.
  if (drive == agent::DriveKind::None) return std::nullopt;
  return KindFile{"drive", agent::drive_kind_suffix(drive)};
}

std::string_view error_kind_text(const std::error_code& ec) {
  return io_kind_description(io_kind_from_errno(ec.value()));
}

// A string member of an object body, or the empty text.
std::string_view body_string(const json::FreeValue& body, const char* key) {
  // The returned view points into the body, so it is valid only while the item lives unchanged.
  const json::Value& v = body.get();
  if (!v.is_object()) return {};
  auto it = v.find(key);
  if (it == v.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

// Notebooks, rules and tab configs are written as their plain text, and a missing or non-string
// member gives an empty file. Other kinds are written as the JSON of the whole body.
std::string item_file_bytes(const Item& item) {
  if (item.kind == "drive_notebook" || item.kind == "rules") return std::string(body_string(item.body, "markdown"));
  if (item.kind == "tab_config") return std::string(body_string(item.body, "toml"));
  return json::write_value_text(item.body.get(), true);
}

// Trims Unicode white space, then dots, at both ends.
std::string_view trim_name(std::string_view s) {
  // White space goes first so that the dots behind it are reached: " .env. " gives "env". A name
  // made only of dots becomes empty, which the caller replaces.
  s = core::trim(s);
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

}  // namespace

void set_config_files_seen_hook(std::function<void()> hook) {
  std::lock_guard lock(g_reader_lock);
  g_config_files_seen = std::move(hook);
}

void config_files_seen() {
  std::function<void()> hook;
  {
    std::lock_guard lock(g_reader_lock);
    hook = g_config_files_seen;
  }
  // Called outside the lock, because a hook that installed another hook would otherwise wait on a
  // mutex its own thread holds.
  if (hook) hook();
}

void set_team_tab_config_reader(TeamTabConfigReader reader) {
  std::lock_guard lock(g_reader_lock);
  g_tab_config_reader = std::move(reader);
}

fs::path team_shared_dir() { return settings::account_dir() / "team-shared"; }

std::optional<Mirror> read_team_shared_mirror(const fs::path& folder) {
  const fs::path file = folder / kMirrorFile;
  auto text = core::read_whole_file(file);
  if (!text) return std::nullopt;
  auto mirror = read_team_shared_mirror_text(*text);
  // Text that does not parse and a format other than 1 are treated alike: the file is moved aside,
  // so that the next load finds none instead of failing on it again. A missing file returned
  // earlier and is not logged.
  if (mirror && mirror->format == 1) return std::move(*mirror);
  std::error_code ec;
  fs::rename(file, folder / (std::string(kMirrorFile) + ".corrupt"), ec);
  core::write_log_line(R"({"event":"team_shared","outcome":"quarantined","items":0})");
  return std::nullopt;
}

// Each character outside the kept set becomes one underscore, so "a/b:c" gives "a_b_c" and a slash
// in a name cannot add a folder level.
std::string sanitize_shared_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const core::CodePoint c : core::code_points(name)) {
    const char32_t cp = c.value;
    const bool keep = c.valid && (core::is_alphabetic(cp) || core::is_numeric(cp) || cp == ' ' || cp == '(' ||
                                  cp == ')' || cp == '-' || cp == '.' || cp == '_');
    if (keep)
      out.append(name.substr(c.offset, c.length));
    else
      out += '_';
  }
  return out;
}

Result<TeamSharedSnapshot> write_shared_items_to_disk(const fs::path& folder,
                                                      const Mirror& mirror) {
  for (const char* sub : {"drive", "tab_configs"}) {
    std::error_code ec;
    // Emptying the folder removes the files of items that were renamed or are no longer shared.
    // Its error is ignored; only a failure to create the folder ends the call.
    fs::remove_all(folder / sub, ec);
    ec.clear();
    fs::create_directories(folder / sub, ec);
    if (ec) return fail(fmt::format("could not create {} ({})", sub, error_kind_text(ec)), io_kind_from_errno(ec.value()));
  }

  TeamSharedSnapshot snapshot;
  snapshot.mirror = mirror;
  std::set<std::string> planned;  // lower-cased "folder/file"
  std::vector<const Item*> owners;
  for (const Item& item : mirror.items) {
    const std::optional<KindFile> k = kind_file(item.kind);
    if (!k) continue;
    std::string base(trim_name(sanitize_shared_file_name(item.name)));
    // The cut counts characters, not bytes, so that it does not split a multi-byte one. The number
    // and the suffix are added afterwards and are not part of the 80.
    base.resize(core::truncate_chars(base, 80).size());
    if (base.empty()) base = "Untitled";
    std::string file = base + std::string(k->suffix);
    // Names are compared in lower case, so that two items do not share one file where the file
    // system ignores case. Tab configs "Deploy" and "deploy" become "Deploy.toml" and "deploy
    // (2).toml".
    for (int n = 2; !planned.insert(core::to_lower(std::string(k->folder) + "/" + file)).second; ++n)
      file = fmt::format("{} ({}){}", base, n, k->suffix);
    snapshot.files.push_back({item.id, folder / k->folder / file});
  }

  for (const SharedItemFile& f : snapshot.files) {
    const Item* item = nullptr;
    for (const Item& i : mirror.items)
      if (i.id == f.id) {
        item = &i;
        break;
      }
    const std::string bytes = item_file_bytes(*item);
    if (auto w = core::replace_file_atomically(f.path, bytes); !w)
      return fail(fmt::format("could not write a shared item ({})", io_kind_description(w.error().kind)), w.error().kind);
    // A tab config that the reader turns down keeps its file but is not listed in the snapshot.
    if (item->kind == "tab_config")
      if (auto config = read_tab_config(bytes, f.path)) snapshot.tab_configs.push_back({f.path, std::move(config)});
  }

  // A library that cannot be written is only logged, and the snapshot is still returned.
  const LibraryFiles library = materialize_team_library_item(mirror.items);
  if (auto w = write_team_library_file(folder / "library", library); !w)
    core::write_log_line(
        fmt::format(R"({{"event":"team_shared","outcome":"library_failed","items":{}}})", library.size()));
  config_files_seen();
  return snapshot;
}

// Each early return leaves the published snapshot as it was. No tag is set here, so after a start
// the first request is unconditional.
void load_team_shared_mirror() {
  if (!settings::signed_in_email()) return;
  const fs::path folder = team_shared_dir();
  auto mirror = read_team_shared_mirror(folder);
  if (!mirror) return;
  auto snapshot = write_shared_items_to_disk(folder, *mirror);
  if (!snapshot) return;
  publish_team_shared_items(std::make_shared<const TeamSharedSnapshot>(std::move(*snapshot)));
}

std::shared_ptr<const TeamSharedSnapshot> team_shared_items() {
  auto guard = snapshot_cell().read();
  if (guard.was_poisoned()) return nullptr;
  return *guard;
}

void publish_team_shared_items(std::shared_ptr<const TeamSharedSnapshot> snapshot) {
  // The old snapshot is released outside the lock, by whoever holds its last reference.
  std::shared_ptr<const TeamSharedSnapshot> old;
  {
    auto guard = snapshot_cell().write();
    if (guard.was_poisoned()) return;
    old = std::exchange(*guard, std::move(snapshot));
  }
}

std::optional<std::string> team_shared_etag() {
  auto guard = etag_cell().lock();
  if (guard.was_poisoned()) return std::nullopt;
  return *guard;
}

void set_team_shared_etag(std::optional<std::string> tag) {
  auto guard = etag_cell().lock();
  if (guard.was_poisoned()) return;
  *guard = std::move(tag);
}

namespace testing {
void poison_team_share_statuses(bool poisoned);
void poison_team_snapshot(bool poisoned) {
  if (poisoned) {
    snapshot_cell().write().poison();
    etag_cell().lock().poison();
  } else {
    snapshot_cell().clear_poison();
    etag_cell().clear_poison();
  }
  poison_team_share_statuses(poisoned);
}
}  // namespace testing

}  // namespace drav::relay
