#include "agent/relay_client/guards/readonly_commands.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "agent/relay_client/guards/secret_guard.h"

namespace drav::relay {
namespace {

using Words = std::vector<std::string>;
using Names = std::initializer_list<std::string_view>;

bool in(std::string_view w, Names names) { return std::find(names.begin(), names.end(), w) != names.end(); }

bool long_flag(std::span<const std::string> args, Names names) {
  return has_any_long_flag(args, std::span<const std::string_view>(names.begin(), names.size()));
}

// Outside quotes these expand, glob, group or hide words; inside double quotes the shell
// still expands "$", backquotes and backslash escapes.
constexpr char kRefusedBare[] = "\0\n\r$()*<?[]`{}!%^'\\";
constexpr char kRefusedQuoted[] = "\0\n\r!%$`\\";

// The segments of the line, or none when the line cannot be read for certain.
std::optional<std::vector<Words>> read_segments(std::string_view line) {
  std::vector<Words> segs(1);
  std::string word;
  bool started = false, quoted = false;
  auto end_word = [&] {
    if (started) segs.back().push_back(std::move(word));
    word.clear();
    started = quoted = false;
  };
  auto new_segment = [&] {
    end_word();
    segs.emplace_back();
  };
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      end_word();
      ++i;
    } else if (c == ';') {
      new_segment();
      ++i;
    } else if (c == '|' || c == '&') {
      const char next = i + 1 < n ? line[i + 1] : '\0';
      if (next == c) {
        new_segment();
        i += 2;
      } else if (c == '|' && next == '&') {
        return std::nullopt;
      } else if (c == '|') {
        new_segment();
        ++i;
      } else {
        return std::nullopt;  // a lone "&" puts a command in the background
      }
    } else if (std::string_view(kRefusedBare, sizeof kRefusedBare - 1).find(c) != std::string_view::npos) {
      // The quote and the backslash hide flags from the checks below (find . '-delete').
      return std::nullopt;
    } else if (c == '"') {
      ++i;
      started = true;
      for (;;) {
        if (i >= n) return std::nullopt;
        const char q = line[i];
        if (q == '"') break;
        // Inside double quotes the shell still expands "$(...)", "$X" and backquotes.
        if (std::string_view(kRefusedQuoted, sizeof kRefusedQuoted - 1).find(q) != std::string_view::npos)
          return std::nullopt;
        word.push_back(q);
        ++i;
      }
      quoted = true;
      ++i;
    } else if (c == '>') {
      std::string prefix;
      if (started && !quoted && !word.empty() &&
          std::all_of(word.begin(), word.end(), [](char d) { return d >= '0' && d <= '9'; })) {
        prefix = std::move(word);
        word.clear();
        started = quoted = false;
      } else {
        end_word();
      }
      std::string op = ">";
      ++i;
      if (i < n && line[i] == '&') {
        op = ">&";
        ++i;
      } else if (i < n && (line[i] == '>' || line[i] == '|')) {
        return std::nullopt;
      }
      while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
      const std::size_t t0 = i;
      while (i < n && (std::isalnum(static_cast<unsigned char>(line[i])) || std::string_view("-./_").find(line[i]) != std::string_view::npos))
        ++i;
      const std::string redir = prefix + op + std::string(line.substr(t0, i - t0));
      // Exact: any other target would create or overwrite a file. The shell's word goes on
      // past the run (">/dev/null,x"), so the target must end where the word does.
      if (!in(redir, {">&2", "2>&1", "1>&2", ">/dev/null", "1>/dev/null", "2>/dev/null"})) return std::nullopt;
      if (i < n && std::string_view(" \t;|&>").find(line[i]) == std::string_view::npos) return std::nullopt;
    } else {
      word.push_back(c);
      started = true;
      ++i;
    }
  }
  end_word();
  if (std::all_of(segs.begin(), segs.end(), [](const Words& s) { return s.empty(); })) return std::nullopt;
  return segs;
}

bool secret_word(const std::string& w) {
  if (is_secret_path(w)) return true;
  if (auto c = w.rfind(':'); c != std::string::npos && is_secret_path(std::string_view(w).substr(c + 1))) return true;
  if (auto e = w.find('='); e != std::string::npos && is_secret_path(std::string_view(w).substr(e + 1))) return true;
  return w.size() >= 3 && w[0] == '-' && w[1] != '-' && is_secret_path(std::string_view(w).substr(2));
}

