/*
 * Keeps the Drive's folder on disk: creates and seeds the root, lists what it holds, and turns
 * paths and command texts into what is shown. ensure_drive_starters is the entry point for the
 * root: it seeds a missing one, then once per process sweeps leftover temporaries and hands the
 * root to the starter prompts. Kinds, labels, ids and suffixes come from one table, so the name
 * functions and the folder scan agree on what an object is. The scan and the sweep share one depth
 * limit.
 */
#include "agent/drive/drive_objects.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <mutex>
#include <system_error>

#include "agent/drive/drive_records.h"
#include "drav/core/clock.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/process_tree.h"
#include "drav/platform/stale_temps.h"
#include "library/starter_prompts.h"
#include "settings/data_dirs.h"

namespace drav::agent {

namespace fs = std::filesystem;

namespace {

// The root is level 0, so root/a/b/x.rules.md is found and root/a/b/c/x.rules.md is not. The sweep
// uses the same limit, so it covers the folders the scan reads.
constexpr int kDeepestLevel = 2;  // folders below the root that are still read

struct KindRow {
  DriveKind kind;
  std::string_view suffix, label, id;
};
// No suffix is the ending of another, so a name matches one row at most and the row order is free.
// Folder and None have no row, which is why their label, id and suffix are empty.
constexpr KindRow kKinds[] = {
    {DriveKind::Workflow, ".workflow.json", "workflow", "drive_workflow"},
    {DriveKind::Prompt, ".prompt.json", "prompt", "drive_prompt"},
    {DriveKind::Notebook, ".notebook.md", "notebook", "drive_notebook"},
    {DriveKind::EnvSet, ".env.json", "env", "drive_env"},
    {DriveKind::Rules, ".rules.md", "rules", "rules"},
};

const KindRow* row_of(DriveKind kind) {
  for (const KindRow& r : kKinds)
    if (r.kind == kind) return &r;
  return nullptr;
}

constexpr std::string_view kStarterCommand =
    "yt-dlp --extract-audio --audio-format m4a -o \"{file_name}.%(ext)s\" \"{url}\" && open -R \"{file_name}.m4a\"";

constexpr std::string_view kStarterNotebook =
    "# Getting started with Notebooks\n"
    "\n"
    "Notebooks are rich text documents for spare notes you don't want to\n"
    "commit as code or markdown files.\n"
    "\n"
    "- Type text or Markdown\n"
    "- Press `/` to insert a block (headings, lists, code, dividers)\n"
    "- Use the \xE2\x9C\x8E toggle in the header to switch between editing and preview\n";

std::once_flag g_seed_once;

std::string file_name_text(const fs::path& path) { return core::from_utf8_lossy(path.filename().string()); }

// The temporaries of writes killed before their rename, in every folder the Drive lists.
void sweep_drive_folders(const fs::path& folder, int depth) {
  platform::sweep_temporaries(folder);
  if (depth >= kDeepestLevel) return;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code type;
    // A link is not followed, so the sweep stays inside the Drive and cannot run in a circle.
    if (!it->is_symlink(type) && it->is_directory(type)) sweep_drive_folders(it->path(), depth + 1);
  }
}

bool root_missing(const fs::path& root) {
  std::error_code ec;
  (void)fs::status(root, ec);
  return bool(ec);
}

constexpr std::string_view kSeedingPrefix = ".drive.seeding.";

// The folders that starts killed while seeding left beside the root.
void remove_abandoned_seedings(const fs::path& parent) {
  // Collected first and deleted after the loop, so the directory is not changed while it is being
  // read.
  std::vector<fs::path> abandoned;
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kSeedingPrefix)) continue;
    const std::string_view digits = std::string_view(name).substr(kSeedingPrefix.size());
    pid_t owner = 0;
    const auto [end_of, err] = std::from_chars(digits.data(), digits.data() + digits.size(), owner);
    // The whole rest of the name must be a positive number: ".drive.seeding.4321" has owner 4321,
    // while ".drive.seeding.43x" stops at the x and has none. A folder without an owner, or whose
    // owner fails the live-copy test, is removed.
    const bool owned = err == std::errc() && end_of == digits.data() + digits.size() && owner > 0;
    if (!owned || !platform::is_live_copy_of_this_program(owner)) abandoned.push_back(it->path());
  }
  for (const fs::path& p : abandoned) fs::remove_all(p, ec);
}

