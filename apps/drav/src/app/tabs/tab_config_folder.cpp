/*
 * Keeps the folder of tab config files and the marker file that names the default one. A load
 * fills a folder that doesn't exist with two templates, upgrades stock files, takes a stamp of the
 * folder, then removes docs lines and parses each TOML file into a config or an error. Loading and
 * creating a file hold the same mutex, which isn't recursive, so the helpers they call must not
 * lock it.
 */
#include "app/tabs/tab_config_folder.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <cstdio>
#include <sstream>
#include <system_error>

#include "app/tabs/file_util.h"
#include "chips/folder_listing.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"
#include "drav/core/unicode.h"

namespace drav::app {

namespace fs = std::filesystem;

// render_config_template edits this text line by line, so `name = `, `id = ` and `directory = `
// must keep that spelling, and `id` must come before `directory` in a pane; otherwise a kept value
// is not put in.
const char* const kAgentSessionTemplate =
    "# Drav Tab Config\n"
    "# Stored in ~/.drav/tab_configs/ — rename the file to rename the config.\n"
    "# Tip: ask the Drav agent to update this tab config for you.\n"
    "\n"
    "name = \"New agent session\"\n"
    "\n"
    "[[panes]]\n"
    "id = \"main\"\n"
    "type = \"agent\"\n"
    "directory = \"~\"\n";

// The pane ids equal those of the stock rule for agent_local_server.toml, which is how kept
// directories find their pane. No pane has an active command, so is_stock refuses the upgraded
// file and it isn't rewritten at the next load.
const char* const kAgentLocalServerTemplate =
    "# A two-pane workbench: Drav's agent on the left, a dev server on the right.\n"
    "# Stored in ~/.drav/tab_configs/ — rename the file to rename the config.\n"
    "name = \"Agent + local server\"\n"
    "\n"
    "[[panes]]\n"
    "id = \"root\"\n"
    "split = \"horizontal\"\n"
    "children = [\"agent\", \"server\"]\n"
    "\n"
    "[[panes]]\n"
    "id = \"agent\"\n"
    "type = \"agent\"\n"
    "directory = \"~\"\n"
    "is_focused = true\n"
    "\n"
    "[[panes]]\n"
    "id = \"server\"\n"
    "type = \"terminal\"\n"
    "directory = \"~\"\n"
    "# Uncomment and edit to start your dev server automatically:\n"
    "# commands = [\"npm run dev\"]\n";

const char* const kNewTabConfigTemplate =
    "# Drav Tab Config\n"
    "# Stored in ~/.drav/tab_configs/ — rename the file to rename the config.\n"
    "# Tip: ask the Drav agent to update this tab config for you.\n"
    "\n"
    "name = \"My Tab Config\"\n"
    "\n"
    "[[panes]]\n"
    "id = \"main\"\n"
    "type = \"terminal\"\n"
    "directory = \"~\"\n"
    "commands = []\n";

namespace {

// The GUI thread, the repositories worker and the team gatherer all load at once; two
// upgrades must not pick the same new name.
std::mutex& load_lock() {
  static std::mutex m;
  return m;
}

void write_file(const fs::path& p, const std::string& text) { core::replace_file_or_log(p, text); }

// A tab config is a few lines; a huge file is refused unread, so it can hold up neither the
// load nor the menu that lists its error.
constexpr std::uint64_t kTabConfigMaxBytes = 1 << 20;
constexpr std::size_t kLoadErrorMaxChars = 500;

Result<std::string> read_entry(const fs::path& p) { return core::read_whole_file(p, kTabConfigMaxBytes); }

Result<std::string> read_entry_utf8(const fs::path& p) {
  auto text = read_entry(p);
  if (text && !core::is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8", IoKind::InvalidData);
  return text;
}

// The message of a file that did not load, as the menu shows it.
std::string load_error_text(std::string message) {
  // The limit counts characters: a message of 501 is cut to 499 plus the ellipsis, which makes
  // 500.
  if (core::char_count(message) <= kLoadErrorMaxChars) return message;
  std::string cut(core::truncate_chars(message, kLoadErrorMaxChars - 1));
  return cut + "\u2026";
}

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(b, e - b + 1));
}

// Lines split at line feeds, a carriage return before one dropped; an empty tail is no line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    auto line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = nl + 1;
  }
  return lines;
}

// Both the `# Docs:` start and the path fragment are required, so a user's own docs comment about
// something else stays.
bool is_docs_line(const std::string& line) {
  auto t = trim(line);
  return t.size() >= 7 && t.starts_with("# Docs:") && t.find("/terminal/sessions/tab-configs") != std::string::npos;
}

