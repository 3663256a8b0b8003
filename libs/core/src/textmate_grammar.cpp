// TextMate grammars: raw rules read from JSON, compiled per top-level grammar into numbered
// rules (includes resolved, external grammars copied in with their own $base), and the
// line tokeniser over Oniguruma.
// ICU names its UTF-16 unit UChar too; Oniguruma would redefine it for whatever follows.
#define ONIG_ESCAPE_UCHAR_COLLISION
#include <oniguruma.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <numeric>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "drav/core/log.h"
#include "drav/core/textmate.h"
#include "drav/core/thread.h"
#include "textmate_internal.h"

namespace drav::core::textmate {
namespace {

using Json = nlohmann::json;

// Declared ahead because the aliases below name it and the struct itself holds them.
struct RawRule;
using RawRulePtr = std::shared_ptr<RawRule>;
using RawRepo = std::unordered_map<std::string, RawRulePtr>;
using RawCaptures = std::map<int, RawRulePtr>;

// One rule as the JSON gives it, with no include followed yet. The optionals keep a missing key
// apart from an empty value, and that matters later: an empty beginCaptures means no captures,
// while a missing one falls back to captures.
struct RawRule {
  std::optional<std::string> include, name, content_name, match, begin, end, while_;
  std::optional<RawCaptures> captures, begin_captures, end_captures, while_captures;
  std::optional<std::vector<RawRulePtr>> patterns;
  std::shared_ptr<RawRepo> repository;
  bool apply_end_pattern_last = false;
};

// A top-level grammar before compilation. Its once_flag and atomic make it immovable, so it lives
// behind a unique_ptr and plain pointers to it stay valid while the registry does.
struct RawGrammar {
  std::string scope_name, name;
  std::vector<RawRulePtr> patterns;
  RawRepo repository;
  std::vector<std::pair<std::string, RawRulePtr>> injections;
  // A grammar added unread: its JSON, read into the fields above once first needed.
  std::string_view unread;
  std::once_flag read_once;
  // Tells read_scopes that reading was tried, without starting it as ensure_read would.
  std::atomic<bool> read{false};
  bool usable = true;  // false when its JSON turned out unreadable
};

// A value of another type counts as missing, so a malformed key is ignored instead of failing the
// whole grammar.
std::optional<std::string> str_field(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

RawRulePtr read_rule(const Json& j);

// Captures come as an object keyed by group number or as an array whose index is the number. A key
// that is present but holds neither still yields an empty map, not nullopt, and so blocks the
// fallback to captures.
std::optional<RawCaptures> read_captures(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  RawCaptures caps;
  if (it->is_object()) {
    for (auto c = it->begin(); c != it->end(); ++c) {
      char* endp = nullptr;
      long n = std::strtol(c.key().c_str(), &endp, 10);
      // Skips keys that do not start with a number. The upper limit matters because
      // compile_captures allocates a slot for each number up to the largest: a lone key "2"
      // already makes three.
      if (endp == c.key().c_str() || n < 0 || n > 10000) continue;
      if (c->is_object()) caps[static_cast<int>(n)] = read_rule(*c);
    }
  } else if (it->is_array()) {
    for (std::size_t i = 0; i < it->size(); ++i)
      if ((*it)[i].is_object()) caps[static_cast<int>(i)] = read_rule((*it)[i]);
  }
  return caps;
}

std::shared_ptr<RawRepo> read_repo(const Json& j) {
  auto repo = std::make_shared<RawRepo>();
  // Entries that are not objects are left out; an include that names one finds nothing and its
  // pattern is dropped.
  for (auto e = j.begin(); e != j.end(); ++e)
    if (e->is_object()) (*repo)[e.key()] = read_rule(*e);
  return repo;
}

// Reads a rule with everything nested in it: its captures, patterns and repository lead back here.
// Includes are kept as text and resolved in compile_patterns, since what $base means depends on
// the grammar being compiled.
RawRulePtr read_rule(const Json& j) {
  auto r = std::make_shared<RawRule>();
  r->include = str_field(j, "include");
  r->name = str_field(j, "name");
  r->content_name = str_field(j, "contentName");
  r->match = str_field(j, "match");
  r->begin = str_field(j, "begin");
  r->end = str_field(j, "end");
  r->while_ = str_field(j, "while");
  r->captures = read_captures(j, "captures");
  r->begin_captures = read_captures(j, "beginCaptures");
  r->end_captures = read_captures(j, "endCaptures");
  r->while_captures = read_captures(j, "whileCaptures");
  if (auto it = j.find("patterns"); it != j.end() && it->is_array()) {
    std::vector<RawRulePtr> list;
    for (const auto& p : *it)
      if (p.is_object()) list.push_back(read_rule(p));
    // The list is set even when it is empty, which still makes a capture rule retokenise its text.
    // Entries that are not objects are gone by now, so compile_patterns does not count them as
    // missing.
    r->patterns = std::move(list);
  }
  if (auto it = j.find("repository"); it != j.end() && it->is_object()) r->repository = read_repo(*it);
  // Accepts true as well as a number other than zero.
  if (auto it = j.find("applyEndPatternLast"); it != j.end())
    r->apply_end_pattern_last = (it->is_boolean() && it->get<bool>()) || (it->is_number() && it->get<double>() != 0);
  return r;
}

// ---- regular expressions ----

struct CompiledRegex {
  regex_t* re = nullptr;  // null when Oniguruma refused the pattern
  // Whether the pattern still has \G in it. Such a match depends on where the search started, so
  // search must not cache it; a variant with its G replaced no longer counts.
  bool has_g = false;
  // Index of this regex in the per-thread search caches.
  int id = 0;
};

// A pattern as it is used at different places in a text. Where \A or \G may not match, the pattern
// is swapped for a variant in which they cannot, as Oniguruma itself is not told about first lines
// or anchors.
struct RegexSource {
  std::string source;
  bool has_anchor = false;
  bool has_backrefs = false;
  // Without an anchor only entry 0 is filled and used for all cases.
  std::string variants[4];  // [allowA + 2 * allowG]
  // Filled on first use by Grammar::Impl::variant, possibly from several threads, so after
  // compilation it is accessed atomically there.
  const CompiledRegex* compiled[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Prepares a pattern: rewrites \z, notes anchors and back-references, and builds the four variants
// when \A or \G occurs. It also runs while tokenising, on end patterns whose back-references were
// filled in.
void init_source(RegexSource& rs, const std::string& raw) {
  std::string out;
  bool anchor = false;
  bool changed = false;
  std::size_t last = 0;
  for (std::size_t pos = 0; pos < raw.size(); ++pos) {
    if (raw[pos] != '\\' || pos + 1 >= raw.size()) continue;
    const char next = raw[pos + 1];
    if (next == 'z') {
      out.append(raw, last, pos - last);
      // Matches only at the end of a text that has no line feed there. In "ab\n" offset 2 is
      // followed by one and offset 3 preceded by one, so neither matches; in "ab", as a
      // retokenised capture has it, offset 2 does.
      out += "$(?!\\n)(?<!\\n)";
      last = pos + 2;
      changed = true;
    } else if (next == 'A' || next == 'G') {
      anchor = true;
    }
    // Steps over the escaped character, so that in \\z the second backslash is not taken for the
    // start of \z.
    ++pos;
  }
  if (changed) out.append(raw, last, std::string::npos);
  rs.source = changed ? out : raw;
  rs.has_anchor = anchor;
  rs.has_backrefs = false;
  // The same test as in resolve_backrefs, so a source marked here is one that function would
  // change. \0 counts too.
  for (std::size_t i = 0; i + 1 < rs.source.size(); ++i)
    if (rs.source[i] == '\\' && rs.source[i + 1] >= '0' && rs.source[i + 1] <= '9') {
      rs.has_backrefs = true;
      break;
    }
  if (!anchor) {
    rs.variants[0] = rs.source;
    return;
  }
  static const std::string kNever = "\xEF\xBF\xBF";  // U+FFFF, which no text holds
  // Bit 0 of v allows \A and bit 1 allows \G. For \Gx, variants 0 and 1 replace the G with U+FFFF
  // and can never match, while 2 and 3 keep it. The backslash stays in front and merely escapes
  // the replacement.
  for (int v = 0; v < 4; ++v) {
    const bool allow_a = v & 1, allow_g = v & 2;
    std::string s;
    for (std::size_t pos = 0; pos < rs.source.size(); ++pos) {
      const char ch = rs.source[pos];
      s += ch;
      if (ch == '\\' && pos + 1 < rs.source.size()) {
        const char next = rs.source[++pos];
        if (next == 'A') s += allow_a ? std::string("A") : kNever;
        else if (next == 'G') s += allow_g ? std::string("G") : kNever;
        else s += next;
      }
    }
    rs.variants[v] = std::move(s);
  }
}

// Makes captured text match itself inside a pattern: a.b becomes a\.b. White space and # are
// escaped as well, since the extended syntax would skip them.
std::string escape_regex_chars(std::string_view v) {
  std::string out;
  for (char c : v) {
    // strchr also finds the terminator of the list, hence the separate test for a zero byte.
    if (std::strchr("-\\{}*+?|^$.,[]()# \t\n\r\f\v", c) != nullptr && c != '\0') out += '\\';
    out += c;
  }
  return out;
}

// ---- compiled rules ----

enum class Kind : std::uint8_t { Match, IncludeOnly, BeginEnd, BeginWhile };

// What to do with one capture group: give it a scope, or tokenise its text with a rule of its own.
// content_name is used only in the second case.
struct CaptureRule {
  std::optional<std::string> name, content_name;
  // Rule id, or 0 for none; id 0 is never a real rule because Registry::Impl::compile fills that
  // place first.
  int retokenize = 0;
};

// A compiled rule, whose id is its index in Grammar::Impl::rules. After compilation only the
// lazily built parts change: collected, under its once_flag, and the compiled slots of the two
// sources.
struct Rule {
  Kind kind = Kind::IncludeOnly;
  std::optional<std::string> name, content_name;
  RegexSource match;  // match or begin
  RegexSource end;    // end or while
  // Indexed by group number, with empty places for groups that have no rule. A Match rule uses
  // captures, the others the begin and end lists; for BeginWhile end_captures holds those of the
  // while pattern.
  std::vector<std::optional<CaptureRule>> captures, begin_captures, end_captures;
  std::vector<int> patterns;
  // Set when at least one listed pattern could not be resolved or was itself dropped;
  // compile_patterns uses it to drop rules left with no patterns.
  bool has_missing_patterns = false;
  bool apply_end_last = false;
  // Flattened patterns (source, rule id), built on first use.
  std::once_flag collected_once;
  // Points into other rules, so it may be built only once compile_rule has stopped replacing them.
  std::vector<std::pair<RegexSource*, int>> collected;
};

// Regex ids are process-wide, so one search cache per thread serves every grammar.
std::atomic<int> g_regex_ids{0};

// Real ids are indexes and never negative, so match_rule can return this to say that the current
// rule's own end matched.
constexpr int kEndRuleId = -1;
constexpr int kWhileRuleId = -2;

// A quick test that spares names without references the rebuilding. It also accepts a malformed
// ${, which replace_captures then copies unchanged.
bool has_capture_refs(const std::string& s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == '$' && ((s[i + 1] >= '0' && s[i + 1] <= '9') || s[i + 1] == '{')) return true;
  return false;
}

struct Group {
  int start = -1, end = -1;
};

// Fills $1 and ${1:/downcase} in a scope name with captured text. With group 1 holding ".IF",
// "keyword.$1.c" becomes "keyword.IF.c", and "keyword.${1:/downcase}.c" becomes "keyword.if.c". A
// group that did not take part or does not exist yields nothing. All digits after $ belong to the
// number, so $12 is group 12.
std::string replace_captures(const std::string& pattern, std::string_view text, const std::vector<Group>& groups) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] == '$' && i + 1 < pattern.size()) {
      std::size_t j = i + 1;
      int n = -1;
      std::string mode;
      if (std::isdigit(static_cast<unsigned char>(pattern[j]))) {
        n = 0;
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) n = n * 10 + (pattern[j++] - '0');
      } else if (pattern[j] == '{') {
        std::size_t k = j + 1;
        int m = 0;
        bool digits = false;
        while (k < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[k]))) {
          m = m * 10 + (pattern[k++] - '0');
          digits = true;
        }
        // Only these two exact endings make a reference of the brace form; with anything else n
        // stays -1 and the text is copied as it stands.
        for (const char* w : {":/downcase}", ":/upcase}"})
          if (digits && pattern.compare(k, std::strlen(w), w) == 0) {
            n = m;
            mode = w;
            j = k + std::strlen(w);
            break;
          }
      }
      if (n >= 0) {
        std::string v;
        if (static_cast<std::size_t>(n) < groups.size() && groups[n].start >= 0)
          v = std::string(text.substr(groups[n].start, groups[n].end - groups[n].start));
        // Leading dots go, since "meta.$1" with ".x" would otherwise have an empty segment in the
        // middle.
        std::size_t lead = 0;
        while (lead < v.size() && v[lead] == '.') ++lead;
        v.erase(0, lead);
        if (mode == ":/downcase}") for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (mode == ":/upcase}") for (auto& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out += v;
        i = j;
        continue;
      }
    }
    out += pattern[i++];
  }
  return out;
}