// The starters are written into a folder of their own that becomes the root only once they are
// all in it, so a start killed halfway leaves no root and the next start seeds again.
void seed_drive_root(const fs::path& root) {
  static std::mutex lock;
  std::lock_guard l(lock);
  // Tested again under the lock: a thread that waited here finds the root its predecessor made and
  // leaves it alone.
  if (!root_missing(root)) return;
  const fs::path parent = root.parent_path();
  std::error_code ec;
  fs::create_directories(parent, ec);
  remove_abandoned_seedings(parent);
  // Placed beside the root, so the final rename normally stays on one file system; the process
  // number keeps two running copies from writing into the same folder.
  const fs::path staging = parent / (std::string(kSeedingPrefix) + std::to_string(::getpid()));
  fs::remove_all(staging, ec);  // a killed start's whose process number came round again
  const fs::path starters = staging / "Personal" / "Starter workflows";
  fs::create_directories(starters, ec);
  (void)write_workflow(starters / "Download youtube audio.workflow.json",
                       Workflow{"Download youtube audio", "Download the audio of a YouTube video as m4a",
                                std::string(kStarterCommand)});
  (void)write_drive_text(staging / "Personal" / "Getting started with Notebooks.notebook.md", kStarterNotebook);
  // A rename cannot replace a folder that has entries, so a root seeded meanwhile by another
  // process stays as it is.
  fs::rename(staging, root, ec);
  if (ec) fs::remove_all(staging, ec);  // another copy of the program seeded it first
}

}  // namespace

fs::path ensure_drive_starters() {
  const fs::path root = settings::user_data_root() / "drive";
  // Only a missing root is seeded, so starters the user deleted stay deleted.
  if (root_missing(root)) seed_drive_root(root);
  // Other callers wait here until the seeding has run.
  std::call_once(g_seed_once, [&root] {
    sweep_drive_folders(root, 0);
    library::seed_starter_prompts(root);
  });
  return root;
}

DriveKind drive_kind_of_name(std::string_view name) {
  for (const KindRow& r : kKinds)
    if (name.ends_with(r.suffix)) return r.kind;
  return DriveKind::None;
}

// Asks the file system first, so a folder named "x.prompt.json" is a Folder. is_directory follows
// links, so a link to a folder is one too, although drive_folder_entries leaves links out.
DriveKind drive_kind_of_path(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return DriveKind::Folder;
  if (!path.has_filename()) return DriveKind::None;
  return drive_kind_of_name(file_name_text(path));
}

std::string_view drive_kind_label(DriveKind kind) {
  const KindRow* r = row_of(kind);
  return r ? r->label : std::string_view{};
}

std::string_view drive_kind_label(std::string_view file_name) { return drive_kind_label(drive_kind_of_name(file_name)); }

std::string_view drive_kind_id(DriveKind kind) {
  const KindRow* r = row_of(kind);
  return r ? r->id : std::string_view{};
}

DriveKind drive_kind_of_id(std::string_view id) {
  for (const KindRow& r : kKinds)
    if (r.id == id) return r.kind;
  return DriveKind::None;
}

std::string_view drive_kind_suffix(DriveKind kind) {
  const KindRow* r = row_of(kind);
  return r ? r->suffix : std::string_view{};
}

std::string drive_display_name(const fs::path& path) {
  if (!path.has_filename()) return {};
  std::string name = file_name_text(path);
  // The kind None has an empty suffix, so a name of no known kind is kept whole;
  // "Build.workflow.json" becomes "Build".
  name.resize(name.size() - drive_kind_suffix(drive_kind_of_name(name)).size());
  return name;
}

std::string sanitize_object_name(std::string_view title) {
  std::string out(core::trim(title));
  for (char& c : out)
    if (c == '/') c = '-';
  return out.empty() ? std::string("Untitled") : out;
}

std::string safe_path_name(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos) c = '-';
  return out;
}

fs::path free_drive_path(const fs::path& folder, std::string_view stem, std::string_view suffix) {
  const std::string base(stem);
  for (std::uint64_t n = 1;; ++n) {
    fs::path candidate = folder / (n == 1 ? base + std::string(suffix) : base + " " + std::to_string(n) + std::string(suffix));
    // symlink_status looks at the link itself, so a link whose target is gone still occupies its
    // name.
    std::error_code ec;
    (void)fs::symlink_status(candidate, ec);
    if (ec) return candidate;  // any error counts as free
  }
}

fs::path unique_notebook_path(const fs::path& folder) { return free_drive_path(folder, "Untitled", ".notebook.md"); }

std::string edited_ago_text(const fs::path& path) { return edited_ago_text(path, core::system_clock()); }

