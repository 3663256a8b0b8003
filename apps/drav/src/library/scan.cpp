/*
 * Builds the library index by feeding skills, prompts and MCP servers from each source into one
 * LibraryScan, whose add decides which item of a kind and name survives. Sources go in from
 * weakest to strongest: built-in, the user's drive and config folders, the project, then the team,
 * and a later item shadows an earlier namesake. scan_library then drops the shadowed candidates,
 * settles which survivors are enabled, sorts them, and moves items and trust records into parallel
 * lists. A file that cannot be used is skipped and the scan goes on.
 */
#include "library/scan.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "drav/core/file_read.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "library/builtin_skills.h"
#include "library/folders.h"
#include "library/frontmatter.h"
#include "library/mcp_entries.h"
#include "library/prompt.h"
#include "library/settings_file.h"
#include "library/starter_prompts.h"
#include "settings/data_dirs.h"
#include "startup/review_roots.h"

namespace drav::library {
namespace fs = std::filesystem;
namespace {

// An item as the scan met it. A shadowed one stays in its place until the end, because LibraryScan
// refers to candidates by position.
struct Candidate {
  LibraryItem item;
  ItemTrust trust;
  std::string lower;  // the name lowercased, for shadowing and the order
  bool shadowed = false;
};

// One scan's state.
class LibraryScan {
 public:
  explicit LibraryScan(LibrarySettings settings) : settings_(std::move(settings)) {}

  // Only appended to while sources are scanned: by_name_ holds positions in this list, so erasing
  // or reordering would make a later replacement shadow the wrong item.
  std::vector<Candidate> candidates;
  std::vector<std::string> warnings;
  std::vector<SharedMcpServer> shared_mcp_servers;
  std::vector<std::string> server_list_notices;

  const LibrarySettings& settings() const { return settings_; }

  // `content` is the file's bytes: a project or team item that takes the place of a built-in or
  // user item needs the user's approval of exactly this content.
  void add(LibraryItem item, ItemTrust trust, std::string_view content = {}) {
    // Taken before the item is moved into the list below, which leaves its name unspecified.
    const std::string lower = core::to_lower(item.name);
    const std::string shadow_key = std::string(kind_text(item.kind)) + ':' + lower;
    const bool outside = item.source == LibrarySource::project || item.source == LibrarySource::workspace;
    // A shared server carries its own launch fingerprint already.
    if (outside && item.kind != LibraryKind::mcp && personal_.contains(shadow_key)) {
      // File names are joined with a NUL, which no file name can contain, so the lists {"a", "b"}
      // and {"ab"} give different text. The names are part of the fingerprint next to the content,
      // so adding or renaming a listed file changes what was approved.
      std::string joined;
      for (std::size_t i = 0; i < item.files.size(); ++i) {
        if (i) joined += '\0';
        joined += item.files[i];
      }
      trust.needs_approval = true;
      trust.fingerprint = fingerprint_parts({content, joined});
    } else if (!outside) {
      // The check above sees only keys recorded so far, so built-in and user items must all be
      // added before project and team ones. Shared items are not recorded here: a team item that
      // replaces only a project item keeps the trust its caller set.
      personal_.insert(shadow_key);
    }
    // At most one earlier candidate has the kind and name: the one this replaces.
    const auto [at, fresh] = by_name_.try_emplace(shadow_key, candidates.size());
    // A new key has just been stored with the position this item is about to take. For a known
    // one, say "prompt:plan" at 2 with five candidates in the list, candidate 2 is marked shadowed
    // and the key moves on to 5.
    if (!fresh) {
      candidates[at->second].shadowed = true;
      at->second = candidates.size();
    }
    // Must follow the lookup: size() equals the new item's position only until this push.
    candidates.push_back({std::move(item), std::move(trust), lower, false});
  }