// A rule without a name yields nullopt, which push_scope takes as no new scope.
std::optional<std::string> rule_name(const std::optional<std::string>& name, std::string_view text,
                                     const std::vector<Group>* groups) {
  if (!name || !groups || !has_capture_refs(*name)) return name;
  return replace_captures(*name, text, *groups);
}

// ---- injection selectors ----

struct Matcher {
  // Path uses only path and the other operations only kids; Not has exactly one kid.
  enum class Op : std::uint8_t { Path, Not, And, Or } op = Op::Path;
  std::vector<std::string> path;
  std::vector<Matcher> kids;
};

// True for the scope itself and for any more specific one: source.js.jsx falls under source.js,
// but source.json does not, because a dot must follow the shared part.
bool scopes_match(std::string_view this_scope, std::string_view scope) {
  return this_scope == scope || (this_scope.size() > scope.size() && this_scope.starts_with(scope) &&
                                 this_scope[scope.size()] == '.');
}

// Tells whether a selector fits a scope list ordered from outermost to innermost. An And without
// kids is true and an Or without kids false.
bool eval_matcher(const Matcher& m, const std::vector<std::string_view>& scopes) {
  switch (m.op) {
    case Matcher::Op::Path: {
      if (scopes.size() < m.path.size()) return false;
      std::size_t last = 0;
      // The names must match different scopes in the given order, with gaps allowed. Against
      // source.js, meta.block, string.quoted the path "source.js string" matches, while "string
      // source.js" fails because no scope after string.quoted is left. Taking the first fit each
      // time leaves the most scopes for the names that follow.
      for (const auto& id : m.path) {
        bool found = false;
        for (std::size_t i = last; i < scopes.size(); ++i)
          if (scopes_match(scopes[i], id)) {
            last = i + 1;
            found = true;
            break;
          }
        if (!found) return false;
      }
      return true;
    }
    case Matcher::Op::Not: return !eval_matcher(m.kids[0], scopes);
    case Matcher::Op::And:
      for (const auto& k : m.kids)
        if (!eval_matcher(k, scopes)) return false;
      return true;
    case Matcher::Op::Or:
      for (const auto& k : m.kids)
        if (eval_matcher(k, scopes)) return true;
      return false;
  }
  return false;
}

// Parses an injection selector by recursive descent: the constructor cuts it into tokens, and the
// methods consume them through at. Bad input raises no error; parsing just stops at a token that
// does not fit.
struct SelectorParser {
  std::vector<std::string> tokens;
  std::size_t at = 0;
  explicit SelectorParser(std::string_view s) {
    std::size_t i = 0;
    auto ident_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':'; };
    while (i < s.size()) {
      const char c = s[i];
      // Tested before identifiers, since L, R and the colon are identifier characters too and
      // would be swallowed with the name after them.
      if ((c == 'L' || c == 'R') && i + 1 < s.size() && s[i + 1] == ':') {
        tokens.emplace_back(s.substr(i, 2));
        i += 2;
      } else if (ident_char(c)) {
        // A hyphen continues a name but cannot start one, so "a-b" is one name while "a -b" is a
        // and not b.
        std::size_t j = i + 1;
        while (j < s.size() && (ident_char(s[j]) || s[j] == '-')) ++j;
        tokens.emplace_back(s.substr(i, j - i));
        i = j;
      } else if (c == ',' || c == '|' || c == '-' || c == '(' || c == ')') {
        tokens.emplace_back(1, c);
        ++i;
      } else {
        ++i;
      }
    }
  }
  const std::string* peek() const { return at < tokens.size() ? &tokens[at] : nullptr; }
  // One identifier character is enough, because the operator tokens contain none.
  static bool is_ident(const std::string* t) {
    if (!t || t->empty()) return false;
    for (char c : *t)
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':') return true;
    return false;
  }
  // Reads one operand: a negated operand, a group in parentheses, or a run of names that forms a
  // single path. "a b -c" is thus the path a b followed by not c. Returns nullopt without
  // consuming anything at the end or at a token such as a comma, which ends the conjunction.
  std::optional<Matcher> operand() {
    const std::string* t = peek();
    if (!t) return std::nullopt;
    if (*t == "-") {
      ++at;
      auto inner = operand();
      if (!inner) return std::nullopt;
      Matcher m;
      m.op = Matcher::Op::Not;
      m.kids.push_back(std::move(*inner));
      return m;
    }
    if (*t == "(") {
      ++at;
      Matcher m = inner_expression();
      // A missing closing parenthesis is accepted at the end of the input.
      if (peek() && *peek() == ")") ++at;
      return m;
    }
    // A priority mark has the shape of a name but is no scope, so it cannot start a path.
    if (is_ident(t) && !(t->size() == 2 && t->back() == ':' && ((*t)[0] == 'L' || (*t)[0] == 'R'))) {
      Matcher m;
      m.op = Matcher::Op::Path;
      while (is_ident(peek())) m.path.push_back(tokens[at++]);
      return m;
    }
    return std::nullopt;
  }
  Matcher conjunction() {
    Matcher m;
    m.op = Matcher::Op::And;
    while (auto o = operand()) m.kids.push_back(std::move(*o));
    return m;
  }
  Matcher inner_expression() {
    Matcher m;
    m.op = Matcher::Op::Or;
    m.kids.push_back(conjunction());
    // Inside parentheses a comma and a bar both mean "or"; at the top level the comma separates
    // matchers with priorities of their own.
    while (peek() && (*peek() == "|" || *peek() == ",")) {
      ++at;
      m.kids.push_back(conjunction());
    }
    return m;
  }
  // Top level: comma-separated matchers, each with an optional L:/R: priority.
  std::vector<std::pair<Matcher, int>> all() {
    std::vector<std::pair<Matcher, int>> out;
    while (peek()) {
      int priority = 0;
      const std::string& t = *peek();
      if (t.size() == 2 && t[1] == ':') {
        // L: gives -1 and R: gives 1, so an ascending sort puts L: injections first and unmarked
        // ones between the two.
        priority = t[0] == 'R' ? 1 : -1;
        ++at;
      }
      out.emplace_back(conjunction(), priority);
      if (peek() && *peek() == ",") {
        ++at;
        continue;
      }
      // Only a comma leads to another matcher. With any other token left over, the matchers read
      // so far stand.
      break;
    }
    return out;
  }
};

