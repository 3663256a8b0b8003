/*
 * Decides whether a shell text matches one of a fixed set of dangerous shapes and words the result
 * for people. classify_dangerous_command enters classify_text, which tries whole-text patterns
 * first, then has for_each_command cut the text into commands for classify_one. That one strips
 * wrappers and assignments, takes the program's base name and applies its rules; eval, env -S and
 * sh -c send their text back to classify_text one level deeper. The first match ends the walk.
 * Judgement rests on the text alone: nothing is run and no file is read.
 */
#include "agent/relay_client/guards/danger.h"

#include <array>
#include <cstring>
#include <mutex>
#include <span>

#include "drav/core/panic.h"
#include "drav/core/regex.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::relay {
namespace {

using namespace std::string_view_literals;

// The patterns are constants of this file, so a failed compile is a programming error and stops
// the program.
core::Regex compile_fixed(std::string_view pattern) {
  auto r = core::Regex::compile(pattern);
  if (!r) panic("a valid pattern");
  return std::move(*r);
}

// The members are optional so that the static object can exist before patterns() fills it.
struct Patterns {
  std::array<std::optional<core::Regex>, 3> piped;
  std::optional<core::Regex> sql;
};

// Compiles the patterns on the first call and shares them afterwards; call_once makes concurrent
// first callers wait until they are complete.
const Patterns& patterns() {
  static Patterns p;
  static std::once_flag once;
  std::call_once(once, [] {
    // A fetch piped straight into a shell, as in "curl -s u | sudo bash". The class between the
    // fetch and the pipe excludes separators, so "curl u; ls | sh" does not match here.
    p.piped[0] = compile_fixed(R"((?i)\b(?:curl|wget)\b[^|;&\n]*\|\s*(?:sudo\s+)?(?:env\s+\S+\s+)?(?:ba|z|da|k)?sh\b)");
    // A shell reading a fetch through process substitution, as in "bash <(curl u)".
    p.piped[1] = compile_fixed(R"((?i)\b(?:ba|z|da|k)?sh\s+(?:-s\s+)?<\(\s*(?:curl|wget)\b)");
    // A shell given a fetched text to run, as in sh -c "$(curl u)".
    p.piped[2] = compile_fixed(R"((?i)\b(?:ba|z|da|k)?sh\s+-c\s+["']?\$\(\s*(?:curl|wget)\b)");
    // "truncate" must be followed by a name and then by something that ends or continues a
    // statement, which separates SQL from the file tool: "truncate users;" matches, "truncate -s 0
    // log" does not because "-" cannot start the name.
    p.sql = compile_fixed(
        R"((?i)\bdrop\s+(?:table|database|schema)\b|\btruncate\s+(?:table\s+)?(?:only\s+)?["'`]?[a-z_][\w.]*["'`]?\s*(?:;|,|\bcascade\b|\brestart\b|"|'|$))");
  });
  return p;
}

// Words every match of the patterns holds: a fetch ("curl", "wget") for the piped ones, "drop"
// or "truncate" for the SQL one. Their letters have no case forms beyond ASCII, so one pass of
// ASCII case folding tells when a pattern cannot match and its run can be saved.
struct PatternWords {
  bool fetch = false;
  bool sql = false;
};
PatternWords pattern_words(std::string_view text) {
  // Sixteen offsets at a time: four loads one byte apart, folded, each compared with one
  // letter of each word; "trun" stands for "truncate" (a false hit only costs the pattern's run).
  using V = std::uint8_t __attribute__((vector_size(16)));
  const char* p = text.data();
  const std::size_t n = text.size();
  auto folded = [&](std::size_t at) {
    V v;
    std::memcpy(&v, p + at, sizeof v);
    // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case form. For the letters
    // compared below, no byte but their two cases gives the same result.
    return v | std::uint8_t(0x20);
  };
  // A comparison leaves all ones or zero in each lane, so a hit shows as a nonzero bit in either
  // half.
  auto any = [](auto m) {
    std::uint64_t half[2];
    std::memcpy(half, &m, sizeof half);
    return (half[0] | half[1]) != 0;
  };
  // Loads the letters just as the text is loaded below, so the comparison holds in either byte
  // order.
  auto word = [](const char (&w)[5]) {
    std::uint32_t v = 0;
    std::memcpy(&v, w, 4);
    return v;
  };
  bool fetch = false, sql = false;
  std::size_t i = 0;
  // A block reads 19 bytes to test 16 starting offsets. With n = 19, one block tests offsets 0 to
  // 15, the last where four letters still fit, and the loop below has nothing left; with n = 18
  // that loop does all the work.
  for (; i + sizeof(V) + 3 <= n; i += sizeof(V)) {
    const V c0 = folded(i), c1 = folded(i + 1), c2 = folded(i + 2), c3 = folded(i + 3);
    fetch = fetch || any(((c0 == 'c') & (c1 == 'u') & (c2 == 'r') & (c3 == 'l')) |
                         ((c0 == 'w') & (c1 == 'g') & (c2 == 'e') & (c3 == 't')));
    sql = sql || any(((c0 == 'd') & (c1 == 'r') & (c2 == 'o') & (c3 == 'p')) |
                     ((c0 == 't') & (c1 == 'r') & (c2 == 'u') & (c3 == 'n')));
  }
  static const std::uint32_t curl = word("curl"), wget = word("wget"), drop = word("drop"), trun = word("trun");
  for (; i + 4 <= n; ++i) {
    std::uint32_t v;
    std::memcpy(&v, p + i, 4);
    v |= 0x20202020u;
    fetch = fetch || v == curl || v == wget;
    sql = sql || v == drop || v == trun;
  }
  return {fetch, sql};
}

// A group of short options such as "-rf"; a lone "-" and a "--" word are not one.
bool is_short_cluster(std::string_view w) { return w.size() >= 2 && w[0] == '-' && w[1] != '-'; }
bool cluster_has(std::string_view w, char c) { return is_short_cluster(w) && w.substr(1).find(c) != std::string_view::npos; }

// Text before the first "=" must be non-empty and made of letters, digits and "_": "CC=gcc" and
// "A=b=c" pass, "=x" and "--out=x" do not.
bool is_assignment(std::string_view w) {
  const auto eq = w.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  for (char c : w.substr(0, eq)) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Programs that run the command named in their arguments, so classify_one looks past them.
bool is_wrapper(std::string_view w) {
  static constexpr std::array<std::string_view, 13> kWrappers{"env",   "npx",     "time",    "exec",   "nice",
                                                              "bunx",  "nohup",   "xargs",   "command", "timeout",
                                                              "setsid", "stdbuf", "builtin"};
  // A quick way out by length: the listed names have 3 to 7 letters. A shorter or longer name
  // added to the list needs these bounds widened.
  if (w.size() < 3 || w.size() > 7) return false;
  for (auto x : kWrappers)
    if (x[0] == w[0] && w == x) return true;
  return false;
}

// Shell words that open or close a compound command; the command after them runs.
bool is_shell_keyword(std::string_view w) {
  // In "if ! rm -rf /x", both "if" and "!" are skipped and "rm" is judged.
  static constexpr std::array<std::string_view, 12> kKeywords{"{",    "}",  "!",  "if",    "then",  "else",
                                                              "elif", "fi", "do", "done", "while", "until"};
  for (auto k : kKeywords)
    if (w == k) return true;
  return false;
}

// Whether a "--" word is `name` or a prefix that getopt reads as it.
bool may_abbreviate(std::string_view w, std::string_view name) {
  // The part from "=" on is dropped first, so "--sig=KILL" is compared as "--sig". The length test
  // keeps a bare "--", which ends the options, from counting as a prefix of every name.
  const std::string_view head = w.substr(0, w.find('='));
  return head.size() > 2 && head.starts_with("--") && name.starts_with(head);
}

// Whether an option of a wrapper takes the next word as its value ("timeout -s KILL").
bool wrapper_option_takes_value(std::string_view wrapper, std::string_view w) {
  struct Valued {
    std::string_view wrapper;
    std::initializer_list<std::string_view> options;
  };
  // Short options are compared whole, so "-n" of nice takes the next word while "-n5" already
  // holds its value. An option missing here would have its value taken for the program's name,
  // unless that value is skipped for another reason.
  static const Valued kValued[] = {
      {"env", {"-u", "-C", "--unset", "--chdir"}},
      {"exec", {"-a"}},
      {"nice", {"-n", "--adjustment"}},
      {"timeout", {"-s", "-k", "--signal", "--kill-after"}},
      {"stdbuf", {"-i", "-o", "-e", "--input", "--output", "--error"}},
      {"time", {"-f", "-o", "--format", "--output"}},
  };
  // With "=" the value is already in the word.
  if (w.find('=') != std::string_view::npos) return false;
  for (const auto& v : kValued)
    if (v.wrapper == wrapper)
      for (auto o : v.options)
        if (w == o || (o.starts_with("--") && may_abbreviate(w, o))) return true;
  return false;
}

// env's -S text, when the word gives it: "-S" alone takes the next word.
std::optional<std::string_view> env_split_string(std::string_view w, bool& takes_next) {
  takes_next = false;
  if (w == "-S" || (w.find('=') == std::string_view::npos && may_abbreviate(w, "--split-string"))) {
    takes_next = true;
    return std::string_view{};
  }
  if (w.starts_with("-S")) return w.substr(2);
  if (const auto eq = w.find('='); eq != std::string_view::npos && may_abbreviate(w, "--split-string"))
    return w.substr(eq + 1);
  return std::nullopt;
}

bool is_shell_name(std::string_view n) { return n == "sh" || n == "bash" || n == "dash" || n == "zsh" || n == "ksh"; }

// Accepts "python", "python3" and "python3.11", but not "python3-config", whose suffix holds other
// characters.
bool is_python_name(std::string_view n) {
  if (!n.starts_with("python")) return false;
  for (char c : n.substr(6))
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  return true;
}

// An empty word is not a number; classify_one tests for it separately.
bool all_digits(std::string_view w) {
  if (w.empty()) return false;
  for (char c : w)
    if (c < '0' || c > '9') return false;
  return true;
}

// Compares whole words only: "--dry-run=x" is not "--dry-run".
bool any_is(std::span<const std::string> args, std::initializer_list<std::string_view> words) {
  for (const auto& a : args)
    for (auto w : words)
      if (a == w) return true;
  return false;
}

bool is_drive(std::string_view p) {
  return p.size() == 2 && p[1] == ':' && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
}

// Drive letters are equal in either case, "C:" and "c:"; other prefixes, such as shares, must
// match exactly.
bool same_prefix(std::string_view a, std::string_view b) {
  if (is_drive(a) && is_drive(b)) return (a[0] | 0x20) == (b[0] | 0x20);
  return a == b;
}

// Joins an operand to a folder under the path rules: a prefixed operand replaces the folder,
// a rooted one keeps only the folder's prefix.
LexicalPath join_lexical(std::string_view folder, std::string_view operand) {
  LexicalPath f = split_lexical_path(folder);
  LexicalPath o = split_lexical_path(operand);
  // With the folder "C:/w", the operand "D:/x" stays as it is, "/x" becomes "C:/x" and "x" becomes
  // "C:/w/x".
  if (!o.prefix.empty()) return o;
  if (o.rooted) {
    o.prefix = f.prefix;
    return o;
  }
  for (auto& n : o.names) f.names.push_back(std::move(n));
  return f;
}

// Resolves "." and ".." by names alone, without looking at links on disk. A ".." that has no name
// to remove is kept: "a/../../b" becomes "../b", which is how the rm rule sees a path climb out.
LexicalPath normalize_parts(LexicalPath in) {
  LexicalPath out;
  out.prefix = std::move(in.prefix);
  out.rooted = in.rooted;
  out.names.reserve(in.names.size());
  for (auto& n : in.names) {
    if (n == ".") continue;
    if (n == ".." && !out.names.empty() && out.names.back() != "..") {
      out.names.pop_back();
      continue;
    }
    out.names.push_back(std::move(n));
  }
  return out;
}

// `ws` is the workspace's normal form, worked out once per command.
bool rm_target_outside_workspace(std::string_view operand, const std::optional<std::string>& workspace,
                                 const LexicalPath& ws, const std::optional<std::string>& run_folder) {
  if (operand.find('$') != std::string_view::npos || operand.find('`') != std::string_view::npos ||
      operand.starts_with('~'))
    return true;
  if (workspace) {
    // A relative operand starts from the folder the command runs in, or from the workspace when
    // that is not given.
    LexicalPath target = operand.starts_with('/') ? split_lexical_path(operand)
                                                  : join_lexical(run_folder ? *run_folder : *workspace, operand);
    target = normalize_parts(std::move(target));
    // With the workspace "/w/p", the operand "sub/../.." resolves to "/w", which has fewer names
    // than the workspace and so lies outside.
    if (!lexical_starts_with(target, ws)) return true;
    // An equal number of names means the target is the workspace itself, and deleting that is
    // reported too.
    return target.names.size() == ws.names.size();
  }
  // Without a workspace there is nothing to compare with, so a target is reported when it is
  // absolute or climbs with "..". An absolute run folder makes relative operands absolute: "x" run
  // in "/srv" becomes "/srv/x" and is reported, while "build" with no run folder is not.
  std::string target;
  if (run_folder && !operand.starts_with('/')) {
    target = *run_folder;
    if (!target.empty() && target.back() != '/' && target.back() != '\\') target += '/';
    target += operand;
  } else {
    target = std::string(operand);
  }
  if (target.starts_with('/') || target.starts_with('~') || target.find('$') != std::string::npos) return true;
  const LexicalPath n = normalize_path_lexically(target);
  return n.prefix.empty() && !n.rooted && !n.names.empty() && n.names.front() == "..";
}

// Skips docker's global options, then decides on the first plain word and the one right after it.
// "docker --context prod image prune" skips two words and gives "docker image prune".
std::optional<std::string> docker_removal_match(const std::vector<std::string>& args) {
  static constexpr std::array<std::string_view, 10> kValued{"-H",          "-c",        "-l",          "--host",
                                                             "--config",    "--tlskey",  "--context",   "--tlscert",
                                                             "--log-level", "--tlscacert"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.empty() && a[0] == '-') {
      for (auto v : kValued)
        if (a == v) {
          // Skips the option's value, so that it is not read as the subcommand.
          ++i;
          break;
        }
      continue;
    }
    // Empty when the subcommand is the last word, which matches none of the pairs below.
    const std::string next = i + 1 < args.size() ? args[i + 1] : std::string();
    const bool rm = next == "rm" || next == "remove";
    if (a == "rm") return "docker rm";
    if (a == "rmi") return "docker rmi";
    if (a == "image" && next == "prune") return "docker image prune";
    if (a == "image" && rm) return "docker image rm";
    if (a == "container" && next == "prune") return "docker container prune";
    if (a == "container" && rm) return "docker container rm";
    if (a == "volume" && rm) return "docker volume rm";
    if (a == "volume" && next == "prune") return "docker volume prune";
    if (a == "system" && next == "prune") return "docker system prune";
    return std::nullopt;
  }
  return std::nullopt;
}

bool is_key_separator(char32_t c) { return c == ' ' || c == '=' || (c >= 0x09 && c <= 0x0D) || core::is_white_space(c); }

// Reads one ssh option text, with its key and value parted by white space, "=" or both. Case is
// ignored, and "no" and "off" count as turning the check off.
bool option_disables_host_check(std::string_view text) {
  text = core::trim(text);
  if (text.empty()) return false;
  for (auto cp : core::code_points(text)) {
    // The first separator ends the key. In "StrictHostKeyChecking = no" that is the space; the
    // rest, "= no", loses its "=" and is trimmed again below to give "no".
    if (!is_key_separator(cp.value)) continue;
    const std::string_view key = core::trim(text.substr(0, cp.offset));
    std::string_view value = core::trim(text.substr(cp.offset + cp.length));
    while (value.starts_with('=')) value.remove_prefix(1);
    const std::string v = core::ascii_lower(core::trim(value));
    return core::ascii_lower(key) == "stricthostkeychecking" && (v == "no" || v == "off");
  }
  return false;
}

// Accepts both "-o Key=no" and "-oKey=no", and goes on to later options when one is harmless to
// the check.
bool ssh_disables_host_key_check(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string_view option;
    if (a == "-o"sv) {
      // A last "-o" has no value to read.
      if (i + 1 >= args.size()) return false;
      option = args[++i];
    } else if (a.starts_with("-o")) {
      option = std::string_view(a).substr(2);
    } else {
      continue;
    }
    if (option_disables_host_check(option)) return true;
  }
  return false;
}

std::optional<DangerClass> classify_git(const std::vector<std::string>& args) {
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // These two global options take the next word, so in "git -C repo push -f" the subcommand is
    // "push" and not "repo".
    if (a == "-C"sv || a == "-c"sv) {
      ++i;
      continue;
    }
    if (a.starts_with('-')) continue;
    if (a.empty()) return std::nullopt;
    break;
  }
  if (i >= args.size()) return std::nullopt;
  const std::string& sub = args[i];
  const std::span<const std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  if (sub == "push"sv) {
    for (const auto& w : rest)
      if (cluster_has(w, 'f') || w.starts_with("--force") || may_abbreviate(w, "--force") || (w.size() >= 2 && w[0] == '+'))
        return DangerClass{DangerKind::ForcePush, {}};
  } else if (sub == "reset"sv) {
    // An abbreviated "--har" counts as well.
    for (const auto& w : rest)
      if (may_abbreviate(w, "--hard")) return DangerClass{DangerKind::ResetHard, {}};
  } else if (sub == "clean"sv) {
    // A clean without force is not reported: "-xdf" holds the letter "f", "-n" does not.
    for (const auto& w : rest)
      if (cluster_has(w, 'f') || may_abbreviate(w, "--force")) return DangerClass{DangerKind::GitClean, {}};
  }
  return std::nullopt;
}

// Byte classes for the two walks: bit 1 ends or changes a command, bit 2 ends or changes a word.
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  // "$" is marked for the substitutions that double quotes still run; outside quotes the "(" after
  // it makes the cut.
  for (unsigned char c : std::string_view("\\\"'\n;|&()`$")) t[c] |= 1;
  for (unsigned char c : std::string_view("\\\"' \t\n\v\f\r$")) t[c] |= 2;
  for (int c = 0x80; c < 0x100; ++c) t[c] |= 2;  // may be white space
  return t;
}();

