/*
 * Works out the text offered as a continuation of what is being typed. The local path asks, in
 * order, the session's commands, the shell history files and the folder's entries, stops at the
 * first that extends the last line, and remembers the outcome in a one-entry cache per thread. The
 * ghost path asks a remote service from a background thread and is polled: each call collects a
 * finished reply, shows an answer that still fits, or starts a request once typing has paused. Its
 * state is shared by the process under a mutex.
 */
#include "chips/suggest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include "agent/relay_client/account/suggestion.h"
#include "drav/core/channel.h"
#include "drav/core/file_read.h"
#include "drav/core/redaction.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/settings_store.h"

namespace drav::chips {
namespace fs = std::filesystem;
namespace {

// The disk behind the suggestions. Failures turn into plain answers, not exceptions: an unreadable
// path is no directory, and a folder that cannot be opened has no entries.
class RealFs final : public SuggestionFs {
 public:
  bool is_directory(const fs::path& p) const override {
    std::error_code ec;
    return fs::is_directory(p, ec);
  }
  std::vector<Entry> list(const fs::path& dir) const override {
    // readdir itself: a folder of many thousand entries is listed at every miss.
    std::vector<Entry> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name(e->d_name);
      if (name == "." || name == "..") continue;
      bool is_dir = e->d_type == DT_DIR;
      // A link's own type does not tell whether it leads to a folder, and some file systems report
      // no type, so just these entries cost a stat call. A broken link fails it and is listed as a
      // non-folder.
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st{};
        is_dir = ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);  // follows links
      }
      // Names become valid UTF-8 here, so one with bad bytes may differ from the name on disk.
      out.push_back(Entry{core::is_valid_utf8(name) ? std::string(name) : core::from_utf8_lossy(name), is_dir});
    }
    ::closedir(d);
    return out;
  }
};

bool starts_with(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }

bool is_blank(std::string_view s) { return core::trim(s).empty(); }

fs::path home_folder() {
  for (const char* name : {"HOME", "USERPROFILE"})
    if (const char* v = std::getenv(name); v && *v) return fs::path(v);
  return {};
}

// The byte where the text's last word starts: after its last White_Space character.
std::size_t last_word_start(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const core::DecodedChar c = core::decode_utf8_char(text, i);
    // At least one byte is stepped over even if decoding reports no length, so the loop ends on
    // malformed text.
    const std::size_t len = std::max<std::size_t>(c.length, 1);
    // Moves past the whole character, however many bytes it has. "cat src/ma" gives 4, and text
    // ending in a space gives its own size, meaning an empty last word.
    if (c.valid && core::is_white_space(c.code_point)) start = i + len;
    i += len;
  }
  return start;
}

}  // namespace

// Only "~" alone or before a slash means the home folder; "~name" is taken as an ordinary relative
// path under cwd.
fs::path expand_home_prefix(std::string_view part, const fs::path& cwd) {
  if (part == "~") return home_folder();
  if (starts_with(part, "~/")) return home_folder() / std::string(part.substr(2));
  fs::path path{std::string(part)};
  return path.is_absolute() ? path : cwd / path;
}

const SuggestionFs& real_suggestion_fs() {
  static const RealFs fs;
  return fs;
}

// Filters out remembered cd commands whose folder is gone. A line it does not judge counts as
// existing, so other commands pass unhindered.
bool cd_target_exists(std::string_view line, const fs::path& cwd, const SuggestionFs& fsys) {
  std::string_view t = core::trim(line);
  if (!starts_with(t, "cd ")) return true;
  std::string_view rest = core::trim(t.substr(3));
  // With further commands on the line, the rest is not a bare folder name, so it is let through
  // unchecked.
  if (rest.find(';') != std::string_view::npos || rest.find('|') != std::string_view::npos) return true;
  if (rest == "-" || rest == "~") return true;
  std::string target;
  // Quotes are dropped rather than parsed: cd "my dir/" in /w checks /w/my dir.
  for (char c : rest)
    if (c != '"' && c != '\'') target += c;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  return fsys.is_directory(expand_home_prefix(target, cwd));
}