// Long options of the programs that read them with getopt_long, which takes any unambiguous
// prefix ("--fo" is "--follow"): every name each program knows, so no prefix is misread.
struct LongOptions {
  Names programs;
  Names names;
};
const LongOptions kLongOptions[] = {
    {{"grep", "egrep", "fgrep"},
     {"--after-context", "--basic-regexp", "--before-context", "--binary", "--binary-files", "--byte-offset",
      "--color", "--colour", "--context", "--count", "--dereference-recursive", "--devices", "--directories",
      "--exclude-dir", "--exclude-from", "--exclude", "--extended-regexp", "--file", "--files-with-matches",
      "--files-without-match", "--fixed-strings", "--group-separator", "--help", "--ignore-case", "--include",
      "--initial-tab", "--invert-match", "--label", "--line-buffered", "--line-number", "--line-regexp",
      "--max-count", "--no-filename", "--no-group-separator", "--no-ignore-case", "--no-messages", "--null",
      "--null-data", "--only-matching", "--perl-regexp", "--quiet", "--recursive", "--regexp", "--silent", "--text",
      "--version", "--with-filename", "--word-regexp"}},
    {{"tail"},
     {"--bytes", "--follow", "--help", "--lines", "--max-unchanged-stats", "--pid", "--quiet", "--retry", "--silent",
      "--sleep-interval", "--verbose", "--version", "--zero-terminated"}},
    {{"file"},
     {"--apple", "--brief", "--checking-printout", "--compile", "--debug", "--dereference", "--exclude",
      "--exclude-quiet", "--extension", "--files-from", "--help", "--keep-going", "--list", "--magic-file", "--mime",
      "--mime-encoding", "--mime-type", "--no-buffer", "--no-dereference", "--no-pad", "--no-sandbox", "--parameter",
      "--preserve-date", "--print0", "--raw", "--separator", "--special-files", "--uncompress",
      "--uncompress-noreport", "--version"}},
    {{"sort"},
     {"--batch-size", "--buffer-size", "--check", "--compress-program", "--debug", "--dictionary-order",
      "--field-separator", "--files0-from", "--general-numeric-sort", "--help", "--human-numeric-sort",
      "--ignore-case", "--ignore-leading-blanks", "--ignore-nonprinting", "--key", "--merge", "--month-sort",
      "--numeric-sort", "--output", "--parallel", "--random-sort", "--random-source", "--reverse", "--sort",
      "--stable", "--temporary-directory", "--unique", "--version", "--version-sort", "--zero-terminated"}},
    {{"uniq"},
     {"--all-repeated", "--check-chars", "--count", "--group", "--help", "--ignore-case", "--repeated",
      "--skip-chars", "--skip-fields", "--unique", "--version", "--zero-terminated"}},
};

// The arguments with each long option written out in full, as the program reads it; none
// when a "--" word names no option or more than one.
std::optional<Words> full_long_options(std::string_view prog, std::span<const std::string> args) {
  const auto table = std::find_if(std::begin(kLongOptions), std::end(kLongOptions),
                                  [&](const LongOptions& o) { return in(prog, o.programs); });
  if (table == std::end(kLongOptions)) return Words(args.begin(), args.end());
  Words out;
  for (const std::string& w : args) {
    if (!w.starts_with("--") || w == "--") {
      out.push_back(w);
      continue;
    }
    const std::size_t eq = w.find('=');
    const std::string_view name = std::string_view(w).substr(0, eq);
    // A whole name wins over the longer names it begins ("--mime" beside "--mime-type").
    std::optional<std::string_view> full;
    if (in(name, table->names)) full = name;
    for (std::string_view n : table->names) {
      if (full == name) break;
      if (!n.starts_with(name)) continue;
      if (full) return std::nullopt;
      full = n;
    }
    if (!full) return std::nullopt;
    out.push_back(std::string(*full) + (eq == std::string::npos ? "" : w.substr(eq)));
  }
  return out;
}

// Whether a "--" word is the option `name` or a prefix a program may read as it.
bool abbreviates_option(const std::string& w, std::string_view name) {
  const std::string_view head = std::string_view(w).substr(0, w.find('='));
  return head.size() > 2 && head.starts_with("--") && name.starts_with(head);
}