bool same_entry_path(const fs::path& a, const fs::path& b) { return a.lexically_normal() == b.lexically_normal(); }

std::string legacy_header() { return std::string("# ") + "Pe" + "lm" + " / Drav Tab Config"; }

// `ids` must match the panes in number and order, and `param` names the one parameter the file
// must have, or means none when unset. `stock_name` isn't a condition; upgrade_entry compares it
// to see whether the name is a custom one to keep.
struct StockRule {
  const char* file;
  const char* stock_name;
  std::vector<std::string> ids;
  std::optional<std::string> param;
};

const std::vector<StockRule>& stock_rules() {
  // Never destroyed: the workspace refresh may still read the folder while the process exits.
  static const std::vector<StockRule>& r = *new std::vector<StockRule>{
      {"claude_in_repo.toml", "Claude in repo", {"main"}, "project"},
      {"new_claude_session.toml", "New Claude session", {"main"}, std::nullopt},
      {"agent_local_server.toml", "Agent + local server", {"root", "agent", "server"}, std::nullopt},
  };
  return r;
}

// Name and directories may differ from the stock file, but a pane without a split that runs
// anything must run exactly `claude`, and at least one must do so. A server pane with `npm run
// dev` therefore keeps the whole file from being upgraded.
bool is_stock(const TabConfig& c, const StockRule& rule) {
  std::vector<std::string> ids;
  for (const auto& p : c.panes) ids.push_back(p.id);
  if (ids != rule.ids) return false;
  if (rule.param) {
    if (c.params.size() != 1 || !c.params.contains(*rule.param)) return false;
  } else if (!c.params.empty()) {
    return false;
  }
  int runners = 0;
  for (const auto& p : c.panes) {
    if (p.split || !p.commands || p.commands->empty()) continue;
    if (p.commands->size() != 1 || (*p.commands)[0] != "claude") return false;
    ++runners;
  }
  return runners > 0;
}

// At most one rule matches the file name. A `break` leads on to the header step at the end, also
// for a file that turned out not to be stock; the claude_in_repo.toml branch returns instead, as
// that file is deleted without a replacement.
void upgrade_entry(const fs::path& folder, const fs::path& entry) {
  fs::path current = entry;
  const auto name = entry.filename().string();
  for (const auto& rule : stock_rules()) {
    if (name != rule.file) continue;
    auto text = read_entry_utf8(entry);
    if (!text) break;
    auto config = parse_tab_config(*text);
    if (!config || !is_stock(*config, rule)) break;
    // Must be read before the file is removed or renamed: read_default_tab_config gives nothing
    // once its target is gone, and `was_default` would then be false.
    auto marker = read_default_tab_config();
    const bool was_default = marker && same_entry_path(*marker, entry);
    LegacyCustomisations keep;
    if (config->name != rule.stock_name) keep.name = config->name;
    keep.pane_directories = pane_directories_to_keep(config->panes);
    if (name == "claude_in_repo.toml") {
      std::error_code ec;
      if (fs::remove(entry, ec) && was_default) write_default_tab_config(std::nullopt);
      return;
    }
    if (name == "agent_local_server.toml") {
      write_file(entry, render_config_template(kAgentLocalServerTemplate, keep));
      break;
    }
    // The new content goes in under the old name first, then the file is renamed. If the rename
    // fails, the upgraded file stays where it is and the marker still points at it.
    if (!core::replace_file_atomically(entry, render_config_template(kAgentSessionTemplate, keep))) break;
    auto target = free_tab_config_path(folder, "agent_session");
    if (target && rename_no_replace(entry, *target)) {
      current = *target;
      if (was_default) write_default_tab_config(*target);
    }
    break;
  }
  auto text = read_entry_utf8(current);
  if (!text) return;
  const auto header = legacy_header();
  // Swaps just the leading header and keeps the rest as it was. The result no longer starts with
  // the old header, so a later load leaves it alone.
  if (text->starts_with(header)) write_file(current, "# Drav Tab Config" + text->substr(header.size()));
}

// The system's words for a failed read; a file that is not a regular file (a FIFO, a socket,
// a device) is refused before any read, and one over the cap is named with its size.
std::string read_failure_text(const fs::path& entry, const Error& e) {
  if (e.kind == IoKind::FileTooLarge)
    return "file too large: " + e.message + " (tab configs are at most 1 MiB)";
  if (e.os_code != 0) return std::generic_category().message(e.os_code);
  // Reached only without a system error code. Existence is tested before the kind, so a file
  // deleted meanwhile is reported as gone.
  if (!path_taken(entry)) return std::make_error_code(std::errc::no_such_file_or_directory).message();
  if (e.kind == IoKind::InvalidInput) return "not a regular file";
  return std::make_error_code(std::errc::io_error).message();
}