// A selector with the rule that applies wherever it matches the current scopes. Several injections
// may share one rule id, one for each part of a selector separated by commas.
struct Injection {
  Matcher matcher;
  int priority = 0;
  int rule_id = 0;
};

// A grammar's rules from its JSON; its scope name and name too when `g` has none yet.
Result<void> read_grammar(RawGrammar& g, std::string_view json) {
  Json doc;
  try {
    doc = Json::parse(json);
  } catch (const std::exception& e) {
    return fail(std::string("grammar is not JSON: ") + e.what(), IoKind::InvalidData);
  }
  if (!doc.is_object() || !doc.contains("scopeName") || !doc["scopeName"].is_string())
    return fail("grammar has no scopeName", IoKind::InvalidData);
  std::string scope = doc["scopeName"].get<std::string>();
  // An empty scope name means the grammar's identity is taken from the JSON. A grammar added
  // unread is already registered under its names, so they are left alone and the JSON must agree:
  // one added as source.js whose file says source.ts is refused.
  if (g.scope_name.empty()) {
    g.name = str_field(doc, "name").value_or(scope);
    g.scope_name = std::move(scope);
  } else if (scope != g.scope_name) {
    return fail("grammar " + g.name + " is " + scope + ", not " + g.scope_name, IoKind::InvalidData);
  }
  if (auto it = doc.find("patterns"); it != doc.end() && it->is_array())
    for (const auto& p : *it)
      if (p.is_object()) g.patterns.push_back(read_rule(p));
  // The map is copied, but its rules are shared pointers, so the rules themselves are not.
  if (auto it = doc.find("repository"); it != doc.end() && it->is_object()) g.repository = *read_repo(*it);
  if (auto it = doc.find("injections"); it != doc.end() && it->is_object())
    for (auto e = it->begin(); e != it->end(); ++e)
      if (e->is_object()) g.injections.emplace_back(e.key(), read_rule(*e));
  return {};
}

// Reads an unread grammar once, whichever thread needs it first; false when it cannot be used.
bool ensure_read(RawGrammar& g) {
  // Threads that arrive during the read wait for it, and a failed read is not tried again: the
  // warning is logged once and the grammar stays unusable.
  std::call_once(g.read_once, [&g] {
    // Empty for a grammar that add_grammar has already parsed; for it the call only sets the flag.
    if (!g.unread.empty())
      if (auto r = read_grammar(g, g.unread); !r) {
        log::warn("drav::textmate", r.error().message);
        g.usable = false;
      }
    // Stored last, with release order, so that read_scopes may look at usable once it sees this
    // flag set. It is set after a failed read too.
    g.read.store(true, std::memory_order_release);
  });
  return g.usable;
}

}  // namespace

// ---- the registry's raw grammars ----

struct Registry::Impl {
  // Owns the grammars; by_scope, lookup and compiled only point at them. Nothing is ever removed,
  // so those pointers hold as long as the registry.
  std::vector<std::unique_ptr<RawGrammar>> raws;
  std::unordered_map<std::string, RawGrammar*> by_scope;
  struct Word {
    std::string word;  // lower case
    RawGrammar* grammar;
    bool is_name;
  };
  // Names and aliases in the order they were added, which decides between equal words.
  std::vector<Word> lookup;
  // Guards all the members of this struct, and is held through a whole compilation.
  mutable std::mutex mu;
  mutable std::unordered_map<const RawGrammar*, std::unique_ptr<Grammar>> compiled;
  // Null for a grammar whose JSON cannot be read.
  const Grammar* compile(RawGrammar* raw) const;
  void add(std::unique_ptr<RawGrammar> g, const std::vector<std::string>& aliases);
};

// A grammar copy inside one compiled grammar: its own $self and the $base it was included under.
struct Instance {
  // The same raw grammar can be copied into several compiled ones, and $base differs between them;
  // that is why memo keys a rule by its instance as well.
  const RawGrammar* raw = nullptr;
  // A rule made up from the grammar's top-level patterns, which is what $self and an include of
  // the bare scope name resolve to.
  RawRulePtr self;
  RawRulePtr base;
};

// A grammar compiled for use as the outermost one, with each grammar it includes copied in. Rules
// and injections are fixed after compilation, so threads can share it; what is built later is
// guarded by once_flags, atomic slots or regex_mu.
struct Grammar::Impl {
  const Registry::Impl* registry = nullptr;
  const RawGrammar* raw = nullptr;
  std::vector<std::unique_ptr<Rule>> rules{};
  // Compiled ids by instance and raw rule. It makes recursive grammars finite and keeps a rule
  // included from many places from being compiled again.
  std::map<std::pair<const Instance*, const RawRule*>, int> memo;
  std::vector<std::unique_ptr<Instance>> instances;
  // The copy made of each grammar by scope name, so that grammars which include each other do not
  // copy themselves without end.
  std::unordered_map<std::string, Instance*> included;
  int root_id = 0;
  std::vector<Injection> injections;
  // Compiled regexes by pattern text.
  std::mutex regex_mu;
  // Entries are never dropped before the grammar itself, so the pointers kept in
  // RegexSource::compiled stay valid.
  std::unordered_map<std::string, std::unique_ptr<CompiledRegex>> regexes;

  ~Impl() {
    for (auto& [_, r] : regexes)
      if (r->re) onig_free(r->re);
  }

  // Compiles each distinct pattern text once. A pattern that Oniguruma refuses is stored as well,
  // with a null re that search treats as no match, so one bad pattern disables only itself and is
  // not compiled again and again.
  const CompiledRegex* regex(const std::string& pattern) {
    std::lock_guard lock(regex_mu);
    auto it = regexes.find(pattern);
    if (it != regexes.end()) return it->second.get();
    auto c = std::make_unique<CompiledRegex>();
    OnigErrorInfo info;
    const auto* p = reinterpret_cast<const OnigUChar*>(pattern.data());
    // The option makes plain groups capture even when the pattern also has named ones; without it
    // the group numbers used by the capture rules would not hold.
    if (onig_new(&c->re, p, p + pattern.size(), ONIG_OPTION_CAPTURE_GROUP, ONIG_ENCODING_UTF8, ONIG_SYNTAX_DEFAULT,
                 &info) != ONIG_NORMAL)
      c->re = nullptr;
    c->has_g = pattern.find("\\G") != std::string::npos;
    c->id = g_regex_ids++;
    return regexes.emplace(pattern, std::move(c)).first->second.get();
  }

  const CompiledRegex* variant(RegexSource& rs, bool allow_a, bool allow_g) {
    // The same index as in init_source: \A allowed and \G not gives 1. Without anchors the flags
    // make no difference and entry 0 serves for all.
    const int v = rs.has_anchor ? (allow_a ? 1 : 0) + (allow_g ? 2 : 0) : 0;
    // Written once under the lock; a racing reader at worst looks it up again.
    std::atomic_ref<const CompiledRegex*> slot(rs.compiled[v]);
    if (auto* c = slot.load(std::memory_order_acquire)) return c;
    const CompiledRegex* c = regex(rs.variants[v]);
    slot.store(c, std::memory_order_release);
    return c;
  }

  // Resolves an end or while pattern with back-references for one begin match.
  std::string resolve_backrefs(const std::string& source, std::string_view text, const std::vector<Group>& groups) {
    std::string out;
    for (std::size_t i = 0; i < source.size(); ++i) {
      // Each reference becomes the escaped text of its group: with "EOF" in group 1, ^\1$ becomes
      // ^EOF$. All following digits are read as one number, and a group that did not take part
      // leaves nothing.
      if (source[i] == '\\' && i + 1 < source.size() && std::isdigit(static_cast<unsigned char>(source[i + 1]))) {
        std::size_t j = i + 1;
        int n = 0;
        while (j < source.size() && std::isdigit(static_cast<unsigned char>(source[j]))) n = n * 10 + (source[j++] - '0');
        if (static_cast<std::size_t>(n) < groups.size() && groups[n].start >= 0)
          out += escape_regex_chars(text.substr(groups[n].start, groups[n].end - groups[n].start));
        i = j - 1;
        continue;
      }
      out += source[i];
    }
    return out;
  }

  Instance* make_instance(const RawGrammar* g, const RawRulePtr& base) {
    auto inst = std::make_unique<Instance>();
    inst->raw = g;
    inst->self = std::make_shared<RawRule>();
    inst->self->patterns = g->patterns;
    inst->self->name = g->scope_name;
    // Without a given base the grammar is the outermost one and is its own $base.
    inst->base = base ? base : inst->self;
    instances.push_back(std::move(inst));
    return instances.back().get();
  }

  // A repository as seen from a rule: nested repositories over the grammar's own.
  struct Repo {
    // These live on the stack of the running compile_rule calls, and parent points at a caller's,
    // so a Repo must not be kept after compilation.
    const RawRepo* own;
    const Repo* parent;
    Instance* inst;
    RawRulePtr find(const std::string& key) const {
      if (key == "$self") return inst->self;
      if (key == "$base") return inst->base;
      // The innermost repository wins, so a nested entry hides one of the same name further out.
      for (const Repo* r = this; r; r = r->parent) {
        if (!r->own) continue;
        auto it = r->own->find(key);
        if (it != r->own->end()) return it->second;
      }
      return nullptr;
    }
  };