bool date_args_read_only(std::span<const std::string> args) {
  return std::all_of(args.begin(), args.end(), [](const std::string& a) {
    return a.starts_with('+') ||
           in(a, {"-u", "-R", "-I", "--utc", "--universal", "--iso-8601", "--rfc-email", "-Ins", "-Idate", "-Ihours",
                  "-Iminutes", "-Iseconds"}) ||
           a.starts_with("--iso-8601=") || a.starts_with("--rfc-3339=");
  });
}

bool docker_allowed(std::span<const std::string> a) {
  const Names kFirst = {"ps", "images", "info", "version"};
  if (a.size() == 1 && (in(a[0], {"-v", "-h", "--help", "--version"}) || in(a[0], kFirst))) return true;
  if (!a.empty() && in(a[0], kFirst)) return true;
  const auto help = [](const std::string& w) { return w == "-h" || w == "--help"; };
  if (a.size() == 2 && ((a[0] == "compose" && a[1] == "version") || (a[0] == "buildx" && a[1] == "version") ||
                        (is_plain_name(a[0]) && help(a[1]))))
    return true;
  return a.size() == 3 &&
         in(a[0], {"image", "buildx", "volume", "system", "plugin", "compose", "network", "context", "builder",
                   "manifest", "container"}) &&
         is_plain_name(a[1]) && help(a[2]);
}

// Programs that may only print their version or help.
struct VersionOnly {
  Names flags;
  Names programs;
};
const VersionOnly kVersionOnly[] = {
    {{"--version", "-v", "--help", "-h"},
     {"node", "npm", "pnpm", "yarn", "bun", "tsc", "ruby", "gem", "bundle", "mvn", "gradle", "php", "make", "podman",
      "eslint", "prettier"}},
    {{"--version", "-V", "--help", "-h"},
     {"deno", "python", "python3", "py", "pip", "pip3", "uv", "poetry", "rustc", "rustup", "composer", "curl", "wget",
      "jq"}},
    {{"--version", "--help"}, {"npx", "gcc", "g++", "cc", "clang", "clang++", "cmake", "gh"}},
    {{"--version"}, {"ninja", "aws", "bash", "zsh", "swift"}},
    {{"--version", "-V"}, {"shellcheck", "psql", "mysql"}},
    {{"--version", "-version"}, {"actionlint", "sqlite3"}},
    {{"--version", "-V", "version", "--help", "-h"}, {"cargo"}},
    {{"--version", "-version", "--help", "-help", "-h"}, {"java"}},
    {{"--version", "-version", "--help", "-help"}, {"javac"}},
    {{"--version", "-v", "-h"}, {"perl"}},
    {{"--version", "-v"}, {"redis-cli"}},
    {{"version", "--help", "-h"}, {"helm"}},
    {{"version"}, {"go"}},
    {{"-V"}, {"ssh"}},
    {{"-version"}, {"xcodebuild"}},
};

std::optional<bool> version_only(const std::string& prog, std::span<const std::string> a) {
  for (const auto& v : kVersionOnly) {
    if (!in(prog, v.programs)) continue;
    if (a.size() == 1) return in(a[0], v.flags);
    if (a.size() != 2 || !(a[1] == "-h" || a[1] == "--help")) return false;
    if (in(prog, {"go", "npm", "pip", "pip3", "uv", "rustup"})) return is_plain_name(a[0]);
    if (prog == "cargo")
      return in(a[0], {"build", "check", "test", "run", "doc", "bench", "clean", "new", "init", "add", "remove",
                       "update", "install", "tree", "fmt", "clippy", "publish", "package", "metadata", "fetch",
                       "search"});
    return false;
  }
  return std::nullopt;
}