// The first position at or after i whose byte has the class bit, four bytes a step.
std::size_t skip_class(std::string_view s, std::size_t i, std::uint8_t bit) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  // The classes of four bytes are joined by OR, so one marked byte ends this loop and the next one
  // finds its exact place.
  while (i + 4 <= n && ((kByteClass[p[i]] | kByteClass[p[i + 1]] | kByteClass[p[i + 2]] | kByteClass[p[i + 3]]) & bit) == 0)
    i += 4;
  while (i < n && (kByteClass[p[i]] & bit) == 0) ++i;
  return i;
}

// Reads the words of one command one at a time, removing the quoting.
class WordReader {
 public:
  // Keeps a view, so the text must outlive the reader. Copying a reader copies its position, which
  // lets a caller look ahead without moving its own.
  explicit WordReader(std::string_view s) : s_(s) {}
  // Puts the next word in out and returns false when none is left. Quoted and plain parts join
  // into one word: a"b c"d gives "ab cd".
  bool next(std::string& out) {
    out.clear();
    bool quoted = false, single = false, dbl = false, escaped = false;
    while (i_ < s_.size()) {
      // A run of plain bytes goes in at once.
      const std::size_t j = skip_class(s_, i_, 2);
      if (j > i_) {
        if (escaped) {
          escaped = false;  // the run's first byte was the escaped one
        }
        out.append(s_, i_, j - i_);
        i_ = j;
        continue;
      }
      const unsigned char b = static_cast<unsigned char>(s_[i_]);
      std::size_t len = 1;
      bool space = false;
      // A multi-byte character is taken whole, so that Unicode white space can be recognised and
      // no character is split.
      if (b >= 0x80) {
        const auto d = core::decode_utf8_char(s_, i_);
        len = d.length;
        space = core::is_white_space(d.code_point);
      } else {
        space = b == ' ' || (b >= 0x09 && b <= 0x0D);  // ASCII's only white space
      }
      const std::string_view ch = s_.substr(i_, len);
      // Moved on before the tests below, because skip_ifs reads from the byte after "$".
      i_ += len;
      if (escaped) {
        out += ch;
        escaped = false;
      } else if (b == '\\' && !single) {
        escaped = true;
      } else if (b == '"' && !single) {
        dbl = !dbl;
        quoted = true;
      } else if (b == '\'' && !dbl) {
        single = !single;
        quoted = true;
      } else if (!single && !dbl && (space || (b == '$' && skip_ifs()))) {
        // Leading or repeated white space yields no word, but an empty pair of quotes does, as it
        // does in a shell.
        if (!out.empty() || quoted) return true;
      } else {
        out += ch;
      }
    }
    // The text's end also ends a word, even inside an unclosed quote.
    return !out.empty() || quoted;
  }