  // Gives this compiled grammar's copy of another grammar, made on its first include. Null for a
  // scope that is not registered or cannot be read; the including pattern is then dropped.
  Instance* external(const std::string& scope, Instance* from) {
    if (auto it = included.find(scope); it != included.end()) return it->second;
    // Read without locking here, because Registry::Impl::compile holds the registry's mutex while
    // this runs; taking it again would deadlock.
    auto it = registry->by_scope.find(scope);
    if (it == registry->by_scope.end() || !ensure_read(*it->second)) return nullptr;
    // The base is handed on from copy to copy, so when A includes B and B includes C, $base means
    // A in all three while $self differs.
    Instance* inst = make_instance(it->second, from->base);
    included.emplace(scope, inst);
    return inst;
  }

  std::vector<std::optional<CaptureRule>> compile_captures(const std::optional<RawCaptures>& caps, const Repo& repo) {
    std::vector<std::optional<CaptureRule>> out;
    if (!caps) return out;
    // An empty map leaves this at -1 and so gives an empty list.
    int max = -1;
    for (const auto& [n, _] : *caps) max = std::max(max, n);
    out.resize(static_cast<std::size_t>(max + 1));
    for (const auto& [n, raw] : *caps) {
      CaptureRule c;
      c.name = raw->name;
      c.content_name = raw->content_name;
      // Depends on the patterns key being there, not on its contents; a capture without it only
      // gets a name.
      if (raw->patterns) c.retokenize = compile_rule(raw, repo);
      out[static_cast<std::size_t>(n)] = std::move(c);
    }
    return out;
  }

  std::pair<std::vector<int>, bool> compile_patterns(const std::optional<std::vector<RawRulePtr>>& patterns,
                                                     const Repo& repo) {
    std::vector<int> ids;
    std::size_t total = patterns ? patterns->size() : 0;
    if (patterns) {
      // Resolves each entry to a rule id and leaves out those that lead nowhere. The second result
      // tells whether anything was left out.
      for (const auto& p : *patterns) {
        int id = -1;
        if (p->include) {
          const std::string& inc = *p->include;
          if (inc == "$base" || inc == "$self") {
            if (auto r = repo.find(inc)) id = compile_rule(r, repo);
          } else if (inc.starts_with('#')) {
            if (auto r = repo.find(inc.substr(1))) id = compile_rule(r, repo);
          } else {
            // "source.js#strings" asks for the entry strings in that grammar's repository,
            // "source.js" for the whole grammar; with no # found, substr takes the full text.
            const auto hash = inc.find('#');
            const std::string scope = inc.substr(0, hash);
            if (Instance* ext = external(scope, repo.inst)) {
              // No parent: an included grammar sees only its own repository, never those of the
              // grammar including it.
              Repo ext_repo{&ext->raw->repository, nullptr, ext};
              if (hash != std::string::npos) {
                if (auto r = ext_repo.find(inc.substr(hash + 1))) id = compile_rule(r, ext_repo);
              } else {
                id = compile_rule(ext->self, ext_repo);
              }
            }
          }
        } else {
          id = compile_rule(p, repo);
        }
        if (id == -1) continue;
        const Rule& r = *rules[static_cast<std::size_t>(id)];
        // Drops a rule whose patterns were all lost, as it would have nothing to apply inside. A
        // rule still being compiled shows its placeholder here, which reports nothing missing, so
        // a recursive include is kept.
        if (r.kind != Kind::Match && r.has_missing_patterns && r.patterns.empty()) continue;
        ids.push_back(id);
      }
    }
    const bool missing = total != ids.size();
    return {std::move(ids), missing};
  }

  // Compiles a rule and all it refers to, and returns its id. match decides first, then begin; a
  // rule with neither only groups its patterns.
  int compile_rule(const RawRulePtr& desc, const Repo& repo) {
    auto key = std::make_pair(static_cast<const Instance*>(repo.inst), desc.get());
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    const int id = static_cast<int>(rules.size());
    // An empty rule holds the id, and the memo knows it, before anything nested is compiled. A
    // rule that includes itself then finds its own id instead of recursing forever.
    rules.push_back(std::make_unique<Rule>());
    memo.emplace(key, id);
    auto rule = std::make_unique<Rule>();
    rule->name = desc->name;
    rule->content_name = desc->content_name;
    if (desc->match && !desc->match->empty()) {
      rule->kind = Kind::Match;
      init_source(rule->match, *desc->match);
      rule->captures = compile_captures(desc->captures, repo);
    } else if (!desc->begin) {
      rule->kind = Kind::IncludeOnly;
      // The rule's own repository comes into reach for its patterns, with the outer ones behind
      // it.
      Repo inner{desc->repository.get(), &repo, repo.inst};
      const Repo& use = desc->repository ? inner : repo;
      auto patterns = desc->patterns;
      if (!patterns && desc->include) {
        // A rule that is just an include is treated as a list with that single entry. This
        // temporary never becomes a memo key, because compile_patterns follows its include and
        // does not compile it, so its address may be reused.
        auto inc = std::make_shared<RawRule>();
        inc->include = desc->include;
        patterns = std::vector<RawRulePtr>{inc};
      }
      auto [ids, missing] = compile_patterns(patterns, use);
      rule->patterns = std::move(ids);
      rule->has_missing_patterns = missing;
    } else {
      init_source(rule->match, *desc->begin);
      // A while pattern that is not empty wins over an end pattern.
      const bool is_while = desc->while_ && !desc->while_->empty();
      rule->kind = is_while ? Kind::BeginWhile : Kind::BeginEnd;
      init_source(rule->end, is_while ? *desc->while_ : desc->end.value_or(""));
      // captures stands in for both begin and end captures, but only where the specific key is
      // missing altogether.
      rule->begin_captures = compile_captures(desc->begin_captures ? desc->begin_captures : desc->captures, repo);
      rule->end_captures = compile_captures(
          is_while ? (desc->while_captures ? desc->while_captures : desc->captures)
                   : (desc->end_captures ? desc->end_captures : desc->captures),
          repo);
      rule->apply_end_last = desc->apply_end_pattern_last;
      auto [ids, missing] = compile_patterns(desc->patterns, repo);
      rule->patterns = std::move(ids);
      rule->has_missing_patterns = missing;
    }
    // Replaces the placeholder, which is why no pointer to a rule may be kept while compilation is
    // going on.
    rules[static_cast<std::size_t>(id)] = std::move(rule);
    return id;
  }

  // Flattens nested groups depth first, keeping their order, since match_rule settles ties by it.
  // A rule with a begin pattern adds only that; its inner patterns matter once it has been
  // entered.
  void collect(int id, std::vector<std::pair<RegexSource*, int>>& out, std::vector<char>& visiting) {
    Rule& r = *rules[static_cast<std::size_t>(id)];
    switch (r.kind) {
      case Kind::Match:
      case Kind::BeginEnd:
      case Kind::BeginWhile: out.emplace_back(&r.match, id); break;
      case Kind::IncludeOnly:
        if (visiting[static_cast<std::size_t>(id)]) return;  // an include cycle adds nothing new
        visiting[static_cast<std::size_t>(id)] = 1;
        for (int p : r.patterns) collect(p, out, visiting);
        // Cleared on the way out, so only true cycles are cut and a group reached by two separate
        // paths is listed at both places.
        visiting[static_cast<std::size_t>(id)] = 0;
        break;
    }
  }

  // The patterns to try while the given rule is on top of the stack. call_once lets threads
  // sharing the grammar ask at the same moment.
  const std::vector<std::pair<RegexSource*, int>>& patterns_of(int id) {
    Rule& r = *rules[static_cast<std::size_t>(id)];
    std::call_once(r.collected_once, [&] {
      std::vector<char> visiting(rules.size(), 0);
      for (int p : r.patterns) collect(p, r.collected, visiting);
    });
    return r.collected;
  }
};

// Returns the grammar compiled as the outermost one, reusing an earlier result. Included grammars
// are copied into it, not taken from their own compiled form, because their $base is different
// here.
const Grammar* Registry::Impl::compile(RawGrammar* raw) const {
  // Read before the lock: another grammar's first use need not wait for this one's JSON.
  if (!ensure_read(*raw)) return nullptr;
  // Held to the end, so two threads never compile the same grammar twice, and by_scope cannot
  // change under external.
  std::lock_guard lock(mu);
  if (auto it = compiled.find(raw); it != compiled.end()) return it->second.get();
  auto impl = std::make_unique<Grammar::Impl>();
  impl->registry = this;
  impl->raw = raw;
  impl->rules.push_back(std::make_unique<Rule>());  // id 0 stands for "none"
  Instance* self = impl->make_instance(raw, nullptr);
  // An include of the grammar's own scope name then finds this instance and not a second copy.
  impl->included.emplace(raw->scope_name, self);
  Grammar::Impl::Repo repo{&raw->repository, nullptr, self};
  impl->root_id = impl->compile_rule(self->self, repo);
  for (const auto& [selector, rule] : raw->injections) {
    const int id = impl->compile_rule(rule, repo);
    SelectorParser parser(selector);
    // Each part of a selector separated by commas becomes an injection of its own, as each can
    // carry its own priority.
    for (auto& [m, priority] : parser.all()) impl->injections.push_back({std::move(m), priority, id});
  }
  // match_injections keeps the first of equal matches, so this order decides ties; a stable sort
  // preserves the reading order within a priority.
  std::stable_sort(impl->injections.begin(), impl->injections.end(),
                   [](const Injection& a, const Injection& b) { return a.priority < b.priority; });
  auto g = std::make_unique<Grammar>(std::move(impl));
  return compiled.emplace(raw, std::move(g)).first->second.get();
}