bool git_allowed(std::span<const std::string> a) {
  if (a.empty()) return false;
  std::size_t i = 0;
  while (i < a.size() && (a[i] == "-P" || a[i] == "--no-pager")) ++i;
  if (i >= a.size()) return false;
  const std::string& sub = a[i];
  if (sub.starts_with('-') && sub != "-v" && sub != "--version") return false;
  const std::span<const std::string> rest = a.subspan(i + 1);
  if (std::any_of(rest.begin(), rest.end(), [](const std::string& w) { return w == "--help"; })) return false;
  if (in(sub, {"status", "blame", "rev-parse", "ls-files", "describe"})) return true;
  if (in(sub, {"version", "--version", "-v"})) return rest.empty();
  if (in(sub, {"log", "show", "diff", "shortlog"}))
    return std::none_of(rest.begin(), rest.end(), [](const std::string& w) {
      return w.starts_with("--output") || w == "--ext-diff" || w.starts_with("--ext-diff=");
    });
  // git grep's option reader takes abbreviations ("--no-inde" is "--no-index").
  if (sub == "grep")
    return std::none_of(rest.begin(), rest.end(), [](const std::string& w) {
      for (std::string_view f : {"--no-index", "--no-exclude-standard", "--open-files-in-pager"})
        if (abbreviates_option(w, f)) return true;
      return w.starts_with("-O");
    });
  if (sub == "stash") return !rest.empty() && (rest[0] == "list" || rest[0] == "show");
  if (sub == "remote")
    return rest.empty() || (rest.size() == 1 && (rest[0] == "-v" || rest[0] == "--verbose")) ||
           (rest.size() == 2 && rest[0] == "get-url" && is_plain_name(rest[1]));
  static constexpr std::string_view kBranch[] = {
      "-a",       "--all",        "-r",         "--remotes",   "-v",       "-vv",         "--verbose",
      "-l",       "--list",       "--show-current", "-i",     "--ignore-case", "--color", "--no-color",
      "--column", "--no-column",  "--abbrev",   "--no-abbrev", "--omit-empty"};
  static constexpr std::string_view kTag[] = {"-l",          "--list",   "-i",         "--ignore-case", "--column",
                                              "--no-column", "--color",  "--no-color", "--omit-empty"};
  if (sub == "branch") return readonly_git_check(sub, rest, kBranch);
  if (sub == "tag") return readonly_git_check(sub, rest, kTag);
  return false;
}

bool segment_allowed(const Words& seg, const ProgramLookup& lookup) {
  const std::string& prog = seg[0];
  if (prog.empty() || prog.find('=') != std::string::npos || prog.find('/') != std::string::npos) return false;
  if (std::any_of(seg.begin(), seg.end(), secret_word)) return false;
  const auto full = full_long_options(prog, std::span<const std::string>(seg.data() + 1, seg.size() - 1));
  if (!full) return false;
  const std::span<const std::string> a(*full);
  bool ok = false;
  if (in(prog, {"ls",       "pwd",      "cat",     "head",     "wc",      "stat",      "which",  "whereis",
                "type",     "echo",     "du",      "df",       "uname",   "whoami",    "id",     "uptime",
                "nproc",    "arch",     "realpath", "readlink", "basename", "dirname",  "cut",    "tr",
                "nl",       "column",   "comm",    "cmp",      "diff",    "md5sum",    "sha1sum", "sha256sum",
                "sha512sum", "cksum",   "strings", "od",       "hexdump", "dir",       "where",  "ver"})) {
    ok = true;
  } else if (prog == "rg") {
    ok = !has_any_short_flag(a, "u.Lz") &&
         !long_flag(a, {"--hidden", "--unrestricted", "--follow", "--search-zip", "--hostname-bin"}) &&
         std::none_of(a.begin(), a.end(),
                      [](const std::string& w) { return w.starts_with("--no-ignore") || w.starts_with("--pre"); });
  } else if (in(prog, {"grep", "egrep", "fgrep"})) {
    ok = !has_any_short_flag(a, "rR") && !long_flag(a, {"--recursive", "--dereference-recursive"}) &&
         std::none_of(a.begin(), a.end(), [](const std::string& w) {
           return w == "recurse" || w.ends_with("=recurse") || w.ends_with("drecurse");
         });
  } else if (prog == "tail") {
    ok = !has_any_short_flag(a, "fF") && !long_flag(a, {"--follow"});
  } else if (prog == "file") {
    ok = !has_any_short_flag(a, "C") && !long_flag(a, {"--compile"});
  } else if (prog == "find") {
    ok = std::none_of(a.begin(), a.end(), [](const std::string& w) {
      return w.starts_with("-exec") || w.starts_with("-ok") || w.starts_with("-fprint") || w == "-delete" || w == "-fls";
    });
  } else if (prog == "tree") {
    ok = !has_any_short_flag(a, "oR") && !long_flag(a, {"--output"});
  } else if (prog == "sort") {
    ok = !has_any_short_flag(a, "o") && !long_flag(a, {"--output", "--compress-program"}) &&
         std::none_of(a.begin(), a.end(), [](const std::string& w) { return w.starts_with("--compress-program"); });
  } else if (prog == "uniq") {
    // "-" is the standard input, and after "--" every word is an operand: a second operand
    // is the output file.
    const auto dashes = std::find(a.begin(), a.end(), "--");
    const auto operands = std::count_if(a.begin(), dashes, [](const std::string& w) {
      return w.empty() || w == "-" || !w.starts_with('-');
    }) + std::max<std::ptrdiff_t>(0, std::distance(dashes, a.end()) - 1);
    ok = operands < 2;
  } else if (prog == "date") {
    ok = date_args_read_only(a);
  } else if (prog == "command") {
    ok = a.size() >= 2 && (a[0] == "-v" || a[0] == "-V") &&
         std::none_of(a.begin() + 1, a.end(), [](const std::string& w) { return w.starts_with('-'); });
  } else if (prog == "docker") {
    ok = docker_allowed(a);
  } else if (prog == "git") {
    ok = git_allowed(a);
  } else if (auto v = version_only(prog, a)) {
    ok = *v;
  }
  if (!ok) return false;
  return !(lookup && lookup(prog));
}

}  // namespace