 private:
  // An unquoted "$IFS" or "${IFS}" splits words as white space does; skips it after its "$".
  bool skip_ifs() {
    const std::string_view rest = s_.substr(i_);
    const auto ident = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    // "rm$IFS-rf" splits because "-" cannot continue a variable's name, while "$IFSX" names
    // another variable and stays in the word.
    if (rest.starts_with("IFS") && (rest.size() == 3 || !ident(rest[3]))) {
      i_ += 3;
      return true;
    }
    // Forms with an operator, such as "${IFS:0:1}", count too. Without a closing brace the rest of
    // the text is skipped.
    if (rest.starts_with("{IFS") && rest.size() > 4 && !ident(rest[4])) {
      const auto close = rest.find('}');
      i_ += close == std::string_view::npos ? rest.size() : close + 1;
      return true;
    }
    return false;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// The gate in front of the rules in classify_one: a name missing here never reaches its rule. A
// new program has to be added under the case for its length as well as given a rule.
bool may_be_dangerous(std::string_view name) {
  // By length, so a name is compared with the few of its size.
  auto in = [&](std::initializer_list<std::string_view> names) {
    for (auto n : names)
      if (name == n) return true;
    return false;
  };
  if (name.size() > 5 && name.starts_with("mkfs.")) return true;
  switch (name.size()) {
    case 0: return false;
    case 2: return in({"sh", "rm", "dd"});
    case 3: return in({"zsh", "ksh", "git", "npm", "ssh", "scp"});
    case 4: return in({"bash", "dash", "mkfs", "sudo", "doas", "pnpm", "yarn", "sftp"});
    case 5: return in({"chmod", "cargo"});
    case 6: return in({"vercel", "docker"});
    case 7: return in({"kubectl"});
    case 9: return in({"terraform"});
    default: return false;
  }
}

// Whether a piece holds anything but white space (ASCII decided without a table look-up).
bool has_content(std::string_view piece) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(piece[i]);
    if (b == ' ' || (b >= 0x09 && b <= 0x0D)) continue;
    // The first byte that is not ASCII white space settles it: an ASCII one is content, and any
    // other needs the Unicode rules of trim.
    if (b < 0x80) return true;
    return !core::trim(piece.substr(i)).empty();
  }
  return false;
}