Grammar::Grammar(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Grammar::~Grammar() = default;
const std::string& Grammar::scope_name() const { return impl_->raw->scope_name; }
const std::string& Grammar::name() const { return impl_->raw->name; }

Registry::Registry() : impl_(std::make_unique<Impl>()) {}
Registry::~Registry() = default;

namespace {
// Changes only A to Z and leaves other bytes alone, whatever the locale, so UTF-8 text passes
// through intact.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
}  // namespace

void Registry::Impl::add(std::unique_ptr<RawGrammar> g, const std::vector<std::string>& aliases) {
  std::lock_guard lock(mu);
  // A later grammar with the same scope replaces the earlier one here, whereas lookup keeps both
  // and find returns the one added first.
  by_scope[g->scope_name] = g.get();
  lookup.push_back({lower_ascii(g->name), g.get(), true});
  for (const auto& a : aliases) lookup.push_back({lower_ascii(a), g.get(), false});
  // Moved last, since the lines above still need g; the grammar stays at its address, so the
  // pointers just stored remain good.
  raws.push_back(std::move(g));
}

Result<std::string> Registry::add_grammar(std::string_view json, std::vector<std::string> aliases) {
  auto g = std::make_unique<RawGrammar>();
  if (auto r = read_grammar(*g, json); !r) return std::unexpected(r.error());
  // The rules are already in place; this only marks the grammar as read, so that read_scopes lists
  // it.
  ensure_read(*g);
  std::string scope = g->scope_name;
  impl_->add(std::move(g), aliases);
  return scope;
}

// The bytes of json are not copied: they must stay in place until the grammar is read, which may
// be never or much later. Broken JSON shows up only then, as a warning and a null from find or
// by_scope.
void Registry::add_unread_grammar(std::string_view json, std::string scope_name, std::string name,
                                  std::vector<std::string> aliases) {
  auto g = std::make_unique<RawGrammar>();
  g->scope_name = std::move(scope_name);
  g->name = std::move(name);
  g->unread = json;
  impl_->add(std::move(g), aliases);
}

std::vector<std::string> Registry::read_scopes() const {
  std::vector<std::string> out;
  std::lock_guard lock(impl_->mu);
  // Also lists grammars that were read only because another one includes them.
  for (const auto& g : impl_->raws)
    if (g->read.load(std::memory_order_acquire) && g->usable) out.push_back(g->scope_name);
  return out;
}

const Grammar* Registry::find(std::string_view token) const {
  // Filled in a scope of its own, so that the lock is released before compile takes the same
  // mutex.
  RawGrammar* hit = nullptr;
  {
    std::lock_guard lock(impl_->mu);
    const std::string low = lower_ascii(token);
    // All names are tried before any alias, so an alias never hides the grammar that has the word
    // as its name.
    for (bool names : {true, false})
      for (const auto& w : impl_->lookup)
        if (!hit && w.is_name == names && w.word == low) hit = w.grammar;
  }
  return hit ? impl_->compile(hit) : nullptr;
}

const Grammar* Registry::by_scope(std::string_view scope_name) const {
  RawGrammar* hit = nullptr;
  {
    std::lock_guard lock(impl_->mu);
    auto it = impl_->by_scope.find(std::string(scope_name));
    if (it != impl_->by_scope.end()) hit = it->second;
  }
  return hit ? impl_->compile(hit) : nullptr;
}

// ---- the tokeniser ----

struct LineState::Node {
  // The stack is a linked list of nodes that do not change once shared, so states of different
  // lines can have their lower part in common. The root node has no parent.
  std::shared_ptr<const Node> parent;
  int rule_id = 0;
  // Where the rule was entered, used to notice rules that are entered without consuming text.
  int enter_pos = -1;
  // The \G position in force when the rule was entered, taken up again when it ends.
  int anchor_pos = -1;
  std::uint64_t line = 0;  // the line the positions belong to; other lines read them as -1
  // The begin match reached the end of its line's text, so on the next line \G is allowed at
  // offset 0.
  bool begin_captured_eol = false;
  // The end or while pattern with the begin match's text filled in, set only for patterns that
  // have back-references.
  std::optional<std::string> end_rule;
  // name_scopes covers the whole rule with its begin and end matches; content_scopes adds the
  // contentName for what lies between them.
  std::shared_ptr<const ScopeNode> name_scopes, content_scopes;
};

namespace {

using NodePtr = std::shared_ptr<const LineState::Node>;
using ScopePtr = std::shared_ptr<const ScopeNode>;

// Starts at 1, so the default 0 in a node belongs to no line.
std::atomic<std::uint64_t> g_line_serial{1};

// Scope lists met before are shared: the same parent, scope and theme give the same node.
// The memo holds its nodes, so a parent's address is never reused while it is a key.
struct PushKey {
  std::uint64_t theme;
  const ScopeNode* parent;
  std::string scope;
  bool operator==(const PushKey&) const = default;
};
struct PushKeyHash {
  std::size_t operator()(const PushKey& k) const {
    std::size_t h = std::hash<std::string>{}(k.scope);
    h ^= std::hash<const void*>{}(k.parent) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h ^ (std::hash<std::uint64_t>{}(k.theme) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
  }
};
struct PushMemo {
  std::unordered_map<PushKey, std::shared_ptr<const ScopeNode>, PushKeyHash> nodes;
  // Reused for each lookup, so that finding a known scope need not allocate a new string.
  PushKey probe;
};
// One per thread, which avoids locking but means that two threads have different nodes for equal
// scopes; comparisons across threads must go by name.
thread_local PushMemo t_push;
constexpr std::size_t kPushMemoMax = 200000;

// Returns the node for one scope on top of base, with its style already worked out. Styles are
// inherited: a theme rule replaces only the colour or font style that it sets, and -1 stands for a
// font style not set.
ScopePtr push_one(const Theme& theme, const ScopePtr& base, std::string_view one) {
  PushMemo& m = t_push;
  m.probe.theme = theme_serial(theme);
  m.probe.parent = base.get();
  m.probe.scope.assign(one);
  if (auto it = m.nodes.find(m.probe); it != m.nodes.end()) return it->second;
  auto node = std::make_shared<ScopeNode>();
  node->parent = base;
  node->scope = std::string(one);
  node->style = base ? base->style : theme_defaults(theme);
  if (auto match = theme_match(theme, *node)) {
    if (match->font_style != -1) node->style.font_style = static_cast<std::uint8_t>(match->font_style);
    if (match->fg) node->style.fg = *match->fg;
  }
  // Dropping everything is allowed at any time, since nodes in use are held by their stacks. The
  // keys go along with the nodes, and the entry added next keeps its own parent alive.
  if (m.nodes.size() >= kPushMemoMax) m.nodes.clear();
  m.nodes.emplace(m.probe, node);
  return node;
}

// A name may hold several scopes separated by spaces: "a b" pushes a and then b on top of it.
// Empty pieces are skipped.
ScopePtr push_scope(const Theme& theme, ScopePtr base, const std::optional<std::string>& scope_path) {
  if (!scope_path || scope_path->empty()) return base;
  std::string_view rest = *scope_path;
  while (!rest.empty()) {
    auto sp = rest.find(' ');
    std::string_view one = rest.substr(0, sp);
    rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp + 1);
    if (one.empty()) continue;
    base = push_one(theme, base, one);
  }
  return base;
}

struct Tokens {
  std::vector<TokenRun>* runs;
  std::vector<ScopedToken>* scoped;
  std::size_t offset;
  // Each entry runs to the start of the next one, so only starts are stored.
  std::vector<std::pair<int, ScopePtr>> produced;  // start, scopes
  int last_end = 0;
  // Gives the text from last_end to end these scopes. Calls must come in text order; one that ends
  // at or before last_end adds nothing, which lets callers report pieces that were already
  // covered.
  void produce(const ScopePtr& scopes, int end) {
    if (last_end >= end) return;
    produced.emplace_back(last_end, scopes);
    last_end = end;
  }
};

// The last result of one regex. start is -1 when nothing matched from searched_from to the end of
// the text, and gen 0 fits no text, as generations begin at 1.
struct CacheEntry {
  std::uint64_t gen = 0;
  int searched_from = 0;
  int start = -1;
  std::vector<Group> groups;
};

// One cache per depth of capture retokenising: a capture is searched as a text of its own,
// and that must not evict what is known about the line around it.
std::vector<CacheEntry>& search_cache(std::size_t depth) {
  // A deque, because growing it leaves the earlier vectors where they are: the Tokenizer keeps
  // pointers to them across deeper levels.
  thread_local std::deque<std::vector<CacheEntry>> caches;
  while (caches.size() <= depth) caches.emplace_back();
  return caches[depth];
}
// Each text searched gets a new generation, so no cached result of another text is used.
std::uint64_t next_search_gen() {
  thread_local std::uint64_t gen = 0;
  return ++gen;
}

// Tokenises one line and the captures within it. The grammar and theme are only referenced, while
// the match region, the cache in use and its generation are working state, so each call of
// tokenize_line makes its own.
struct Tokenizer {
  Grammar::Impl& g;
  const Theme& theme;
  std::uint64_t line_serial;
  OnigRegion* region = onig_region_new();
  std::size_t depth = 0;
  std::vector<CacheEntry>* cache = &search_cache(0);
  std::uint64_t gen = next_search_gen();
  std::vector<std::string_view> scope_names;

  Tokenizer(Grammar::Impl& gi, const Theme& t, std::uint64_t serial) : g(gi), theme(t), line_serial(serial) {}
  ~Tokenizer() { onig_region_free(region, 1); }

  // Positions from an earlier line would be compared with offsets in another text, so they read as
  // -1.
  int enter_pos(const LineState::Node& n) const { return n.line == line_serial ? n.enter_pos : -1; }
  int anchor_pos(const LineState::Node& n) const { return n.line == line_serial ? n.anchor_pos : -1; }

  // Searches one regex from `pos`; true with groups when it matches.
  bool search(const CompiledRegex* c, std::string_view text, int pos, int& start, std::vector<Group>& groups) {
    if (!c || !c->re) return false;
    const std::size_t slot = static_cast<std::size_t>(c->id);
    if (!c->has_g) {
      // The counter has already passed this id, so the new size always covers the slot; the extra
      // room saves resizing for each new regex.
      if (cache->size() <= slot) cache->resize(static_cast<std::size_t>(g_regex_ids.load()) + 64);
      CacheEntry& e = (*cache)[slot];
      // A result found from an earlier position still holds if its match is not yet behind us. A
      // search from 0 that matched at 12 answers one from 5, but not one from 13; one that found
      // nothing answers all later positions.
      if (e.gen == gen && e.searched_from <= pos && (e.start == -1 || e.start >= pos)) {
        if (e.start == -1) return false;
        start = e.start;
        groups = e.groups;
        return true;
      }
    }
    const auto* s = reinterpret_cast<const OnigUChar*>(text.data());
    // The whole text is passed with a start inside it, so look-behind can see what comes before
    // pos, and \G matches exactly at pos. Errors are negative like a plain mismatch and are
    // treated as one.
    const int r = onig_search(c->re, s, s + text.size(), s + pos, s + text.size(), region, ONIG_OPTION_NONE);
    groups.clear();
    if (r >= 0) {
      // Offsets count bytes from the start of the text; a group that took no part has -1.
      for (int i = 0; i < region->num_regs; ++i) groups.push_back({region->beg[i], region->end[i]});
      start = r;
    }
    if (!c->has_g) {
      CacheEntry& e = (*cache)[slot];
      e.gen = gen;
      e.searched_from = pos;
      e.start = r >= 0 ? r : -1;
      e.groups = groups;
    }
    return r >= 0;
  }

  struct Found {
    // An index into the rules, or kEndRuleId.
    int rule_id = 0;
    std::vector<Group> groups;
    // Set for an injection marked L:, which then wins over an ordinary match at the same start.
    bool priority = false;
  };

  // The earliest match of a rule's patterns (and its end), ties to the first listed.
  std::optional<Found> match_rule(int rule_id, std::string_view text, bool first_line, int pos, const NodePtr& stack,
                                  int anchor) {
    Rule& r = *g.rules[static_cast<std::size_t>(rule_id)];
    // \G may match only directly at the anchor, where the last begin or while match ended.
    const bool allow_g = pos == anchor;
    const auto& pats = g.patterns_of(rule_id);
    std::optional<Found> best;
    int best_start = INT32_MAX;
    std::vector<Group> groups;
    auto consider = [&](const CompiledRegex* c, int id) {
      int start;
      // Strictly smaller, so of two matches at the same start the one considered first stays.
      if (search(c, text, pos, start, groups) && start < best_start) {
        best_start = start;
        best = Found{id, groups, false};
      }
    };
    const CompiledRegex* end_re = nullptr;
    if (r.kind == Kind::BeginEnd) {
      if (stack->end_rule && r.end.has_backrefs) {
        RegexSource resolved;
        // The filled-in pattern belongs to this one begin match, so it has no slot in the rule;
        // regex still finds it again by its text when the same delimiter returns.
        init_source(resolved, *stack->end_rule);
        end_re = g.regex(resolved.has_anchor ? resolved.variants[(first_line ? 1 : 0) + (allow_g ? 2 : 0)]
                                             : resolved.variants[0]);
      } else {
        end_re = g.variant(r.end, first_line, allow_g);
      }
    }
    // The end pattern normally goes first and wins ties against inner patterns; apply_end_last
    // turns that round.
    if (end_re && !r.apply_end_last) consider(end_re, kEndRuleId);
    for (const auto& [src, id] : pats) {
      // Nothing can start before pos, so the remaining patterns need no search.
      if (best_start == pos) break;
      consider(g.variant(*src, first_line, allow_g), id);
    }
    if (end_re && r.apply_end_last && best_start != pos) consider(end_re, kEndRuleId);
    return best;
  }

  std::optional<Found> match_injections(std::string_view text, bool first_line, int pos, const NodePtr& stack,
                                        int anchor) {
    // The list is collected from the innermost scope outwards and then reversed, the order
    // eval_matcher expects. The views stay valid while stack holds the nodes.
    scope_names.clear();
    for (const ScopeNode* s = stack->content_scopes.get(); s; s = s->parent.get()) scope_names.push_back(s->scope);
    std::reverse(scope_names.begin(), scope_names.end());
    std::optional<Found> best;
    int best_start = INT32_MAX;
    for (const auto& inj : g.injections) {
      if (!eval_matcher(inj.matcher, scope_names)) continue;
      auto f = match_rule(inj.rule_id, text, first_line, pos, stack, anchor);
      if (!f) continue;
      const int s = f->groups[0].start;
      if (s < best_start) {
        best_start = s;
        best = std::move(f);
        // Only L: counts here; R: and unmarked injections lose a tie against the rule's own match.
        best->priority = inj.priority == -1;
        if (s == pos) break;
      }
    }
    return best;
  }

  std::optional<Found> match_rule_or_injections(std::string_view text, bool first_line, int pos, const NodePtr& stack,
                                                int anchor) {
    auto m = match_rule(stack->rule_id, text, first_line, pos, stack, anchor);
    if (g.injections.empty()) return m;
    auto inj = match_injections(text, first_line, pos, stack, anchor);
    if (!inj) return m;
    if (!m) return inj;
    const int ms = m->groups[0].start, is = inj->groups[0].start;
    // With the rule matching at 8, an injection at 6 always wins, one at 8 only with L:, and one
    // at 9 never.
    if (is < ms || (inj->priority && is == ms)) return inj;
    return m;
  }

  // Makes a new top for the stack, stamped with the current line so that its positions count on
  // this line alone. The parent is shared, not altered.
  NodePtr push(const NodePtr& parent, int rule_id, int enter, int anchor, bool eol, std::optional<std::string> end_rule,
               ScopePtr name, ScopePtr content) {
    auto n = std::make_shared<LineState::Node>();
    n->parent = parent;
    n->rule_id = rule_id;
    n->enter_pos = enter;
    n->anchor_pos = anchor;
    n->line = line_serial;
    n->begin_captured_eol = eol;
    n->end_rule = std::move(end_rule);
    n->name_scopes = std::move(name);
    n->content_scopes = std::move(content);
    return n;
  }
  // Nodes may be part of saved states, so a change is made to a copy; when the scopes are the same
  // the node itself is returned.
  NodePtr with_content(const NodePtr& n, ScopePtr content) {
    if (n->content_scopes == content) return n;
    auto c = std::make_shared<LineState::Node>(*n);
    c->content_scopes = std::move(content);
    return c;
  }
  NodePtr with_end_rule(const NodePtr& n, std::string end_rule) {
    auto c = std::make_shared<LineState::Node>(*n);
    c->end_rule = std::move(end_rule);
    return c;
  }

  // Splits a match by its groups. local is a stack of the named groups still open. Take scopes S,
  // a match 0-6, group 1 at 2-5 named A and group 2 at 3-4 named B: the pieces are 0-2 with S, 2-3
  // with A, 3-4 with A and B, and 4-5 with A. The caller adds 5-6.
  void handle_captures(std::string_view text, bool first_line, const NodePtr& stack, Tokens& out,
                       const std::vector<std::optional<CaptureRule>>& captures, const std::vector<Group>& groups) {
    if (captures.empty()) return;
    const std::size_t len = std::min(captures.size(), groups.size());
    struct Local {
      ScopePtr scopes;
      int end;
    };
    std::vector<Local> local;
    const int max_end = groups[0].end;
    for (std::size_t i = 0; i < len; ++i) {
      if (!captures[i]) continue;
      const Group& grp = groups[i];
      // Groups that took no part or matched nothing have no text to mark.
      if (grp.start < 0 || grp.end - grp.start == 0) continue;
      // A group inside a look-ahead can start beyond the match; that text is yet to be tokenised.
      if (grp.start > max_end) break;
      // Groups that end before this one starts are closed first, so the remaining top is the one
      // enclosing it.
      while (!local.empty() && local.back().end <= grp.start) {
        out.produce(local.back().scopes, local.back().end);
        local.pop_back();
      }
      if (!local.empty()) out.produce(local.back().scopes, grp.start);
      else out.produce(stack->content_scopes, grp.start);
      const CaptureRule& cap = *captures[i];
      if (cap.retokenize != 0) {
        ScopePtr name = push_scope(theme, stack->content_scopes, rule_name(cap.name, text, &groups));
        ScopePtr content = push_scope(theme, name, rule_name(cap.content_name, text, &groups));
        NodePtr clone = push(stack, cap.retokenize, grp.start, -1, false, std::nullopt, name, content);
        std::vector<CacheEntry>* const outer_cache = cache;
        const std::uint64_t outer_gen = gen;
        cache = &search_cache(++depth);
        gen = next_search_gen();  // another text: no cached result holds for it
        // The text is cut at the group's end but not at its start, so offsets stay those of the
        // line and look-behind still works. The returned stack is dropped: rules left open within
        // a capture end with it. While patterns are not checked, as this is no new line.
        tokenize_string(text.substr(0, static_cast<std::size_t>(grp.end)), first_line && grp.start == 0, grp.start,
                        clone, out, false);
        --depth;
        cache = outer_cache;
        gen = outer_gen;
        continue;
      }
      if (auto n = rule_name(cap.name, text, &groups)) {
        ScopePtr base = local.empty() ? stack->content_scopes : local.back().scopes;
        local.push_back({push_scope(theme, base, n), grp.end});
      }
    }
    while (!local.empty()) {
      out.produce(local.back().scopes, local.back().end);
      local.pop_back();
    }
  }

  struct WhileResult {
    NodePtr stack;
    int pos;
    int anchor;
    bool first_line;
  };

  // At the start of a line, decides which open BeginWhile rules go on. Each must match its while
  // pattern from pos on; the matched text is consumed before the next rule is tried.
  WhileResult check_while(std::string_view text, bool first_line, int pos, NodePtr stack, Tokens& out) {
    // If the top rule's begin match ran to the end of its line, \G holds at the start of this one.
    int anchor = stack->begin_captured_eol ? 0 : -1;
    std::vector<NodePtr> whiles;
    // Collected from the top down and then taken from the back, so the outermost rule is tested
    // first, in the order their prefixes stand on the line.
    for (NodePtr n = stack; n; n = n->parent)
      if (n->rule_id > 0 && g.rules[static_cast<std::size_t>(n->rule_id)]->kind == Kind::BeginWhile)
        whiles.push_back(n);
    std::vector<Group> groups;
    while (!whiles.empty()) {
      NodePtr node = whiles.back();
      whiles.pop_back();
      Rule& r = *g.rules[static_cast<std::size_t>(node->rule_id)];
      const bool allow_g = pos == anchor;
      const CompiledRegex* c;
      if (node->end_rule && r.end.has_backrefs) {
        RegexSource resolved;
        init_source(resolved, *node->end_rule);
        c = g.regex(resolved.has_anchor ? resolved.variants[(first_line ? 1 : 0) + (allow_g ? 2 : 0)]
                                        : resolved.variants[0]);
      } else {
        c = g.variant(r.end, first_line, allow_g);
      }
      int start;
      if (search(c, text, pos, start, groups)) {
        out.produce(node->content_scopes, groups[0].start);
        handle_captures(text, first_line, node, out, r.end_captures, groups);
        out.produce(node->content_scopes, groups[0].end);
        anchor = groups[0].end;
        if (groups[0].end > pos) {
          pos = groups[0].end;
          first_line = false;
        }
      } else {
        // The rule that fails ends together with everything opened inside it, so the inner while
        // patterns are not tried.
        stack = node->parent;
        break;
      }
    }
    return {stack, pos, anchor, first_line};
  }

  // True when the same rule was already entered at this position on this line. A rule that begins
  // with a look-ahead and contains itself is entered once at offset 3; the second time this finds
  // it and the caller stops.
  static bool has_same_rule_as(const LineState::Node* el, const LineState::Node& other, const Tokenizer& t) {
    const int enter = t.enter_pos(other);
    while (el && t.enter_pos(*el) == enter) {
      if (el->rule_id == other.rule_id) return true;
      el = el->parent.get();
    }
    return false;
  }

  // Moves through the text match by match, pushing and popping rules and reporting scopes as it
  // goes, and returns the stack at the end. It ends when nothing matches any more, or when a match
  // without progress would repeat.
  NodePtr tokenize_string(std::string_view text, bool first_line, int pos, NodePtr stack, Tokens& out,
                          bool check_whiles) {
    const int length = static_cast<int>(text.size());
    int anchor = -1;
    if (check_whiles) {
      auto w = check_while(text, first_line, pos, stack, out);
      stack = w.stack;
      pos = w.pos;
      first_line = w.first_line;
      anchor = w.anchor;
    }
    for (;;) {
      auto found = match_rule_or_injections(text, first_line, pos, stack, anchor);
      if (!found) {
        out.produce(stack->content_scopes, length);
        return stack;
      }
      const std::vector<Group>& groups = found->groups;
      const bool advanced = groups[0].end > pos;
      if (found->rule_id == kEndRuleId) {
        Rule& popped_rule = *g.rules[static_cast<std::size_t>(stack->rule_id)];
        out.produce(stack->content_scopes, groups[0].start);
        // The end match belongs to the rule's name but not to its contentName.
        stack = with_content(stack, stack->name_scopes);
        handle_captures(text, first_line, stack, out, popped_rule.end_captures, groups);
        out.produce(stack->content_scopes, groups[0].end);
        NodePtr popped = stack;
        stack = stack->parent;
        // Restores the \G position from before the rule was entered, or -1 if that was on another
        // line.
        anchor = anchor_pos(*popped);
        if (!advanced && enter_pos(*popped) == pos) {
          // Pushed and popped without advancing: stop here rather than loop.
          stack = popped;
          out.produce(stack->content_scopes, length);
          return stack;
        }
      } else {
        Rule& rule = *g.rules[static_cast<std::size_t>(found->rule_id)];
        out.produce(stack->content_scopes, groups[0].start);
        // Kept to tell below whether the new rule was already open at this position.
        NodePtr before = stack;
        ScopePtr name = push_scope(theme, stack->content_scopes, rule_name(rule.name, text, &groups));
        // enter is the search position, not the start of the match, which is what the checks
        // against loops compare with.
        stack = push(stack, found->rule_id, pos, anchor, groups[0].end == length, std::nullopt, name, name);
        if (rule.kind == Kind::BeginEnd || rule.kind == Kind::BeginWhile) {
          // Run before the contentName is added, so the begin match and its captures carry only
          // the rule's name.
          handle_captures(text, first_line, stack, out, rule.begin_captures, groups);
          out.produce(stack->content_scopes, groups[0].end);
          anchor = groups[0].end;
          ScopePtr content = push_scope(theme, name, rule_name(rule.content_name, text, &groups));
          stack = with_content(stack, content);
          if (rule.end.has_backrefs) stack = with_end_rule(stack, g.resolve_backrefs(rule.end.source, text, groups));
          // An empty begin match is fine as long as it opens another rule; the number of rules is
          // finite, so refusing a repeated one ensures the loop ends.
          if (!advanced && has_same_rule_as(before.get(), *stack, *this)) {
            stack = stack->parent;
            out.produce(stack->content_scopes, length);
            return stack;
          }
        } else {
          // A plain match is pushed only so that its captures build on its scopes, and it is
          // popped straight away.
          handle_captures(text, first_line, stack, out, rule.captures, groups);
          out.produce(stack->content_scopes, groups[0].end);
          stack = stack->parent;
          // An empty match would be found here again without end. One more level is left, if there
          // is one, and the rest of the text takes that level's scopes.
          if (!advanced) {
            if (stack->parent) stack = stack->parent;
            out.produce(stack->content_scopes, length);
            return stack;
          }
        }
      }
      // \A is ruled out as soon as any text has been consumed.
      if (groups[0].end > pos) {
        pos = groups[0].end;
        first_line = false;
      }
    }
  }
};

// Turns the produced pieces of one line into results, with offsets shifted by offset. The text
// that was tokenised has a line feed more than line, so ends are cut to the line: for "ab", pieces
// starting at 0 and 2 leave only 0-2.
void emit(const Tokens& t, std::string_view line, std::vector<TokenRun>* runs, std::vector<ScopedToken>* scoped,
          std::size_t offset) {
  const int len = static_cast<int>(line.size());
  std::size_t count = t.produced.size();
  // The token of the line feed alone is not the line's.
  if (count > 0 && t.produced[count - 1].first == len) --count;
  for (std::size_t i = 0; i < count; ++i) {
    const int start = t.produced[i].first;
    const int end = std::min(i + 1 < count ? t.produced[i + 1].first : len, len);
    const ScopeNode* s = t.produced[i].second.get();
    if (end <= start) continue;
    const Rgb color = s ? s->style.fg : Rgb{};
    const std::uint8_t style = s ? s->style.font_style : 0;
    if (runs) {
      // Neighbours that look alike are merged, so a run can span several scopes; the scoped tokens
      // stay separate.
      if (!runs->empty() && runs->back().end == offset + static_cast<std::size_t>(start) && runs->back().color == color &&
          runs->back().font_style == style)
        runs->back().end = offset + static_cast<std::size_t>(end);
      else
        runs->push_back({offset + static_cast<std::size_t>(start), offset + static_cast<std::size_t>(end), color, style});
    }
    if (scoped) {
      ScopedToken tok{offset + static_cast<std::size_t>(start), offset + static_cast<std::size_t>(end), {}, color, style};
      // s is moved up to the root here, which is why the colour and style were read before.
      for (; s; s = s->parent.get()) tok.scopes.push_back(s->scope);
      std::reverse(tok.scopes.begin(), tok.scopes.end());
      scoped->push_back(std::move(tok));
    }
  }
}

}  // namespace

// Tokenises one line, given without its line feed, and returns the state for the next. Lines must
// be passed in order, each with the state of the one before; a default state stands for the start
// of the text. Results are appended to runs and scoped, either of which may be null.
LineState tokenize_line(const Grammar& grammar, const Theme& theme, std::string_view line, const LineState& state,
                        std::vector<TokenRun>* runs, std::vector<ScopedToken>* scoped, std::size_t offset) {
  Grammar::Impl& g = grammar.impl();
  const std::uint64_t serial = g_line_serial++;
  Tokenizer tz(g, theme, serial);
  NodePtr stack = state.node();
  // Only the start of the text has no node, so \A can match there and on no later line.
  const bool first_line = stack == nullptr;
  if (!stack) {
    ScopePtr root = push_scope(theme, nullptr, g.raw->scope_name);
    stack = tz.push(nullptr, g.root_id, -1, -1, false, std::nullopt, root, root);
  }
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  // Patterns may consume or look for the line feed; emit takes it out of the results again.
  text += '\n';
  Tokens out{runs, scoped, offset, {}, 0};
  NodePtr end = tz.tokenize_string(text, first_line, 0, stack, out, true);
  if (out.produced.empty() || (out.produced.size() == 1 && out.produced[0].first == static_cast<int>(line.size()))) {
    out.produced.clear();
    out.produced.emplace_back(0, end->content_scopes);
  }
  emit(out, line, runs, scoped, offset);
  return LineState(end);
}

// Highlights a whole text with runs that cover it without gaps, line feeds included. "a\n" is one
// line with a run 0-2; a final line feed does not start another, empty line.
Highlighted highlight_text(const Grammar& grammar, const Theme& theme, std::string_view text, const LineState& start) {
  Highlighted h;
  h.end_state = start;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    const std::size_t line_end = nl == std::string_view::npos ? text.size() : nl;
    h.end_state = tokenize_line(grammar, theme, text.substr(pos, line_end - pos), h.end_state, &h.runs, nullptr, pos);
    if (nl == std::string_view::npos) break;
    // The line feed takes the colour of the run before it.
    if (!h.runs.empty() && h.runs.back().end == nl) h.runs.back().end = nl + 1;
    else h.runs.push_back({nl, nl + 1, theme.foreground(), 0});
    pos = nl + 1;
  }
  return h;
}

