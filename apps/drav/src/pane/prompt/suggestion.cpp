/*
 * Finds text that could finish the prompt's last line: first the newest matching command among the
 * pane's blocks, then the shell history, and last a file name in the folder. A `cd` from the first
 * two is offered only if its target passes a check. Folder checks and listings go through the
 * interface handed in with the sources. The outcome is cached for one pair of text and folder at a
 * time, and the history files are read once per process.
 */
#include "pane/prompt/suggestion.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "drav/core/file_read.h"
#include "drav/shell/login_env.h"
#include "pane/text_util.h"

namespace drav::pane {
namespace fs = std::filesystem;
namespace {

// Uses the error_code overloads, so an unreadable path counts as no directory and a listing that
// fails part way returns the entries read so far. Each entry has its own code, because an error in
// `ec` ends the loop.
class RealFs final : public SuggestionFs {
 public:
  bool is_directory(const fs::path& p) const override {
    std::error_code ec;
    return fs::is_directory(p, ec);
  }
  std::vector<Entry> list(const fs::path& dir) const override {
    std::vector<Entry> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code ec2;
      out.push_back(Entry{it->path().filename().string(), it->is_directory(ec2)});
    }
    return out;
  }
};

bool starts_with(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }

// Only `~` and `~/...` mean the home folder; `~name` is a plain name under cwd. Both characters of
// `~/` are cut, since joining a path that begins with a slash would replace the home folder.
fs::path expand_home(std::string_view p, const fs::path& cwd) {
  if (p == "~" || starts_with(p, "~/")) {
    if (auto home = shell::home_dir()) return *home / std::string(p.size() > 2 ? p.substr(2) : std::string_view{});
  }
  fs::path path{std::string(p)};
  return path.is_absolute() ? path : cwd / path;
}

bool is_space_byte(char c) { return c == ' ' || c == '\t'; }

}  // namespace

const SuggestionFs& real_suggestion_fs() {
  static const RealFs fs;
  return fs;
}

// Answers false only for a plain `cd` whose target is not a directory; what it does not judge,
// such as other commands, chains with `&&`, `;` or `|`, and `cd -`, counts as existing. For `cd
// "src/"` the quotes go first, then the slash, and `src` is looked up under cwd.
bool cd_target_exists(std::string_view line, const fs::path& cwd, const SuggestionFs& fsys) {
  std::string_view t = trim_space(line);
  if (!starts_with(t, "cd ")) return true;
  std::string_view rest = trim_space(t.substr(3));
  if (rest.find("&&") != std::string_view::npos || rest.find(';') != std::string_view::npos ||
      rest.find('|') != std::string_view::npos)
    return true;
  if (rest.empty() || rest == "-" || rest == "~") return true;
  if (rest.size() >= 2 && (rest.front() == '"' || rest.front() == '\'') && rest.back() == rest.front())
    rest = rest.substr(1, rest.size() - 2);
  while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
  return fsys.is_directory(expand_home(rest, cwd));
}

// Splits the last word at its final slash into a folder to list and a start to match. For `cat
// src/ma` with a file `main.cpp` and a folder `map` in `src`, the start is `ma`, `main.cpp` sorts
// before `map/`, and the result is `cat src/main.cpp`.
std::optional<std::string> compute_prompt_suggestion(const fs::path& cwd, std::string_view line, bool starts_with_cd,
                                                     const SuggestionFs& fsys) {
  std::size_t start = line.size();
  while (start > 0 && !is_space_byte(line[start - 1])) --start;
  const std::string_view word = line.substr(start);
  if (word.empty()) return std::nullopt;
  const std::size_t slash = word.rfind('/');
  const std::string_view dir_part = slash == std::string_view::npos ? std::string_view{} : word.substr(0, slash + 1);
  const std::string_view base = slash == std::string_view::npos ? word : word.substr(slash + 1);
  const fs::path dir = dir_part.empty() ? cwd : expand_home(dir_part, cwd);
  std::optional<std::string> best;
  for (const SuggestionFs::Entry& e : fsys.list(dir)) {
    if (starts_with_cd && !e.is_dir) continue;
    if (!starts_with(e.name, base)) continue;
    // A word ending in a slash gets no completion, and hidden names need a typed dot. The empty
    // test must come first because `front()` on an empty view is undefined.
    if (base.empty() || (e.name.front() == '.' && base.front() != '.')) continue;
    std::string completion = e.is_dir ? e.name + "/" : e.name;
    if (completion.size() <= base.size()) continue;
    if (!best || completion < *best) best = std::move(completion);
  }
  if (!best) return std::nullopt;
  std::string out(line);
  out.append(*best, base.size());
  return out;
}

// Sorts indices instead of strings, so `entries_` keeps its load order; the stable sort leaves
// equal commands in that order too.
ShellHistory::ShellHistory(std::vector<std::string> entries) : entries_(std::move(entries)) {
  sorted_.resize(entries_.size());
  for (std::size_t i = 0; i < sorted_.size(); ++i) sorted_[i] = std::uint32_t(i);
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return entries_[a] < entries_[b]; });
}