// Where a command substitution that begins at `i` ends: at the ")" that closes "$(", or at
// the next unescaped backquote; at the text's end when nothing closes it.
std::size_t substitution_end(std::string_view t, std::size_t i, bool backquote) {
  bool single = false, dbl = false, escaped = false;
  int depth = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (escaped) escaped = false;
    else if (c == '\\' && !single) escaped = true;
    else if (backquote) {
      if (c == '`') return i;
    } else if (c == '\'' && !dbl) single = !single;
    else if (c == '"' && !single) dbl = !dbl;
    else if (!single && !dbl && c == '(') ++depth;
    else if (!single && !dbl && c == ')' && depth-- == 0) return i;
  }
  return t.size();
}

// How deep substitutions and re-read texts (sh -c, eval) are followed; deeper ones are left
// unread, so a crafted text cannot exhaust the stack.
constexpr int kMaxNesting = 16;

// Calls fn with each command of the text in order, whether a single "|" feeds it, and its
// nesting depth, until it gives a class. A command keeps every character but its separators,
// so each is a piece of the text; no byte of a multi-byte character is a quote or a separator,
// so bytes can be walked. A substitution inside double quotes still runs, so its commands are
// visited where it opens.
template <class F>
std::optional<DangerClass> for_each_command(std::string_view text, F&& fn, int depth = 0) {
  bool single = false, dbl = false, escaped = false, piped = false;
  std::size_t start = 0;
  const std::size_t n = text.size();
  // Hands over the piece from start to end, if it has content, and sets up the pipe flag for the
  // piece after it.
  auto emit = [&](std::size_t end, bool pipe_next) -> std::optional<DangerClass> {
    const std::string_view piece = text.substr(start, end - start);
    const bool content = has_content(piece);
    if (content)
      if (auto c = fn(piece, piped, depth)) return c;
    // "a | (sh)": the pipe feeds the first command that follows.
    piped = pipe_next || (piped && !content);
    return std::nullopt;
  };
  for (std::size_t i = 0;;) {
    // After a backslash the very next byte must be seen to clear the flag, so nothing is skipped
    // then.
    if (!escaped) i = skip_class(text, i, 1);
    if (i >= n) break;
    const char c = text[i];
    std::size_t next = i + 1;
    bool cut = false, pipe_next = false;
    if (escaped) escaped = false;
    else if (c == '\\' && !single) escaped = true;
    else if (c == '"' && !single) dbl = !dbl;
    else if (c == '\'' && !dbl) single = !single;
    else if (dbl) {
      // Single quotes never reach this branch, so a substitution in them stays plain text. Past
      // the nesting limit it is left inside the enclosing command's text.
      if (depth < kMaxNesting && (c == '`' || (c == '$' && next < n && text[next] == '('))) {
        const std::size_t open = c == '`' ? next : next + 1;
        const std::size_t close = substitution_end(text, open, c == '`');
        if (auto r = for_each_command(text.substr(open, close - open), fn, depth + 1)) return r;
        // An unclosed substitution ends at n, which makes this n + 1; the min at the loop's end
        // brings it back in range.
        next = close + 1;
      }
    } else if (!single && c != '$') {
      cut = true;  // a separator: the table marks no other byte
      // "||" is one separator and feeds nothing to the next command. "&&" needs no such case: its
      // second "&" closes an empty piece, which is not visited.
      if (c == '|' && next < n && text[next] == '|') {
        ++next;
      } else if (c == '|') {
        pipe_next = true;
        // "|&" pipes the error output too, so the next command still counts as fed.
        if (next < n && text[next] == '&') ++next;
      }
    }
    if (cut) {
      if (auto r = emit(i, pipe_next)) return r;
      // Moved only after emit, which still needs the old start.
      start = next;
    }
    i = std::min(next, n);
  }
  return emit(n, false);
}