namespace {

// Compares names up to the first shared node, beyond which the lists are identical. Lists of
// different length end with one null and are unequal.
bool same_scopes(const ScopeNode* a, const ScopeNode* b) {
  while (a && b && a != b) {
    if (a->scope != b->scope) return false;
    a = a->parent.get();
    b = b->parent.get();
  }
  return a == b;
}

// Two states from which every later line tokenises alike: all that the tokeniser reads of a
// state on a later line is equal, node by node (scopes compared by name, as threads build their
// own scope nodes).
bool same_future(const LineState& x, const LineState& y) {
  const LineState::Node* a = x.node().get();
  const LineState::Node* b = y.node().get();
  while (a && b && a != b) {
    // Positions are left out because on another line they read as -1 anyway.
    if (a->rule_id != b->rule_id || a->begin_captured_eol != b->begin_captured_eol || a->end_rule != b->end_rule ||
        !same_scopes(a->name_scopes.get(), b->name_scopes.get()) ||
        !same_scopes(a->content_scopes.get(), b->content_scopes.get()))
      return false;
    a = a->parent.get();
    b = b->parent.get();
  }
  return a == b;
}

// The state at the top of the grammar on a line that is not the first (\A does not match).
LineState top_state(const Grammar& grammar, const Theme& theme) {
  Grammar::Impl& g = grammar.impl();
  Tokenizer tz(g, theme, g_line_serial++);
  ScopePtr root = push_scope(theme, nullptr, g.raw->scope_name);
  // Having a node at all is what makes tokenize_line treat the line as a later one.
  return LineState(tz.push(nullptr, g.root_id, -1, -1, false, std::nullopt, root, root));
}

}  // namespace