// Gathers the listing before anything is changed, because upgrade_entry renames and deletes files
// in this folder while load_tab_configs goes through the result. An error midway ends the list
// early; `ok` tells only whether the folder could be opened.
std::vector<fs::path> list_folder(const fs::path& folder, bool& ok) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  ok = !ec;
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    out.push_back(it->path());
  }
  return out;
}

}  // namespace

fs::path tab_configs_dir() { return settings::config_dir() / "tab_configs"; }
// The marker sits beside the folder, not in it, so it isn't listed as a tab config.
fs::path default_tab_config_path() { return tab_configs_dir().parent_path() / "default_tab_config"; }

bool name_less(const std::string& a, const std::string& b) {
  return core::to_lower(a) < core::to_lower(b);
}

// The entries are sorted by name because directory order isn't fixed; an unchanged folder thus
// gives the same stamp. A file whose size or time can't be read stays in, with 0 or -1 in that
// place.
TabConfigFolderStamp stamp_tab_config_folder() {
  TabConfigFolderStamp stamp;
  std::error_code ec;
  fs::directory_iterator listing(tab_configs_dir(), ec);
  if (ec) return stamp;
  auto toml_paths = chips::toml_file_paths(std::move(listing));
  while (const auto next = toml_paths.next()) {
    TabConfigFolderStamp::Entry e;
    e.name = next->filename().native();
    std::error_code size_ec, time_ec;
    const auto size = fs::file_size(*next, size_ec);
    const auto changed = fs::last_write_time(*next, time_ec);
    e.size = size_ec ? 0 : size;
    e.changed_ns =
        time_ec ? -1 : std::chrono::duration_cast<std::chrono::nanoseconds>(changed.time_since_epoch()).count();
    stamp.entries.push_back(std::move(e));
  }
  std::sort(stamp.entries.begin(), stamp.entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return stamp;
}

LoadedTabConfigs load_tab_configs() {
  std::lock_guard guard(load_lock());
  const auto folder = tab_configs_dir();
  LoadedTabConfigs out;
  std::error_code ec;
  // Templates are written only when the folder itself is absent, so one that the user deletes
  // doesn't come back.
  if (!path_taken(folder)) {
    fs::create_directories(folder, ec);
    write_file(folder / "agent_session.toml", kAgentSessionTemplate);
    write_file(folder / "agent_local_server.toml", kAgentLocalServerTemplate);
  }
  bool ok = false;
  for (const auto& entry : list_folder(folder, ok)) {
    if (!core::is_valid_utf8(entry.filename().native())) continue;
    upgrade_entry(folder, entry);
  }
  // Before the reads: a save landing while they run shows as a change at the next look.
  out.stamp = stamp_tab_config_folder();
  // A second listing, since the upgrades above may have renamed or deleted files that the first
  // one named.
  std::error_code listing_error;
  fs::directory_iterator listing(folder, listing_error);
  if (listing_error) return out;
  auto toml_paths = chips::toml_file_paths(std::move(listing));
  while (const auto next = toml_paths.next()) {
    const fs::path& entry = *next;
    if (auto text = read_entry_utf8(entry)) {
      auto lines = split_lines(*text);
      if (std::any_of(lines.begin(), lines.end(), is_docs_line)) write_file(entry, strip_docs_lines(*text));
    }
    const auto file_name = core::from_utf8_lossy(entry.filename().native());
    // Read afresh, so the parse sees what is on disk after a rewrite. The plain read keeps a read
    // failure apart from bad UTF-8, which gets its own message.
    auto raw = read_entry(entry);
    if (!raw) {
      out.errors.push_back({file_name, load_error_text(read_failure_text(entry, raw.error()))});
      continue;
    }
    if (!core::is_valid_utf8(*raw)) {
      out.errors.push_back({file_name, "stream did not contain valid UTF-8"});
      continue;
    }
    auto config = parse_tab_config(*raw);
    if (!config) {
      out.errors.push_back({file_name, load_error_text(config.error().message)});
      continue;
    }
    config->path = entry;
    out.configs.push_back(std::move(*config));
  }
  std::stable_sort(out.configs.begin(), out.configs.end(),
                   [](const TabConfig& a, const TabConfig& b) { return name_less(a.name, b.name); });
  return out;
}

// The marker holds one path; white space around it is dropped. An empty marker, or one whose
// target no longer exists, counts as no default.
std::optional<fs::path> read_default_tab_config() {
  auto text = core::read_utf8_file(default_tab_config_path());
  if (!text) return std::nullopt;
  fs::path p(trim(*text));
  if (p.empty() || !path_taken(p)) return std::nullopt;
  return p;
}

void write_default_tab_config(const std::optional<fs::path>& path) {
  std::error_code ec;
  if (!path) {
    fs::remove(default_tab_config_path(), ec);
    return;
  }
  fs::create_directories(default_tab_config_path().parent_path(), ec);
  write_file(default_tab_config_path(), core::from_utf8_lossy(path->native()));
}

std::optional<fs::path> new_tab_config_file() {
  std::lock_guard guard(load_lock());
  const auto folder = tab_configs_dir();
  std::error_code ec;
  fs::create_directories(folder, ec);
  auto path = free_tab_config_path(folder, "my_tab_config");
  if (!path) return std::nullopt;
  // A fresh name only: a file created meanwhile is never replaced.
  auto tmp = folder / ("." + path->filename().string() + ".new");
  // The template is written under a hidden name such as `.my_tab_config.toml.new` and then
  // renamed, so the final name doesn't show a half-written file.
  if (!core::replace_file_atomically(tmp, kNewTabConfigTemplate)) return std::nullopt;
  if (!rename_no_replace(tmp, *path)) {
    fs::remove(tmp, ec);
    return std::nullopt;
  }
  return path;
}

// Tries `agent_session.toml`, then `agent_session_2.toml` and so on up to `_999`. The name is free
// only at the time of the check, so callers finish with rename_no_replace.
std::optional<fs::path> free_tab_config_path(const fs::path& folder, const std::string& stem) {
  auto first = folder / (stem + ".toml");
  if (!path_taken(first)) return first;
  for (int n = 2; n <= 999; ++n) {
    auto p = folder / (stem + "_" + std::to_string(n) + ".toml");
    if (!path_taken(p)) return p;
  }
  return std::nullopt;
}

// Works on lines instead of parsing and writing TOML, so the template's comments and layout
// survive. With `/srv/app` kept for pane `agent`, the line after `id = "agent"` and its type
// becomes `directory = "/srv/app"`, while the server pane keeps `~`.
std::string render_config_template(const std::string& tmpl, const LegacyCustomisations& keep) {
  std::string out;
  bool inside_panes = false;
  std::optional<std::string> pane_id;
  for (const auto& line : split_lines(tmpl)) {
    auto t = trim(line);
    std::string emitted = line;
    if (t.starts_with("[[panes]]")) {
      inside_panes = true;
      // Forgets the previous pane, so a directory line can't be matched to it before this pane's
      // id is seen.
      pane_id.reset();
    } else if (t.starts_with("id = ")) {
      auto rest = trim(t.substr(5));
      while (rest.starts_with('"')) rest.erase(0, 1);
      while (rest.ends_with('"')) rest.pop_back();
      pane_id = rest;
    } else if (!inside_panes && t.starts_with("name = ")) {
      if (keep.name) emitted = "name = " + toml_string_literal(*keep.name);
    } else if (t.starts_with("directory = ") && pane_id) {
      for (const auto& [id, dir] : keep.pane_directories)
        if (id == *pane_id) {
          emitted = "directory = " + toml_string_literal(dir);
          break;
        }
    }
    out += emitted;
    out += '\n';
  }
  return out;
}

std::string strip_docs_lines(const std::string& text) {
  std::string out;
  bool first = true;
  for (const auto& line : split_lines(text)) {
    if (is_docs_line(line)) continue;
    if (!first) out += '\n';
    out += line;
    first = false;
  }
  // split_lines doesn't show whether the text ended in a line feed, so that is restored here.
  // Carriage returns before line feeds are not: a file with CRLF endings comes out with plain LF.
  if (!text.empty() && text.back() == '\n') out += '\n';
  return out;
}

std::string toml_string_literal(const std::string& text) {
  // A basic string: quotes, backslashes and control characters escaped.
  std::string out = "\"";
  // Unsigned, so bytes from 0x80 up pass through as UTF-8; as negative chars they would fall under
  // the `c < 0x20` test. A byte 0x1B becomes a backslash, `u` and `001B`, six characters that fit
  // `buf` with the final null.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

// `~` is what the templates already have, so only other directories are kept. If an id occurs
// twice, render_config_template uses the first entry.
std::vector<std::pair<std::string, std::string>> pane_directories_to_keep(const std::vector<PaneNode>& panes) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& p : panes)
    if (p.directory && *p.directory != "~") out.emplace_back(p.id, *p.directory);
  return out;
}

}  // namespace drav::app