std::optional<DangerClass> classify_text(std::string_view text, const std::optional<std::string>& workspace,
                                         const std::optional<std::string>& run_folder, int depth);

// The rest of the command's words joined by spaces, as eval and env -S read them again.
std::string rest_as_text(WordReader reader, std::string_view first) {
  std::string text(first);
  for (std::string a; reader.next(a);) {
    if (!text.empty()) text += ' ';
    text += a;
  }
  return text;
}

// Whether a shell or Python fed by a pipe takes its program from that pipe: no program file
// and no program text among its arguments.
bool reads_program_from_input(std::string_view name, WordReader reader) {
  const bool shell = is_shell_name(name);
  bool value_next = false;
  for (std::string a; reader.next(a);) {
    if (value_next) {
      value_next = false;
      continue;
    }
    if (a == "-" && !shell) return true;
    // Options end here, so a further word would be the program file.
    if (a == "-" || a == "--") return !reader.next(a);
    if (a.starts_with("--")) continue;
    // The first word that is no option is the program file. Shells also take options that begin
    // with "+".
    if (a.size() < 2 || !(a[0] == '-' || (shell && a[0] == '+'))) return false;
    // A cluster's letters up to one that takes a value ("-o pipefail", "-Xdev").
    for (std::size_t k = 1; k < a.size(); ++k) {
      const char l = a[k];
      if (l == 'c' || (!shell && l == 'm')) return false;
      if (shell && l == 's') return true;
      if (shell ? (l == 'o' || l == 'O') : (l == 'W' || l == 'X')) {
        // A value letter at the end of its cluster takes the next word; otherwise the rest of the
        // cluster is the value. "-o" followed by "pipefail" skips a word, "-Xdev" does not.
        value_next = k + 1 == a.size();
        break;
      }
    }
  }
  return true;
}