// Gives the runs that tokenising line by line would give, but works on stretches in parallel. Each
// stretch after the first starts from a guessed state and is put right afterwards where the guess
// was wrong. Offsets count from the start of each line. Returns nullopt as soon as a stop is
// noticed, never partial results.
std::optional<std::vector<std::vector<TokenRun>>> tokenize_lines(const Grammar& grammar, const Theme& theme,
                                                                 const std::vector<std::string_view>& lines,
                                                                 unsigned threads,
                                                                 const std::function<bool()>& stopped) {
  const std::size_t n = lines.size();
  std::vector<std::vector<TokenRun>> runs(n);
  // Each stretch writes only its own entries here and in runs, so the threads need no lock.
  std::vector<LineState> after(n);  // the state after each line, as its stretch found it
  // Shorter stretches cost more in starting threads and mending than they save.
  constexpr std::size_t kMinStretch = 64;
  // 1000 lines with 8 threads give 8 stretches, 200 lines give 3 and 100 lines just 1. A thread
  // count of 0 is taken as 1.
  const std::size_t stretches = std::clamp<std::size_t>(n / kMinStretch, 1, std::max(1u, threads));
  std::vector<std::size_t> bounds(stretches + 1);
  // Spreads the remainder evenly: 200 lines in 3 stretches give the bounds 0, 66, 133 and 200.
  for (std::size_t s = 0; s <= stretches; ++s) bounds[s] = n * s / stretches;
  // Most lines of most files end at the grammar's top, so that is the guess.
  const LineState guess = stretches > 1 ? top_state(grammar, theme) : LineState{};
  std::atomic<bool> abort{false};
  // Runs `work(s)` for every stretch s from `first` on: the first on this thread, the others on
  // threads of their own, or here too when none can be started.
  // The stretches named, each on a thread of its own but the first, which this thread takes.
  auto each_stretch = [&](const std::vector<std::size_t>& which, const auto& work) {
    std::vector<JoinedThread> workers;
    std::size_t inline_from = which.size();  // stretches no thread could be started for
    for (std::size_t k = 1; k < which.size(); ++k) {
      // The index is copied because k moves on while the thread runs.
      auto t = spawn_joined("tm-stretch", [&work, s = which[k]] { work(s); });
      if (!t) {
        inline_from = k;
        break;
      }
      workers.push_back(std::move(*t));
    }
    if (!which.empty()) work(which[0]);
    for (std::size_t k = inline_from; k < which.size(); ++k) work(which[k]);
  };
  // Called before each line. The first thread to see the stop sets abort, and the others then stop
  // without asking. stopped may be empty; otherwise it must bear calls from several threads at
  // once.
  auto keep_going = [&] {
    if (abort.load(std::memory_order_relaxed)) return false;
    if (stopped && stopped()) {
      abort.store(true, std::memory_order_relaxed);
      return false;
    }
    return true;
  };
  std::vector<std::size_t> all(stretches);
  std::iota(all.begin(), all.end(), std::size_t{0});
  each_stretch(all, [&](std::size_t s) {
    // The first stretch starts at the true beginning of the text, so its states are right from the
    // outset.
    LineState state = s == 0 ? LineState{} : guess;
    for (std::size_t i = bounds[s]; i < bounds[s + 1]; ++i) {
      if (!keep_going()) return;
      state = tokenize_line(grammar, theme, lines[i], state, &runs[i]);
      after[i] = state;
    }
  });
  if (abort.load()) return std::nullopt;
  // A stretch against the state `truth` before it, where `guessed` is the state its first line
  // was tokenised from: lines are done again from the truth until the truth is a state that
  // line was also tokenised from.
  auto mend = [&](std::size_t s, LineState truth, LineState guessed) {
    for (std::size_t i = bounds[s]; i < bounds[s + 1]; ++i) {
      // From here on the line was already tokenised from an equivalent state, so its runs and all
      // those after it in the stretch are right.
      if (same_future(truth, guessed)) break;
      if (!keep_going()) return;
      // tokenize_line appends, so the runs of the wrong guess must go first.
      runs[i].clear();
      truth = tokenize_line(grammar, theme, lines[i], truth, &runs[i]);
      // The next line was tokenised from the old after[i], which therefore becomes the state to
      // compare with, while the true one takes its place.
      guessed = std::exchange(after[i], truth);
    }
  };
  // Mended all at once, each stretch from the state its neighbour's first tokenising ended in:
  // the true state, unless mending the neighbour changes how it ends.
  // Only a stretch whose guess was wrong has anything to mend, and usually none has.
  std::vector<LineState> ended(stretches);
  std::vector<std::size_t> wrong;
  for (std::size_t s = 1; s < stretches; ++s) {
    // Copied before any mending starts, because another thread may by then be rewriting the
    // neighbour's entries. The copy is also needed later, as the state this stretch was mended
    // from.
    ended[s] = after[bounds[s] - 1];
    if (!same_future(ended[s], guess)) wrong.push_back(s);
  }
  each_stretch(wrong, [&](std::size_t s) { mend(s, ended[s], guess); });
  if (abort.load()) return std::nullopt;
  // Then in order, each from its neighbour's final state; one that its neighbour left as it was
  // stops at once.
  for (std::size_t s = 2; s < stretches; ++s) {
    // Starts at 2, since stretch 1 follows stretch 0, which was never guessed, and so was already
    // mended from a final state. Going in order makes each neighbour final before it is used.
    mend(s, after[bounds[s] - 1], ended[s]);
    if (abort.load()) return std::nullopt;
  }
  return runs;
}