// Completes the last word from a folder listing. For "cat src/ma" the word splits into the folder
// "src/" and the prefix "ma"; an entry main.cpp gives "cat src/main.cpp".
std::optional<std::string> compute_prompt_suggestion(const fs::path& cwd, std::string_view line, bool folders_only,
                                                     const SuggestionFs& fsys) {
  const std::size_t start = last_word_start(line);
  const std::string_view word = line.substr(start);
  // Options and quoted words are not treated as paths, and an empty word would match the whole
  // folder.
  if (word.empty() || word.front() == '-' || word.find_first_of("\"'") != std::string_view::npos) return std::nullopt;
  const std::size_t slash = word.rfind('/');
  const std::string_view dir_part = slash == std::string_view::npos ? std::string_view{} : word.substr(0, slash + 1);
  const std::string_view prefix = slash == std::string_view::npos ? word : word.substr(slash + 1);
  // The folder part keeps its trailing slash, so "/et" looks in "/" and not in cwd.
  const fs::path dir = dir_part.empty() ? cwd : expand_home_prefix(dir_part, cwd);
  struct Candidate {
    std::string key;
    SuggestionFs::Entry entry;
  };
  std::vector<Candidate> candidates;
  for (SuggestionFs::Entry& e : fsys.list(dir)) {
    if (!starts_with(e.name, prefix)) continue;
    if (folders_only && !e.is_dir) continue;
    // Hidden entries are offered only once the user has typed the dot.
    if (e.name.starts_with('.') && !prefix.starts_with('.')) continue;
    // The lowercase key serves the ordering alone; the prefix test above respects case. It is
    // built before the entry is moved away.
    std::string key = core::to_lower(e.name);
    candidates.push_back({std::move(key), std::move(e)});
  }
  if (candidates.empty()) return std::nullopt;
  // Folders come before files, then names by lowercase order. Only the best one is needed, so the
  // list is not sorted.
  const auto first = std::min_element(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.entry.is_dir != b.entry.is_dir) return a.entry.is_dir;
    return a.key < b.key;
  });
  std::string out(line.substr(0, start));
  out.append(dir_part);
  out += first->entry.name;
  if (first->entry.is_dir) out += '/';
  // A file name already typed in full adds nothing and gives no suggestion, while a folder "src"
  // still gains its slash.
  if (out.size() <= line.size() || !starts_with(out, line)) return std::nullopt;
  return out;
}

ShellHistory::ShellHistory(std::vector<std::string> entries) : entries_(std::move(entries)) {
  // Holds positions into entries_, ordered by text, so prefixes can be found by binary search
  // while entries_ keeps its own order. Equal texts stay in entry order.
  sorted_.resize(entries_.size());
  for (std::size_t i = 0; i < sorted_.size(); ++i) sorted_[i] = std::uint32_t(i);
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return entries_[a] < entries_[b]; });
}

// Gives the half-open range of sorted positions whose entries start with the prefix. For "git",
// "git log", "git status", "ls" and the prefix "git " it is 1 to 3.
std::pair<std::size_t, std::size_t> ShellHistory::sorted_range(std::string_view prefix) const {
  auto lo = std::lower_bound(sorted_.begin(), sorted_.end(), prefix,
                             [&](std::uint32_t i, std::string_view p) { return std::string_view(entries_[i]) < p; });
  auto hi = std::upper_bound(lo, sorted_.end(), prefix, [&](std::string_view p, std::uint32_t i) {
    // Cutting each entry to the prefix's length makes all that start with it compare equal, so the
    // bound falls just after the last of them.
    return std::string_view(entries_[i]).substr(0, p.size()) > p;
  });
  return {std::size_t(lo - sorted_.begin()), std::size_t(hi - sorted_.begin())};
}

std::vector<std::string> parse_shell_history(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::string_view line = core::next_line(text, pos);
    // zsh extended history: ": <start>:<elapsed>;<command>"
    if (starts_with(line, ": ")) {
      const std::size_t semi = line.find(';');
      if (semi != std::string_view::npos) {
        const std::string_view stamp = line.substr(2, semi - 2);
        // The prefix is cut only if it holds digits and colons alone: ": 12:0;ls" becomes "ls",
        // while ": foo; ls" is a real command and stays whole.
        if (!stamp.empty() && stamp.find_first_not_of("0123456789:") == std::string_view::npos) line = line.substr(semi + 1);
      }
    } else if (line.size() > 1 && line[0] == '#' &&
               line.find_first_not_of("0123456789", 1) == std::string_view::npos) {
      continue;  // bash time stamp
    }
    // zsh writes bytes 0x83..0xff of a command as 0x83 followed by the byte xor 0x20; most
    // lines hold none and are taken as they are.
    std::string unmetafied;
    // Views either the line or the decoded copy, which is declared outside the branch so that it
    // outlives this view.
    std::string_view cmd = line;
    if (line.find('\x83') != std::string_view::npos) {
      unmetafied.reserve(line.size());
      for (std::size_t i = 0; i < line.size(); ++i) {
        // On the last byte there is no partner, so 0 is used and a trailing 0x83 is kept. The pair
        // 0x83 0xE3 decodes to 0xC3.
        const unsigned decoded = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) ^ 0x20u : 0u;
        // Only a pair that stands for a metafied byte is decoded; anything else (0x83 then '*'
        // would give a line feed) is kept as written.
        if (static_cast<unsigned char>(line[i]) == 0x83 && decoded >= 0x83) {
          unmetafied.push_back(static_cast<char>(decoded));
          ++i;
        } else {
          unmetafied.push_back(line[i]);
        }
      }
      cmd = unmetafied;
    }
    // Only after unmetafying can the line be judged; a bad one goes alone, not the file.
    if (!core::is_valid_utf8(cmd)) continue;
    const std::string_view trimmed = core::trim(cmd);
    if (trimmed.empty()) continue;
    out.emplace_back(trimmed);
  }
  return out;
}