  // Only a regular file of at most 64 KB of UTF-8 text; one open, one stat.
  std::optional<std::string> read_file(const fs::path& path) {
    auto text = core::read_whole_file(path, kLibraryFileMax);
    if (!text) {
      // Only the size limit leaves a warning. Other failures are silent, since a folder without a
      // SKILL.md is an ordinary thing to meet.
      if (text.error().kind == IoKind::FileTooLarge)
        warnings.push_back(path.string() + " is larger than 64 KB and was not read.");
      return std::nullopt;
    }
    if (!core::is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
  }

  void import_from_settings(LibraryItem& item) const {
    // The key is built from the item's kind and its name with case kept, so both must be set
    // before this is called. Without an entry the item is left as it was.
    const auto it = settings_.imported.find(item_key(item.kind, item.name));
    if (it == settings_.imported.end()) return;
    item.imported_from = it->second.imported_from;
    item.imported_at = it->second.imported_at;
    item.sha256 = it->second.sha256;
  }

 private:
  LibrarySettings settings_;
  std::set<std::string> personal_;  // kind:lowercased name of built-in and user items
  std::unordered_map<std::string, std::size_t> by_name_;  // kind:lowercased name to its candidate
};

// The starting point for each item's trust: no approval needed, no fingerprint. It reads the
// item's name, so it has to run before the item is moved into add, which may raise needs_approval
// but never lowers it.
ItemTrust plain_trust(const LibraryItem& item) { return {item_key(item.kind, item.name), std::nullopt, false}; }

// Each direct subfolder with a readable SKILL.md is one skill, and the item's path is that folder
// rather than the file.
void scan_skill_dirs(LibraryScan& scan, const fs::path& dir, LibrarySource source) {
  for (const fs::directory_entry& dir_entry : list_dir_entries_sorted(dir)) {
    const fs::path& entry = dir_entry.path();
    const std::string folder = entry.filename().string();
    if (folder.starts_with('.')) continue;
    // read_file takes only a regular file.
    auto text = scan.read_file(entry / "SKILL.md");
    if (!text) continue;
    const SkillSummary summary = read_skill_summary(folder, *text);
    LibraryItem item;
    item.name = summary.name;
    item.description = summary.description;
    item.title = front_matter_get(split_front_matter(*text).front_matter, "title");
    item.kind = LibraryKind::skill;
    item.source = source;
    item.path = entry;
    item.files = list_skill_files(entry, "scripts");
    bool own_record = false;
    // The record beside the skill takes precedence over the settings. One that does not parse
    // counts as absent, and the settings are asked instead.
    if (auto rec = core::read_utf8_file(entry / ".drav-import.json")) {
      if (auto r = ImportRecord::deserialize(*rec)) {
        own_record = true;
        item.imported_from = r->imported_from;
        item.imported_at = r->imported_at;
        item.sha256 = r->sha256;
      }
    }
    if (!own_record) scan.import_from_settings(item);
    ItemTrust trust = plain_trust(item);
    // The record file in the folder is what asks for approval; import details that come from the
    // settings do not.
    trust.needs_approval = own_record;
    scan.add(std::move(item), std::move(trust), *text);
  }
}

void scan_prompt_dir(LibraryScan& scan, const fs::path& dir, LibrarySource source) {
  for (const fs::directory_entry& dir_entry : list_dir_entries_sorted(dir)) {
    const fs::path& entry = dir_entry.path();
    std::error_code ec;
    // The extension is compared with its case, so "plan.MD" is passed over, as is a folder named
    // "x.md". The error_code overload keeps a failed stat from throwing and ending the scan.
    if (entry.extension() != ".md" || !dir_entry.is_regular_file(ec)) continue;
    auto text = scan.read_file(entry);
    if (!text) continue;
    ParsedPrompt parsed = parse_prompt_markdown(*text);
    LibraryItem item;
    // A prompt that names itself keeps that name; otherwise "plan.md" becomes "plan".
    item.name = parsed.name.value_or(entry.stem().string());
    item.title = parsed.title;
    // Only an absent description falls back to the body's first content line; one that is present
    // but empty stays empty.
    item.description = parsed.description ? *parsed.description : first_content_line(parsed.body);
    item.inputs = std::move(parsed.inputs);
    item.path = entry;
    item.kind = LibraryKind::prompt;
    item.source = source;
    // Runs once the item's fields are set, because the item identifies the cached body, and after
    // the description has been taken from the body that is moved away here.
    cache_prompt_body(item, std::move(parsed.body));
    ItemTrust trust = plain_trust(item);
    scan.add(std::move(item), std::move(trust), *text);
  }
}

bool is_builtin_skill_copy(std::string_view text) {
  // White space at the end is ignored on both sides, so a copy saved with an extra final newline
  // still counts as a copy, while a change elsewhere makes it a skill of its own.
  const std::string_view mine = core::trim_end(text);
  for (const BuiltinSkill& s : builtin_skill_files())
    if (core::trim_end(s.text) == mine) return true;
  return false;
}

void walk_drive_skill_files(LibraryScan& scan, const fs::path& dir, int level) {
  for (const fs::directory_entry& dir_entry : list_dir_entries_sorted(dir)) {
    const fs::path& entry = dir_entry.path();
    std::error_code ec;
    const std::string name = entry.filename().string();
    if (dir_entry.is_directory(ec)) {
      // The drive itself is level 0, so files are seen down to two folders below it:
      // "a/b/SKILL.md" is found, "a/b/c/SKILL.md" is not.
      if (level < 2) walk_drive_skill_files(scan, entry, level + 1);
      continue;
    }
    const bool folder_skill = name == "SKILL.md";
    if (!folder_skill && !name.ends_with(".skill.md")) continue;
    auto text = scan.read_file(entry);
    // An unchanged copy of a built-in is left out; added as a user item, it would shadow the
    // built-in and be listed as the user's.
    if (!text || is_builtin_skill_copy(*text)) continue;
    std::string fallback;
    LibraryItem item;
    // The two forms differ in what the item points at: SKILL.md stands for its whole folder,
    // scripts included, while a "*.skill.md" file stands for itself and has no file list.
    if (folder_skill) {
      fallback = entry.parent_path().filename().string();
      item.path = entry.parent_path();
      item.files = list_skill_files(entry.parent_path(), "scripts");
    } else {
      // The suffix is nine characters long and is removed as often as it occurs:
      // "notes.skill.md.skill.md" gives "notes".
      std::string_view stem = name;
      while (stem.ends_with(".skill.md")) stem.remove_suffix(9);
      fallback = std::string(stem);
      item.path = entry;
    }
    const SkillSummary summary = read_skill_summary(fallback, *text);
    item.name = summary.name;
    item.description = summary.description;
    item.kind = LibraryKind::skill;
    item.source = LibrarySource::user;
    scan.import_from_settings(item);
    ItemTrust trust = plain_trust(item);
    scan.add(std::move(item), std::move(trust), *text);
  }
}

bool is_builtin_prompt_copy(const PromptObj& obj) {
  // The built-in texts are compiled in: read once.
  struct Copy {
    std::string body, title;
  };
  // Built on the first call, which the language guards against concurrent callers, and never
  // freed, so it stays usable until the process ends.
  static const std::vector<Copy>* const copies = [] {
    auto* out = new std::vector<Copy>;
    for (const BuiltinPrompt& p : builtin_prompts()) {
      const ParsedPrompt parsed = parse_prompt_markdown(p.text);
      out->push_back({std::string(core::trim_end(parsed.body)), parsed.title.value_or("")});
    }
    return out;
  }();
  const std::string_view body = core::trim_end(obj.body);
  // Body and title must both match: a built-in's text under another title is kept as the user's
  // own prompt.
  for (const Copy& c : *copies)
    if (c.body == body && c.title == obj.title) return true;
  return false;
}

void add_drive_prompt(LibraryScan& scan, const fs::path& file) {
  auto text = scan.read_file(file);
  if (!text) return;
  auto obj = PromptObj::deserialize(*text);
  if (!obj || is_builtin_prompt_copy(*obj)) return;
  std::string title = obj->title;
  if (core::trim(title).empty()) {
    std::string_view n = file.filename().native();
    while (n.ends_with(".prompt.json")) n.remove_suffix(12);
    title = std::string(n);
  }
  std::string name(core::trim(obj->name));
  if (name.empty()) name = drive_prompt_slug(core::trim(title));
  // A title without ASCII letters or digits gives an empty slug, and a prompt left without a name
  // is not added.
  if (name.empty()) return;
  std::string markdown;
  // The listed inputs are written as placeholders ahead of the body so that the markdown parser
  // finds them too, and first. With inputs {"file"} and body "Check {{topic}}" it parses
  // "{{file}}", a line feed, then "Check {{topic}}". Only the inputs of this parse are kept; the
  // cached body is the object's own, without the added line.
  for (const std::string& in : obj->inputs) markdown += "{{" + in + "}}";
  markdown += '\n';
  markdown += obj->body;
  LibraryItem item;
  item.name = std::move(name);
  item.inputs = parse_prompt_markdown(markdown).inputs;
  item.title = std::move(title);
  // A blank description counts as missing here, unlike in scan_prompt_dir, where only an absent
  // one does.
  item.description = core::trim(obj->description).empty() ? first_content_line(obj->body) : obj->description;
  item.kind = LibraryKind::prompt;
  item.source = LibrarySource::user;
  item.path = file;
  cache_prompt_body(item, obj->body);
  ItemTrust trust = plain_trust(item);
  scan.add(std::move(item), std::move(trust), *text);
}

void scan_drive_prompts(LibraryScan& scan, const fs::path& drive) {
  for (const fs::directory_entry& entry : list_dir_entries_sorted(drive)) {
    std::error_code ec;
    if (entry.is_directory(ec)) {
      // Looks one folder deep, where the skill walk goes two: "a/x.prompt.json" is taken,
      // "a/b/x.prompt.json" is not.
      for (const fs::directory_entry& inner : list_dir_entries_sorted(entry.path()))
        if (inner.path().filename().string().ends_with(".prompt.json") && inner.is_regular_file(ec))
          add_drive_prompt(scan, inner.path());
    } else if (entry.path().filename().string().ends_with(".prompt.json")) {
      add_drive_prompt(scan, entry.path());
    }
  }
}

std::string joined_pairs(const TextPairs& pairs) {
  std::string out;
  // Each pair ends in a NUL, so two pairs cannot run together into the text of one longer value.
  for (const auto& [k, v] : pairs) out += k + "=" + v + '\0';
  return out;
}

// One mcp.json: each server that passes the check for its source, summarised.
void load_mcp_entries(LibraryScan& scan, const fs::path& file, LibrarySource source) {
  ServerListFile list = read_server_list(file);
  // Passed on before the state is tested, so a list that cannot be used still tells the user why.
  if (list.notice) scan.server_list_notices.push_back(std::move(*list.notice));
  if (list.state != ServerListFile::State::read) return;
  for (McpServerEntry& e : parse_mcp_servers_map(list.text)) {
    if (auto bad = check_mcp_server_entry(e, source)) {
      scan.warnings.push_back(fmt::format("{}: \"{}\" was not added \u2014 {}", file.string(), e.name, *bad));
      // A refused entry costs only itself; the file's other servers are still added.
      continue;
    }
    LibraryItem item;
    item.name = e.name;
    if (e.url) {
      item.description = "Connects to " + *e.url;
    } else {
      std::string run = e.command;
      for (const std::string& a : e.args) run += " " + a;
      // The cut at 200 characters affects only this description; the listing and the fingerprint
      // use the full command and arguments.
      item.description = "Runs `" + std::string(core::truncate_chars(run, 200)) + "`";
    }
    item.path = file;
    if (e.imported) {
      item.imported_from = e.imported->imported_from;
      item.imported_at = e.imported->imported_at;
      item.sha256 = e.imported->sha256;
    }
    McpListing listing;
    listing.args = e.args;
    // Only the variables' names go into the listing, so their values do not reach readers of the
    // item.
    for (const auto& [k, v] : e.env) listing.env_names.push_back(k);
    if (!e.command.empty()) listing.command = e.command;
    listing.url = e.url;
    item.mcp = std::move(listing);
    item.kind = LibraryKind::mcp;
    item.source = source;
    ItemTrust trust = plain_trust(item);
    trust.own_import = e.imported;
    if (source == LibrarySource::user) {
      // The user's own server asks for approval only if its entry carries an import record;
      // project and team servers always ask.
      trust.needs_approval = e.imported.has_value();
    } else {
      std::string args;
      // With a NUL between arguments, {"a b"} and {"a", "b"} give different text.
      for (std::size_t i = 0; i < e.args.size(); ++i) args += (i ? std::string(1, '\0') : std::string()) + e.args[i];
      const std::string env = joined_pairs(e.env), headers = joined_pairs(e.headers);
      trust.needs_approval = true;
      // The fingerprint takes in the name, command, arguments, environment, address, headers and
      // type, so editing one of them in the shared file no longer matches an approval given
      // earlier.
      trust.fingerprint = fingerprint_parts({e.name, e.command, args, env, e.url.value_or(""), headers, e.type.value_or("")});
      // Gives the entry away, so whatever the item, listing and fingerprint need from it has to be
      // read above.
      scan.shared_mcp_servers.push_back({std::move(e), source});
    }
    scan.add(std::move(item), std::move(trust));
  }
}

}  // namespace

// Runs of other characters become one hyphen, with none at the start: " Fix: the Bug!" gives
// "fix-the-bug". Bytes of non-ASCII letters count as gaps, so "Café 2" gives "caf-2".
std::string drive_prompt_slug(std::string_view title) {
  const std::string lower = core::to_lower(title);
  std::string slug;
  bool gap = false;
  for (char c : lower) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!keep) {
      gap = true;
      continue;
    }
    if (gap && !slug.empty()) slug += '-';
    gap = false;
    slug += c;
  }
  // Cut before the hyphens are trimmed, since the cut may fall right after one. The slug is pure
  // ASCII by now, so no character can be split.
  if (slug.size() > 64) slug.resize(64);
  while (slug.ends_with('-')) slug.pop_back();
  return slug;
}