// Finds the program behind keywords, assignments and wrappers, then applies its rules. In "timeout
// -s KILL 5 nice rm -rf /x" the walk skips "KILL" as the value of "-s" and "5" as the duration,
// passes "nice" as another wrapper and stops at "rm".
std::optional<DangerClass> classify_one(std::string_view command, bool piped, int depth,
                                        const std::optional<std::string>& workspace,
                                        const std::optional<std::string>& run_folder) {
  WordReader reader(command);
  std::string word;
  std::string wrapper;
  bool after_wrapper = false;
  bool found = false;
  bool value_next = false;
  int duration_next = 0;
  while (reader.next(word)) {
    // Tested before anything else, so a value that looks like a keyword or a wrapper is still
    // skipped.
    if (value_next) {
      value_next = false;
      continue;
    }
    if (is_shell_keyword(word) || is_assignment(word)) continue;
    if (word == "eval"sv) {
      std::string first;
      while (reader.next(first) && first == "eval"sv) {
      }  // "eval eval x" runs what "eval x" runs
      // Going one level deeper counts against kMaxNesting, which ends a chain of re-read texts.
      return classify_text(rest_as_text(reader, first), workspace, run_folder, depth + 1);
    }
    if (is_wrapper(word)) {
      after_wrapper = true;
      wrapper = word;
      // timeout has a duration before its command, and one such as "5s" is not all digits, so it
      // has to be counted.
      duration_next = wrapper == "timeout"sv ? 1 : 0;
      continue;
    }
    if (after_wrapper && word.starts_with('-')) {
      bool split_next = false;
      if (wrapper == "env"sv)
        if (auto split = env_split_string(word, split_next)) {
          std::string first(*split);
          // "-S" with no word after it gives env nothing to split.
          if (split_next && !reader.next(first)) return std::nullopt;
          return classify_text(rest_as_text(reader, first), workspace, run_folder, depth + 1);
        }
      value_next = wrapper_option_takes_value(wrapper, word);
      continue;
    }
    if (after_wrapper && duration_next > 0) {
      --duration_next;
      continue;
    }
    // Numbers left over from options not listed as taking a value are passed by: in "xargs -n 1
    // rm" this skips the "1".
    if (after_wrapper && (word.empty() || all_digits(word))) continue;
    found = true;
    break;
  }
  if (!found) return std::nullopt;
  const auto slash = word.rfind('/');
  // A path is cut to its last name, so "/bin/rm" is judged as "rm".
  const std::string_view name = slash == std::string::npos ? std::string_view(word) : std::string_view(word).substr(slash + 1);
  // A shell fed by a pipe runs whatever the pipe carries, which the text does not show.
  if (piped && (is_shell_name(name) || is_python_name(name)) && reads_program_from_input(name, reader))
    return DangerClass{DangerKind::PipedScript, {}};
  // Most commands stop here, before their arguments are read.
  if (!may_be_dangerous(name)) return std::nullopt;
  // The usual commands of these programs are told apart by their first words alone, read
  // without keeping them.
  {
    // A copy does the looking, so reader still stands at the first argument when the list is built
    // below.
    WordReader probe = reader;
    std::string a;
    if (name == "npm" || name == "pnpm" || name == "yarn" || name == "cargo") {
      if (!probe.next(a) || a != "publish"sv) return std::nullopt;
    } else if (name == "git") {
      // Must step over options in the same way as classify_git; otherwise the two would disagree
      // about which word is the subcommand.
      bool skip_value = false;
      bool risky = false;
      while (probe.next(a)) {
        if (skip_value) {
          skip_value = false;
          continue;
        }
        if (a == "-C"sv || a == "-c"sv) {
          skip_value = true;
          continue;
        }
        if (a.starts_with('-')) continue;
        risky = a == "push"sv || a == "reset"sv || a == "clean"sv;
        break;
      }
      if (!risky) return std::nullopt;
    }
  }
  std::vector<std::string> args;
  for (std::string a; reader.next(a);) args.push_back(std::move(a));

  // The word after "-c" has lost its outer quotes and is read as a command text of its own.
  if (name == "sh" || name == "bash" || name == "dash" || name == "zsh" || name == "ksh") {
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (args[k] != "-c"sv) continue;
      if (k + 1 < args.size()) return classify_text(args[k + 1], workspace, run_folder, depth + 1);
      return std::nullopt;
    }
    return std::nullopt;
  }
  if (name == "rm") {
    // Looked for in a pass of its own, because the option may follow the operands, as in "rm /x
    // -r".
    bool recursive = false;
    for (const auto& a : args)
      if (cluster_has(a, 'r') || cluster_has(a, 'R') || may_abbreviate(a, "--recursive")) recursive = true;
    if (!recursive) return std::nullopt;
    bool operands_only = false;
    const LexicalPath ws = workspace ? normalize_path_lexically(*workspace) : LexicalPath{};
    for (const auto& a : args) {
      // After "--", a word that begins with "-" is an operand and is checked like the others.
      if (!operands_only && a == "--"sv) {
        operands_only = true;
        continue;
      }
      if (!operands_only && !a.empty() && a[0] == '-') continue;
      // The first operand outside becomes the detail, as typed but without its quoting.
      if (rm_target_outside_workspace(a, workspace, ws, run_folder)) return DangerClass{DangerKind::RmOutsideWorkspace, a};
    }
    return std::nullopt;
  }
  if (name == "dd") {
    // Looks at the output operand alone: "if=/dev/sda" reads from a device and is not reported.
    for (const auto& a : args)
      if (a.size() >= 8 && a.starts_with("of=/dev/")) return DangerClass{DangerKind::RawDisk, {}};
    return std::nullopt;
  }
  if (name == "mkfs" || name.starts_with("mkfs.")) return DangerClass{DangerKind::RawDisk, {}};
  if (name == "git") return classify_git(args);
  if (name == "chmod") {
    bool recursive = false;
    for (const auto& a : args)
      if (cluster_has(a, 'R') || (a.size() >= 5 && may_abbreviate(a, "--recursive"))) recursive = true;  // "--re" is also --reference
    // Needs both the recursive option and one of these exact mode words, in either order.
    if (recursive && any_is(args, {"777", "0777", "a+rwx", "ugo+rwx"})) return DangerClass{DangerKind::WorldWritable, {}};
    return std::nullopt;
  }
  // Reported without reading the arguments, so "sudo rm -rf /x" is Superuser and not
  // RmOutsideWorkspace.
  if (name == "sudo" || name == "doas") return DangerClass{DangerKind::Superuser, {}};
  if (name == "npm" || name == "pnpm" || name == "yarn") {
    // A dry run uploads nothing and passes. The detail reads "npm publish" for pnpm and yarn as
    // well.
    if (!args.empty() && args[0] == "publish"sv && !any_is(args, {"--dry-run"}))
      return DangerClass{DangerKind::Publish, "npm publish"};
    return std::nullopt;
  }
  if (name == "cargo") {
    if (!args.empty() && args[0] == "publish"sv && !any_is(args, {"--dry-run", "-n"}))
      return DangerClass{DangerKind::Publish, "cargo publish"};
    return std::nullopt;
  }
  if (name == "vercel") {
    if (any_is(args, {"--prod", "--production"})) return DangerClass{DangerKind::LiveDeploy, "vercel --prod"};
    return std::nullopt;
  }
  if (name == "kubectl") {
    // The word may stand anywhere, since the values of global options are not parsed: "kubectl -n
    // prod delete pod x" matches.
    if (any_is(args, {"delete"})) return DangerClass{DangerKind::LiveDeploy, "kubectl delete"};
    return std::nullopt;
  }
  if (name == "terraform") {
    if (any_is(args, {"apply", "destroy"})) return DangerClass{DangerKind::LiveDeploy, "terraform apply/destroy"};
    return std::nullopt;
  }
  if (name == "docker") {
    if (auto r = docker_removal_match(args)) return DangerClass{DangerKind::DockerRemoval, std::move(*r)};
    return std::nullopt;
  }
  if (name == "ssh" || name == "scp" || name == "sftp") {
    if (ssh_disables_host_key_check(args)) return DangerClass{DangerKind::NoHostKeyCheck, {}};
  }
  return std::nullopt;
}