// Returns positions in `sorted_`, not in `entries_`, as a half-open range found by two binary
// searches. With `git add`, `git log` and `ls`, the prefix `git` gives 0 and 2; without a match
// both ends are equal.
std::pair<std::size_t, std::size_t> ShellHistory::sorted_range(std::string_view prefix) const {
  auto lo = std::lower_bound(sorted_.begin(), sorted_.end(), prefix,
                             [&](std::uint32_t i, std::string_view p) { return std::string_view(entries_[i]) < p; });
  auto hi = std::upper_bound(lo, sorted_.end(), prefix, [&](std::string_view p, std::uint32_t i) {
    return std::string_view(entries_[i]).substr(0, p.size()) > p;
  });
  return {std::size_t(lo - sorted_.begin()), std::size_t(hi - sorted_.begin())};
}

std::vector<std::string> parse_shell_history(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // zsh extended history: ": <start>:<elapsed>;<command>"
    if (starts_with(line, ": ")) {
      const std::size_t semi = line.find(';');
      if (semi != std::string_view::npos) {
        // Only digits and colons make a stamp: `: 1700000000:0;ls` becomes `ls`, while `: note;ls`
        // stays whole.
        const std::string_view stamp = line.substr(2, semi - 2);
        if (!stamp.empty() && stamp.find_first_not_of("0123456789:") == std::string_view::npos) line = line.substr(semi + 1);
      }
    } else if (line.size() > 1 && line[0] == '#' &&
               line.find_first_not_of("0123456789", 1) == std::string_view::npos) {
      continue;  // bash time stamp
    }
    // zsh writes bytes 0x83..0xff of a command as 0x83 followed by the byte xor 0x20.
    std::string cmd;
    cmd.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
      // `é` is stored as 83 E3 83 89; the xor turns E3 into C3 and 89 into A9. A 0x83 at the very
      // end has no partner, gets 0 here and is kept.
      const unsigned decoded = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) ^ 0x20u : 0u;
      // Only a pair that stands for a metafied byte is decoded; anything else (0x83 then '*'
      // would give a line feed) is kept as written.
      if (static_cast<unsigned char>(line[i]) == 0x83 && decoded >= 0x83) {
        cmd.push_back(static_cast<char>(decoded));
        ++i;
      } else {
        cmd.push_back(line[i]);
      }
    }
    if (is_blank(cmd)) continue;
    out.push_back(std::move(cmd));
  }
  return out;
}

const ShellHistory& load_shell_history() {
  // The first call fills the static by reading both files; other threads calling meanwhile wait,
  // and later changes to the files are not seen.
  static const ShellHistory history = [] {
    std::vector<std::string> all;
    const char* home = std::getenv("HOME");
    if (!home || !*home) home = std::getenv("USERPROFILE");
    if (home && *home) {
      for (const char* name : {".zsh_history", ".bash_history"}) {
        auto text = core::read_whole_file(fs::path(home) / name);
        if (!text) continue;
        auto lines = parse_shell_history(*text);
        all.insert(all.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
      }
    }
    return ShellHistory(std::move(all));
  }();
  return history;
}

// The outer optional tells a hit from a miss and the inner one is the cached answer, so a known
// absence of a suggestion is a hit and is not searched for again.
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
  const std::string folder = cwd.string();
  if (auto hit = cached_prompt_suggestion(src.cache, text, folder)) return *hit;
  std::string_view prefix, last = text;
  if (const std::size_t nl = text.rfind('\n'); nl != std::string_view::npos) {
    // Earlier lines are set aside and put back at the end: `make\ngit st` with a block `git
    // status` yields `make\ngit status`.
    prefix = text.substr(0, nl + 1);
    last = text.substr(nl + 1);
  }
  std::optional<std::string> candidate;
  if (!is_blank(last)) {
    auto extends = [&](std::string_view cmd) {
      return cmd.size() > last.size() && starts_with(cmd, last) && cd_target_exists(cmd, cwd, src.fs);
    };
    for (auto it = src.blocks.rbegin(); it != src.blocks.rend(); ++it) {
      if (extends(it->command)) {
        candidate = it->command;
        break;
      }
    }
    if (!candidate) {
      if (auto i = src.history.first_extending(last, [&](const std::string& e) { return cd_target_exists(e, cwd, src.fs); }))
        candidate = src.history.entries()[*i];
    }
    if (!candidate) candidate = compute_prompt_suggestion(cwd, last, last.size() >= 3 && starts_with(last, "cd "), src.fs);
  }
  std::optional<std::string> result;
  if (candidate) result = std::string(prefix) + *candidate;
  cache_prompt_suggestion(src.cache, {std::string(text), folder}, result);
  return result;
}

SuggestionCache& thread_suggestion_cache() {
  thread_local SuggestionCache cache;
  return cache;
}

std::optional<std::string> prompt_suggestion(std::string_view text, const std::vector<shell::CommandBlock>& blocks,
                                             const fs::path& cwd) {
  return prompt_suggestion_from(text, cwd,
                                SuggestionSources{blocks, load_shell_history(), real_suggestion_fs(), thread_suggestion_cache()});
}

std::optional<std::string> ai_ghost_suggestion(std::string_view, const fs::path&, const std::vector<shell::CommandBlock>&) {
  return std::nullopt;
}

}  // namespace drav::pane