LibraryIndex scan_library(const std::optional<fs::path>& folder) {
  LoadedSettings loaded = load_library_state();
  LibraryScan scan(std::move(loaded.settings));
  // A file moved aside was told to the user as it moved; one left in place stays a warning.
  if (loaded.message && loaded.kept_in_place) scan.warnings.push_back(std::move(*loaded.message));

  // Built-ins go in first, so later namesakes replace them and shared ones among those are held
  // for approval.
  for (const BuiltinSkill& s : builtin_skill_files()) {
    const SkillSummary summary = read_skill_summary(s.name, s.text);
    LibraryItem item;
    item.name = summary.name;
    item.description = summary.description;
    item.kind = LibraryKind::skill;
    item.source = LibrarySource::built_in;
    ItemTrust trust = plain_trust(item);
    scan.add(std::move(item), std::move(trust));
  }
  for (const BuiltinPrompt& p : builtin_prompts()) {
    ParsedPrompt parsed = parse_prompt_markdown(p.text);
    LibraryItem item;
    item.name = parsed.name.value_or(std::string(p.name));
    item.title = parsed.title;
    item.description = parsed.description.value_or("");
    item.inputs = std::move(parsed.inputs);
    item.kind = LibraryKind::prompt;
    item.source = LibrarySource::built_in;
    ItemTrust trust = plain_trust(item);
    scan.add(std::move(item), std::move(trust));
  }

  const fs::path& config = settings::config_dir();
  const fs::path drive = settings::user_data_root().empty() ? fs::path() : settings::user_data_root() / "drive";
  // The empty checks matter because an empty path joined with "skills" is a relative path, which
  // would read from the working directory. Config folders follow the drive, so a config skill or
  // prompt wins over a drive one of the same name.
  if (!drive.empty()) walk_drive_skill_files(scan, drive, 0);
  if (!config.empty()) scan_skill_dirs(scan, config / "skills", LibrarySource::user);
  if (!drive.empty()) scan_drive_prompts(scan, drive);
  if (!config.empty()) scan_prompt_dir(scan, config / "prompts", LibrarySource::user);
  if (!config.empty()) load_mcp_entries(scan, config / "mcp.json", LibrarySource::user);

  if (folder && !folder->empty() && !app::is_review_root(*folder)) {
    const fs::path root = project_root_of(*folder);
    // When the root is the home directory, its skill folders and ".drav" files are not read as a
    // project's.
    if (!is_home_dir(root)) {
      // Later folders win: a skill in ".drav/skills" replaces its namesake in ".claude/skills",
      // and so on back to "skills".
      for (const char* sub : {"skills", ".agents/skills", ".claude/skills", ".drav/skills"})
        scan_skill_dirs(scan, root / sub, LibrarySource::project);
      scan_prompt_dir(scan, root / ".drav" / "prompts", LibrarySource::project);
      load_mcp_entries(scan, root / ".drav" / "mcp.json", LibrarySource::project);
    }
  }
  if (!settings::account_dir().empty()) {
    const fs::path team = team_shared_library_dir();
    scan_skill_dirs(scan, team / "skills", LibrarySource::workspace);
    scan_prompt_dir(scan, team / "prompts", LibrarySource::workspace);
    load_mcp_entries(scan, team / "mcp.json", LibrarySource::workspace);
  }

  std::vector<std::size_t> order;
  order.reserve(scan.candidates.size());
  for (std::size_t i = 0; i < scan.candidates.size(); ++i) {
    Candidate& c = scan.candidates[i];
    if (c.shadowed) continue;
    // Decided only now, because add may have set needs_approval and the fingerprint on the trust
    // record this reads.
    c.item.enabled = is_item_enabled(c.trust, scan.settings());
    order.push_back(i);
  }
  // Kinds sort by enum value: skills, prompts, then servers. Survivors of one kind have distinct
  // lowercased names, so the result does not depend on the order of scanning.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Candidate& ca = scan.candidates[a];
    const Candidate& cb = scan.candidates[b];
    if (ca.item.kind != cb.item.kind) return ca.item.kind < cb.item.kind;
    return ca.lower < cb.lower;
  });
  LibraryIndex index;
  std::vector<LibraryItem> items;
  items.reserve(order.size());
  index.trust.reserve(order.size());
  // Item and trust are pushed in the same pass, which keeps the two lists in step; a filter added
  // to one must apply to both.
  for (const std::size_t i : order) {
    items.push_back(std::move(scan.candidates[i].item));
    index.trust.push_back(std::move(scan.candidates[i].trust));
  }
  // The list turns const behind a shared pointer, so a reader that holds the pointer keeps a
  // stable list even after a newer index replaces this one.
  index.items = std::make_shared<const std::vector<LibraryItem>>(std::move(items));
  index.warnings = std::move(scan.warnings);
  index.shared_mcp_servers = std::move(scan.shared_mcp_servers);
  index.server_list_notices = std::move(scan.server_list_notices);
  return index;
}

}  // namespace drav::library