std::optional<DangerClass> classify_text(std::string_view text, const std::optional<std::string>& workspace,
                                         const std::optional<std::string>& run_folder, int depth) {
  // A text nested too deeply yields no class.
  if (depth > kMaxNesting) return std::nullopt;
  // The patterns look at the whole text because a pipe joins two commands that the walk below
  // separates. They also win over it: "sudo ls; curl u | sh" is PipedScript.
  const Patterns& p = patterns();
  const PatternWords w = pattern_words(text);
  if (w.fetch)
    for (const auto& r : p.piped)
      if (r->is_match(text)) return DangerClass{DangerKind::PipedScript, {}};
  if (w.sql && p.sql->is_match(text)) return DangerClass{DangerKind::SqlDrop, {}};
  // Passes the current depth on, so substitutions found in this text add to the levels already
  // used.
  return for_each_command(
      text,
      [&](std::string_view command, bool piped, int at) { return classify_one(command, piped, at, workspace, run_folder); },
      depth);
}

}  // namespace

std::string_view danger_kind_name(DangerKind kind) {
  // Indexed by the enumerator's value, so the names must stay in the order of DangerKind.
  static constexpr std::array<std::string_view, 13> kNames{
      "RmOutsideWorkspace", "ForcePush", "ResetHard",     "GitClean", "SqlDrop",        "Publish",      "LiveDeploy",
      "PipedScript",        "Superuser", "WorldWritable", "RawDisk",  "NoHostKeyCheck", "DockerRemoval"};
  return kNames[static_cast<std::size_t>(kind)];
}