// Takes lines oldest first and returns them newest first, a repeated command keeping its newest
// place: ls, pwd, ls becomes ls, pwd.
std::vector<std::string> newest_unique_history(std::vector<std::string> lines) {
  std::vector<std::string> out;
  out.reserve(std::min(lines.size(), kShellHistoryLines));
  std::unordered_set<std::string_view> seen;
  // `seen` views the kept strings; `out` never grows past its reserve, so they stay put.
  for (auto it = lines.rbegin(); it != lines.rend() && out.size() < kShellHistoryLines; ++it) {
    if (seen.contains(*it)) continue;
    out.push_back(std::move(*it));
    // Must view the string in out, not the one in lines, which has just been moved from.
    seen.insert(out.back());
  }
  return out;
}

const ShellHistory& load_shell_history() {
  // Read once per process, at the first call; commands run later reach the suggestions through the
  // caller's blocks or records.
  static const ShellHistory history = [] {
    std::vector<std::string> all;
    const fs::path home = home_folder();
    if (!home.empty()) {
      // Later files count as newer, since newest_unique_history walks from the end. Bash lines
      // therefore come before zsh lines, and the limit drops zsh lines first.
      for (const char* name : {".zsh_history", ".bash_history"}) {
        auto text = core::read_whole_file(home / name);
        if (!text) continue;
        auto lines = parse_shell_history(*text);
        all.insert(all.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
      }
    }
    return ShellHistory(newest_unique_history(std::move(all)));
  }();
  return history;
}

// The outer optional tells whether the cache has an entry for this text and folder; the inner one
// is the answer, where empty means a search that found nothing. Commands and files are not part of
// the key, so changes in them show after the text or folder changes.
std::optional<std::optional<std::string>> cached_prompt_suggestion(const SuggestionCache& cache, std::string_view text,
                                                                   std::string_view folder) {
  if (cache.key && cache.key->first == text && cache.key->second == folder) return cache.result;
  return std::nullopt;
}

void cache_prompt_suggestion(SuggestionCache& cache, std::pair<std::string, std::string> key,
                             std::optional<std::string> result) {
  cache.key = std::move(key);
  cache.result = std::move(result);
}

std::optional<std::string> prompt_suggestion_from(std::string_view text, const fs::path& cwd,
                                                  const SuggestionSources& src) {
  if (is_blank(text)) return std::nullopt;
  // Looked up by the path's own text: a frame whose text has not changed copies no folder.
  const std::string_view folder = cwd.native();
  if (auto hit = cached_prompt_suggestion(src.cache, text, folder)) return *hit;
  // Only the last line is completed. The earlier lines, with their line break, are put back in
  // front, so the result continues the whole text.
  std::string_view prefix, last = text;
  if (const std::size_t nl = text.rfind('\n'); nl != std::string_view::npos) {
    prefix = text.substr(0, nl + 1);
    last = text.substr(nl + 1);
  }
  std::optional<std::string> candidate;
  if (!is_blank(last)) {
    auto extends = [&](std::string_view cmd) {
      // The folder check may touch the disk, so it comes last, after the two cheap tests on the
      // text.
      return cmd.size() > last.size() && starts_with(cmd, last) && cd_target_exists(cmd, cwd, src.fs);
    };
    // Walked from the back, so the newest matching command wins; each later source is tried only
    // while there is no candidate.
    for (auto it = src.blocks.rbegin(); it != src.blocks.rend() && !candidate; ++it)
      if (extends(it->command)) candidate = it->command;
    for (auto it = src.records.rbegin(); it != src.records.rend() && !candidate; ++it)
      if (extends(it->text)) candidate = it->text;
    if (!candidate) {
      if (auto i = src.history.first_extending(last, [&](const std::string& e) { return cd_target_exists(e, cwd, src.fs); }))
        candidate = src.history.entries()[*i];
    }
    // After "cd " only folders make sense, so files are left out.
    if (!candidate) candidate = compute_prompt_suggestion(cwd, last, starts_with(core::trim_start(last), "cd "), src.fs);
  }
  std::optional<std::string> result;
  if (candidate) result = std::string(prefix) + *candidate;
  // An empty result is stored as well; otherwise text without a match would list the folder again
  // at every call.
  cache_prompt_suggestion(src.cache, {std::string(text), std::string(folder)}, result);
  return result;
}

std::optional<std::string> composer_prompt_suggestion(std::string_view text, const std::vector<agent::CommandRecord>& commands,
                                                      const fs::path& cwd) {
  // The composer has no command blocks, so that source is empty and its own records take their
  // place.
  return prompt_suggestion_from(
      text, cwd, SuggestionSources{{}, load_shell_history(), real_suggestion_fs(), thread_suggestion_cache(), commands});
}

SuggestionCache& thread_suggestion_cache() {
  // Being per thread, the cache needs no lock; prompt and composer calls on one thread share its
  // single entry.
  thread_local SuggestionCache cache;
  return cache;
}

std::optional<std::string> prompt_suggestion(std::string_view text, const std::vector<shell::CommandBlock>& blocks,
                                             const fs::path& cwd) {
  return prompt_suggestion_from(text, cwd,
                                SuggestionSources{blocks, load_shell_history(), real_suggestion_fs(), thread_suggestion_cache()});
}

std::vector<std::string> ghost_recent_commands(const std::vector<shell::CommandBlock>& blocks) {
  std::vector<std::string> out;
  for (auto it = blocks.rbegin(); it != blocks.rend() && out.size() < 8; ++it)
    out.push_back(core::redact_secrets(it->command, false).text);
  return out;
}

// Advances the request by one step per call and never waits for the reply. At most one request is
// pending, and a text that got no suggestion is not asked again while it stays among the recent
// misses.
std::optional<std::string> ghost_suggestion_at(GhostState& g, std::string_view text, const fs::path& cwd,
                                               const std::vector<shell::CommandBlock>& blocks,
                                               std::chrono::steady_clock::time_point now, bool enabled) {
  if (!enabled || core::trim(text).size() <= 2) return std::nullopt;
  if (g.pending && g.answer_rx) {
    auto got = g.answer_rx->try_recv();
    // A channel closed without a reply is treated as a miss; a reply that is merely not there yet
    // leaves everything pending.
    if (got || got.error() == core::TryRecvError::Disconnected) {
      if (got && got->suggestion) {
        g.answer.emplace(std::move(got->partial), std::move(*got->suggestion));
      } else {
        // The reply names the text it was asked for, which may no longer be the current one.
        // Without a reply the pending text stands in, so this must run before the reset.
        g.misses.push_back(got ? std::move(got->partial) : *g.pending);
        if (g.misses.size() > kGhostMisses) g.misses.erase(g.misses.begin());
      }
      g.pending.reset();
      g.answer_rx.reset();
    }
  }
  // One answer serves while the user types along it: "git status" still fits "git st", but not
  // once typed in full.
  if (g.answer && g.answer->second.size() > text.size() && starts_with(g.answer->second, text)) return g.answer->second;
  // Each change restarts the 600 ms pause, so quick typing sends nothing.
  if (text != g.last_text) {
    g.last_text = std::string(text);
    g.first_seen = now;
    return std::nullopt;
  }
  if (g.pending || now - g.first_seen <= std::chrono::milliseconds(600)) return std::nullopt;
  if (std::find(g.misses.begin(), g.misses.end(), text) != g.misses.end()) return std::nullopt;
  // Reaching here, the answer for this very text does not extend it, and asking again is
  // pointless.
  if (g.answer && g.answer->first == text) return std::nullopt;
  // Typed text is masked like everything else that leaves the machine; a text the mask would
  // change is not sent at all, and counts as a miss so it is not tried again.
  if (core::redact_secrets(text, false).text != text) {
    g.misses.emplace_back(text);
    if (g.misses.size() > kGhostMisses) g.misses.erase(g.misses.begin());
    return std::nullopt;
  }
  auto [tx, rx] = core::make_channel<relay::SuggestionReply>(1);
  g.pending = std::string(text);
  g.answer_rx = std::move(rx);
  // The thread gets its own copies of text, folder and commands, since the caller's may be gone
  // before it finishes.
  core::spawn_named_or_log("ghost-suggest", [tx = std::move(tx), partial = std::string(text), folder = cwd.string(),
                                             recent = ghost_recent_commands(blocks)]() mutable {
    relay::fetch_suggestion_job(std::move(tx), std::move(partial), std::move(folder), std::move(recent));
  });
  return std::nullopt;
}

std::optional<std::string> ghost_suggestion(std::string_view text, const fs::path& cwd,
                                            const std::vector<shell::CommandBlock>& blocks) {
  // The setting is checked before the lock, so with the feature off nothing is polled or sent.
  if (!settings::settings_snapshot()->ai_ghost) return std::nullopt;
  static std::mutex lock;
  static GhostState state;
  std::lock_guard hold(lock);
  return ghost_suggestion_at(state, text, cwd, blocks, std::chrono::steady_clock::now(), true);
}

}  // namespace drav::chips