// Compares rule ids, filled-in end patterns and content scope names down the stacks, and stops
// with true at a shared node. Line positions play no part, so equal states can come from different
// lines.
bool LineState::operator==(const LineState& other) const {
  const Node* a = node_.get();
  const Node* b = other.node_.get();
  while (a && b) {
    if (a == b) return true;
    if (a->rule_id != b->rule_id || a->end_rule != b->end_rule) return false;
    const ScopeNode* sa = a->content_scopes.get();
    const ScopeNode* sb = b->content_scopes.get();
    while (sa && sb && sa != sb) {
      if (sa->scope != sb->scope) return false;
      sa = sa->parent.get();
      sb = sb->parent.get();
    }
    if ((sa == nullptr) != (sb == nullptr)) return false;
    a = a->parent.get();
    b = b->parent.get();
  }
  return a == b;
}

// Uses only rule ids and end patterns, both of which the comparison checks too, so equal states
// always have equal hashes; states that differ in scopes alone collide.
std::size_t LineState::hash() const {
  std::size_t h = 1469598103934665603ull;
  for (const Node* n = node_.get(); n; n = n->parent.get()) {
    h = (h ^ static_cast<std::size_t>(n->rule_id)) * 1099511628211ull;
    if (n->end_rule) h = (h ^ std::hash<std::string>{}(*n->end_rule)) * 1099511628211ull;
  }
  return h;
}

}  // namespace drav::core::textmate