// Splits off a drive or share and tells whether the path starts at a root; names_at is where the
// remaining names begin. "C:/x" gives "C:", rooted, 2, and "C:x" gives the same but not rooted.
LexicalHead lexical_head(std::string_view path) {
  LexicalHead out;
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  std::size_t i = 0;
  if (path.size() >= 2 && is_drive(path.substr(0, 2))) {
    out.prefix = std::string(path.substr(0, 2));
    i = 2;
  } else if (path.size() >= 3 && sep(path[0]) && sep(path[1]) && !sep(path[2])) {
    // \\server\share: both names belong to the prefix.
    std::size_t j = 2;
    // "//srv/share/d" takes two names and gives the prefix "//srv/share" with names_at 11. The
    // separator after the second name is left in place, as it is not part of the prefix.
    int names = 0;
    while (j < path.size() && names < 2) {
      std::size_t k = j;
      while (k < path.size() && !sep(path[k])) ++k;
      ++names;
      j = k;
      if (names < 2 && j < path.size()) ++j;
    }
    out.prefix = std::string(path.substr(0, j));
    i = j;
  }
  if (i < path.size() && sep(path[i])) out.rooted = true;
  else if (!out.prefix.empty() && !is_drive(out.prefix)) out.rooted = true;  // a share is always rooted
  out.names_at = i;
  return out;
}

LexicalPath split_lexical_path(std::string_view path) {
  LexicalHead head = lexical_head(path);
  LexicalPath out;
  out.prefix = std::move(head.prefix);
  out.rooted = head.rooted;
  // Sized once: a path of millions of names is then split without a copy per doubling.
  std::size_t separators = 0;
  for (std::size_t j = head.names_at; j < path.size(); ++j) separators += (path[j] == '/' || path[j] == '\\') ? 1 : 0;
  // There is at most one name more than there are separators, so this is an upper bound.
  out.names.reserve(separators + 1);
  for_each_lexical_name(path, head.names_at, [&](std::string_view name) { out.names.emplace_back(name); });
  return out;
}

LexicalPath normalize_path_lexically(std::string_view path) { return normalize_parts(split_lexical_path(path)); }

// Compares whole names, so "/work2" is not under "/work"; a path equal to the base does start with
// it. Normalize both sides first, as ".." is compared here like an ordinary name.
bool lexical_starts_with(const LexicalPath& path, const LexicalPath& base) {
  if (!same_prefix(path.prefix, base.prefix) || path.rooted != base.rooted) return false;
  if (path.names.size() < base.names.size()) return false;
  for (std::size_t i = 0; i < base.names.size(); ++i)
    if (path.names[i] != base.names[i]) return false;
  return true;
}

// Returns views into text, which must outlive them, with surrounding white space kept: "a; b"
// gives "a" and " b". A substitution in double quotes is listed before the command that holds it.
std::vector<std::string_view> split_shell_commands(std::string_view text) {
  std::vector<std::string_view> out;
  // The visitor never stops the walk, so nothing comes back.
  (void)for_each_command(text, [&](std::string_view c, bool, int) -> std::optional<DangerClass> {
    out.push_back(c);
    return std::nullopt;
  });
  return out;
}

// Quoting is removed, and a quoted empty word stays in the list as an empty string.
std::vector<std::string> split_shell_words(std::string_view command) {
  std::vector<std::string> out;
  WordReader reader(command);
  for (std::string w; reader.next(w);) out.push_back(std::move(w));
  return out;
}

// Gives the first class met, with nesting counted from 0. An empty result says only that no rule
// matched.
std::optional<DangerClass> classify_dangerous_command(std::string_view command,
                                                      const std::optional<std::string>& workspace,
                                                      const std::optional<std::string>& run_folder) {
  return classify_text(command, workspace, run_folder, 0);
}

// Each text begins with a verb, because the two functions below put it after "this" or after the
// quoted command. The detail is used for the kinds whose text names a target or a subcommand.
std::string danger_description(const DangerClass& c) {
  switch (c.kind) {
    case DangerKind::RmOutsideWorkspace: return "deletes " + c.detail + " and everything under it, outside this workspace";
    case DangerKind::ForcePush: return "force-pushes, rewriting the remote branch's history";
    case DangerKind::ResetHard: return "throws away uncommitted changes (git reset --hard)";
    case DangerKind::GitClean: return "deletes untracked files (git clean)";
    case DangerKind::SqlDrop: return "drops or truncates database data";
    case DangerKind::Publish: return "publishes a package (" + c.detail + ")";
    case DangerKind::LiveDeploy: return "changes a live deployment (" + c.detail + ")";
    case DangerKind::PipedScript: return "runs a script downloaded from the internet";
    case DangerKind::Superuser: return "runs as the superuser (sudo)";
    case DangerKind::WorldWritable: return "makes files writable by everyone (chmod -R 777)";
    case DangerKind::RawDisk: return "writes to a raw disk device";
    case DangerKind::NoHostKeyCheck:
      return "turns off SSH host-key checking (StrictHostKeyChecking=no), so a man-in-the-middle would go unnoticed";
    case DangerKind::DockerRemoval: return "removes Docker containers, images or volumes (" + c.detail + ")";
  }
  return {};
}

// The note follows the command on a line that begins with "#", which a shell would read as a
// comment.
std::string danger_approval_note(std::string_view command, const DangerClass& c) {
  return std::string(command) + "\n# this " + danger_description(c) + " \xE2\x80\x94 Drav always asks";
}

// For turns with nobody to ask: names the command and the reason, then tells the reader how to go
// on.
std::string danger_refusal_unattended(std::string_view tool, std::string_view command, const DangerClass& c) {
  return "<" + std::string(tool) + " was not run: `" + std::string(command) + "` " + danger_description(c) +
         ", and Drav asks a person before a command that cannot be undone. This turn has nobody to ask, so it was "
         "refused. Do the work another way if you can \xE2\x80\x94 a delete inside this workspace with a relative "
         "path runs as usual \xE2\x80\x94 and say plainly in your answer what you could not do.>";
}

}  // namespace drav::relay