bool has_any_short_flag(std::span<const std::string> args, std::string_view letters) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
    if (a.size() < 2 || a[0] != '-' || a[1] == '-') return false;
    return a.find_first_of(letters, 1) != std::string::npos;
  });
}

bool has_any_long_flag(std::span<const std::string> args, std::span<const std::string_view> names) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) {
      return a == n || (a.starts_with(n) && a.size() > n.size() && a[n.size()] == '=');
    });
  });
}

bool is_plain_name(std::string_view w) {
  if (w.empty() || w[0] == '-') return false;
  return std::all_of(w.begin(), w.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; });
}

bool readonly_git_check(std::string_view subcommand, std::span<const std::string> words,
                        std::span<const std::string_view> flags) {
  const bool listing = std::any_of(words.begin(), words.end(), [](const std::string& w) { return w == "--list" || w == "-l"; });
  const Names kValueFlags = {"--contains", "--no-contains", "--merged", "--no-merged",
                                        "--points-at", "--sort", "--format"};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (std::find(flags.begin(), flags.end(), w) != flags.end()) continue;
    if (subcommand == "tag" && w.starts_with("-n") &&
        std::all_of(w.begin() + 2, w.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    if (in(w, kValueFlags)) {
      if (i + 1 < words.size() && !words[i + 1].starts_with('-')) ++i;
      continue;
    }
    if (std::any_of(kValueFlags.begin(), kValueFlags.end(),
                    [&](std::string_view f) { return w.starts_with(f) && w.size() > f.size() && w[f.size()] == '='; }))
      continue;
    if (std::any_of(flags.begin(), flags.end(), [&](std::string_view f) {
          return f.starts_with("--") && w.starts_with(f) && w.size() > f.size() && w[f.size()] == '=';
        }))
      continue;
    if (listing && (w.empty() || !w.starts_with('-'))) continue;
    return false;
  }
  return true;
}

bool classify_readonly_command(std::string_view command, const ProgramLookup& program_lookup) {
  auto segs = read_segments(command);
  if (!segs) return false;
  for (const auto& seg : *segs)
    if (!seg.empty() && !segment_allowed(seg, program_lookup)) return false;
  return true;
}

bool resolve_program_on_path(const std::string& folder, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path base(folder);
  std::vector<fs::path> dirs{base};
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      // Absolute folders hold installed programs; only folders relative to the run folder count.
      if (entry.empty()) dirs.push_back(base);
      else if (!fs::path(entry).is_absolute()) dirs.push_back(base / entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const auto& d : dirs) {
    std::error_code ec;
    const auto st = fs::status(d / name, ec);
    if (!ec && fs::exists(st) && !fs::is_directory(st)) return true;
  }
  return false;
}

ProgramLookup program_lookup_in(std::string folder) {
  return [folder = std::move(folder)](const std::string& name) { return resolve_program_on_path(folder, name); };
}

}  // namespace drav::relay