std::string edited_ago_text(const fs::path& path, const core::Clock& clock) {
  std::error_code ec;
  const auto written = fs::last_write_time(path, ec);
  if (ec) return {};
  const auto at = std::chrono::file_clock::to_sys(written);
  const auto now = clock.system_now();
  if (at >= now) return "edited just now";
  const long long s = std::chrono::duration_cast<std::chrono::seconds>(now - at).count();
  if (s < 60) return "edited just now";
  if (s < 3600) return "edited " + std::to_string(s / 60) + " min ago";
  // The division truncates and the plural starts at twice the unit: 5400 s gives 5400 / 3600 = 1,
  // "edited 1 hr ago", and 7200 s gives "edited 2 hrs ago".
  if (s < 86400) return "edited " + std::to_string(s / 3600) + " hr" + (s < 7200 ? "" : "s") + " ago";
  if (s < 604800) return "edited " + std::to_string(s / 86400) + " day" + (s < 172800 ? "" : "s") + " ago";
  if (s < 31536000) return "edited " + std::to_string(s / 604800) + " weeks ago";
  return "edited 1 year ago";
}

namespace {

// Calls found(open, close) for every {name} group, at the indices of its braces.
template <class Found>
void scan_placeholders(std::string_view command, Found found) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = command.find('{', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = command.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view inner = command.substr(open + 1, close - open - 1);
    // Empty braces, broken UTF-8 or a character that is no letter, numeral or '_' leave the group
    // as ordinary text, so "{url}" counts and "{a b}" does not.
    bool name = !inner.empty();
    for (auto c : core::code_points(inner))
      if (!c.valid || !(c.value == '_' || core::is_alphabetic(c.value) || core::is_numeric(c.value))) name = false;
    if (name) found(open, close);
    // Continues after the closing brace whether or not the group was a name: in "{a {b}" the group
    // runs from the first '{' to the '}', holds a space and is passed over whole.
    at = close + 1;
  }
}

}  // namespace

std::vector<std::string> workflow_arguments(std::string_view command) {
  std::vector<std::string> out;
  scan_placeholders(command, [&](std::size_t open, std::size_t close) {
    const std::string_view inner = command.substr(open + 1, close - open - 1);
    if (std::find(out.begin(), out.end(), inner) == out.end()) out.emplace_back(inner);
  });
  return out;
}

std::vector<CommandSpan> workflow_command_spans(std::string_view command) {
  std::vector<CommandSpan> out;
  // Start of the text not yet put out. Rejected groups never reach the callback, so they stay in
  // the run and come out with their braces.
  std::size_t plain = 0;
  scan_placeholders(command, [&](std::size_t open, std::size_t close) {
    // Adjacent placeholders leave nothing between them, and no empty run is added: "cp {a}{b}"
    // gives "cp ", a, b.
    if (open > plain) out.push_back({std::string(command.substr(plain, open - plain)), false});
    out.push_back({std::string(command.substr(open + 1, close - open - 1)), true});
    plain = close + 1;
  });
  if (plain < command.size()) out.push_back({std::string(command.substr(plain)), false});
  return out;
}

bool is_team_shared_drive_path(const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& p : path) parts.push_back(p.string());
  for (std::size_t i = 0; i + 2 < parts.size(); ++i)
    if (parts[i] == "accounts" && parts[i + 2] == "team-shared") return true;
  return false;
}

std::vector<DriveObject> drive_folder_entries(const fs::path& folder) {
  std::vector<DriveObject> out;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // The entry's type comes from the directory read itself, so only an unknown one costs a stat.
    const bool link = it->is_symlink(ec);
    if (ec || link) {
      ec.clear();
      continue;
    }
    const bool folder_entry = it->is_directory(ec);
    if (ec) {
      ec.clear();
      continue;
    }
    std::string file = file_name_text(it->path());
    const DriveKind by_name = drive_kind_of_name(file);
    // Being a folder outranks the name, yet the suffix is still cut below, so a folder
    // "Team.rules.md" is listed as the folder "Team".
    const DriveKind kind = folder_entry ? DriveKind::Folder : by_name;
    if (kind == DriveKind::None) continue;
    file.resize(file.size() - drive_kind_suffix(by_name).size());
    out.push_back(DriveObject{it->path(), std::move(file), std::string(drive_kind_label(kind)), kind});
  }
  return out;
}

// Appends to out without clearing it. depth is the level of folder itself, 0 for the root; a
// subfolder's objects go in at the place where the folder was listed.
void collect_drive_objects(const fs::path& folder, int depth, std::vector<DriveObject>& out) {
  for (DriveObject& e : drive_folder_entries(folder)) {
    if (e.kind != DriveKind::Folder) out.push_back(std::move(e));
    else if (depth < kDeepestLevel) collect_drive_objects(e.path, depth + 1, out);
  }
}

std::vector<DriveObject> list_drive_objects(const fs::path& root) {
  std::vector<DriveObject> out;
  collect_drive_objects(root, 0, out);
  return out;
}

std::vector<DriveObject> list_drive_objects() { return list_drive_objects(ensure_drive_starters()); }

}  // namespace drav::agent
