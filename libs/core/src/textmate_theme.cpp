// Theme rules in a trie keyed by scope segments, ranked as the TextMate editors rank them:
// the deeper scope match first, then the more specific parent-scope selector.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "drav/core/textmate.h"
#include "textmate_internal.h"

namespace drav::core::textmate {
namespace {

// Empty pieces are kept, so the result has at least one element: "" gives {""} and "a,,b" gives
// three. parse() relies on this when it takes segments.back().
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto p = s.find(sep, start);
    out.emplace_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// Guards parse_hex, which checks nothing itself. A colour that fails here, such as "#12345", is
// treated as if the entry had not set it.
bool valid_hex_color(std::string_view s) {
  if (s.empty() || s[0] != '#') return false;
  const std::size_t n = s.size() - 1;
  if (n != 3 && n != 4 && n != 6 && n != 8) return false;
  for (char c : s.substr(1))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Expects a string that passed valid_hex_color. Multiplying by 17 doubles a short digit, so "#f80"
// gives 255, 136, 0, the same as "#ff8800". Alpha digits in the 4 and 8 digit forms are ignored.
Rgb parse_hex(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
  };
  std::string_view h = s.substr(1);
  if (h.size() == 3 || h.size() == 4)
    return {static_cast<std::uint8_t>(hex(h[0]) * 17), static_cast<std::uint8_t>(hex(h[1]) * 17),
            static_cast<std::uint8_t>(hex(h[2]) * 17)};
  return {static_cast<std::uint8_t>(hex(h[0]) * 16 + hex(h[1])), static_cast<std::uint8_t>(hex(h[2]) * 16 + hex(h[3])),
          static_cast<std::uint8_t>(hex(h[4]) * 16 + hex(h[5]))};
}

// One selector of one theme entry. An entry with several scopes yields several of these with the
// same index.
struct ParsedRule {
  std::string scope;
  std::optional<std::vector<std::string>> parents;
  std::size_t index;
  // -1 when the entry has no fontStyle, 0 when it has one without a known word in it. The two
  // differ because 0 clears an inherited style.
  int font_style;
  std::optional<std::string> fg, bg;
};

// A sort order, not the ranking: no parents first, then fewer parents, then element by element.
// insert() needs the parentless rule of a scope before those with parents, because it fills their
// gaps from it.
int str_arr_cmp(const std::optional<std::vector<std::string>>& a, const std::optional<std::vector<std::string>>& b) {
  if (!a && !b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  if (a->size() == b->size()) {
    for (std::size_t i = 0; i < a->size(); ++i) {
      int r = (*a)[i].compare((*b)[i]);
      if (r != 0) return r < 0 ? -1 : 1;
    }
    return 0;
  }
  return static_cast<int>(a->size()) - static_cast<int>(b->size());
}

}  // namespace

struct Theme::Impl {
  std::uint64_t serial = 0;
  std::string name;
  ThemeStyle defaults;
  Rgb background{};
  bool has_background = false;
  std::vector<Rgb> colors;  // index 0 unused: "no colour"
  std::unordered_map<std::string, int> color_ids;
  TrieNode root;
  // Guards match_cache alone. The other fields are filled by parse() before the theme is handed
  // out and are only read afterwards.
  mutable std::mutex mu;
  // Keyed by the scope string and filled before parent selectors are tested, so one entry serves
  // every path that ends in this scope.
  mutable std::unordered_map<std::string, std::vector<ThemeRule>> match_cache;

  // Upper-casing makes "#ff0000" and "#FF0000" share an id. A missing colour gives 0.
  int color_id(const std::optional<std::string>& hex) {
    if (!hex) return 0;
    std::string key = *hex;
    for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = color_ids.find(key);
    if (it != color_ids.end()) return it->second;
    colors.push_back(parse_hex(key));
    const int id = static_cast<int>(colors.size()) - 1;
    color_ids.emplace(key, id);
    return id;
  }
};

namespace {

// True when a ranks before b. Greater depth wins; on a tie the parent names are compared in pairs
// from the nearest, skipping ">", and the first longer name wins. If the pairs tie too, the longer
// parent list wins. At equal depth, parents {"source.js"} beat {"source"}, 9 characters against 6.
bool cmp_by_specificity(const ThemeRule& a, const ThemeRule& b) {
  if (a.scope_depth != b.scope_depth) return b.scope_depth < a.scope_depth;
  std::size_t ai = 0, bi = 0;
  for (;;) {
    if (ai < a.parents.size() && a.parents[ai] == ">") ++ai;
    if (bi < b.parents.size() && b.parents[bi] == ">") ++bi;
    if (ai >= a.parents.size() || bi >= b.parents.size()) break;
    const long diff = static_cast<long>(b.parents[bi].size()) - static_cast<long>(a.parents[ai].size());
    if (diff != 0) return diff < 0;
    ++ai;
    ++bi;
  }
  return b.parents.size() < a.parents.size();
}

// Unset values (-1 and 0) leave the earlier ones alone, so one entry can give a selector its
// colour and a later one its style.
void accept_overwrite(ThemeRule& r, int depth, int font_style, int fg) {
  r.scope_depth = std::max(r.scope_depth, depth);
  if (font_style != -1) r.font_style = font_style;
  if (fg != 0) r.fg = fg;
}

// Consumes one segment per call and creates nodes on the way; depth counts the segments, so
// "string.quoted" lands at depth 2. Rules have to arrive in parse()'s sorted order, since a new
// child copies its parent's rules once and does not see later changes to them.
void insert(TrieNode& node, int depth, std::string_view scope, const std::optional<std::vector<std::string>>& parents,
            int font_style, int fg) {
  if (scope.empty()) {
    if (!parents) {
      accept_overwrite(node.main, depth, font_style, fg);
      return;
    }
    // The match may be a rule copied down from a shorter scope; raising its depth then ranks it as
    // a rule for this scope.
    for (auto& r : node.with_parents)
      if (r.parents == *parents) {
        accept_overwrite(r, depth, font_style, fg);
        return;
      }
    // Gaps are filled now because theme_match stops at the first rule that fits and does not
    // combine rules.
    if (font_style == -1) font_style = node.main.font_style;
    if (fg == 0) fg = node.main.fg;
    node.with_parents.push_back({depth, *parents, font_style, fg});
    return;
  }
  auto dot = scope.find('.');
  std::string head(scope.substr(0, dot));
  std::string_view tail = dot == std::string_view::npos ? std::string_view{} : scope.substr(dot + 1);
  auto it = node.children.find(head);
  if (it == node.children.end()) {
    auto child = std::make_unique<TrieNode>();
    // With "string" green and "string.quoted" italic, the "quoted" node starts out green at depth
    // 1 and ends up green italic at depth 2.
    child->main = node.main;
    child->with_parents = node.with_parents;
    it = node.children.emplace(head, std::move(child)).first;
  }
  insert(*it->second, depth + 1, tail, parents, font_style, fg);
}

// The dot check keeps to whole segments: pattern "source" matches "source.js" but not "sourcemap".
bool matches_scope(std::string_view name, std::string_view pattern) {
  return name == pattern || (name.size() > pattern.size() && name.starts_with(pattern) && name[pattern.size()] == '.');
}

}  // namespace

Theme::Theme(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
const std::string& Theme::name() const { return impl_->name; }
Rgb Theme::foreground() const { return impl_->defaults.fg; }
Rgb Theme::background() const { return impl_->background; }
bool Theme::has_background() const { return impl_->has_background; }

// Flattens the entries into ParsedRules, sorts them, folds the leading scopeless ones into the
// defaults and inserts the rest into the trie. Malformed entries and colours are skipped without
// an error.
Result<std::shared_ptr<const Theme>> Theme::parse(std::string_view name, std::string_view json) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(json);
  } catch (const std::exception& e) {
    return fail(std::string("theme is not JSON: ") + e.what(), IoKind::InvalidData);
  }
  if (!doc.is_object()) return fail("theme is not an object", IoKind::InvalidData);
  static std::atomic<std::uint64_t> serials{1};
  auto impl = std::make_shared<Impl>();
  impl->serial = serials++;
  impl->name = std::string(name);
  impl->colors.push_back({});
  nlohmann::json settings = nlohmann::json::array();
  // The editor colours come first, as the global rule the token rules refine.
  if (doc.contains("colors") && doc["colors"].is_object()) {
    nlohmann::json global = {{"settings", nlohmann::json::object()}};
    const auto& colors = doc["colors"];
    if (colors.contains("editor.foreground") && colors["editor.foreground"].is_string())
      global["settings"]["foreground"] = colors["editor.foreground"];
    if (colors.contains("editor.background") && colors["editor.background"].is_string())
      global["settings"]["background"] = colors["editor.background"];
    settings.push_back(global);
  }
  for (const char* key : {"tokenColors", "settings"})
    if (doc.contains(key) && doc[key].is_array())
      for (const auto& e : doc[key]) settings.push_back(e);

  std::vector<ParsedRule> rules;
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const auto& entry = settings[i];
    if (!entry.is_object() || !entry.contains("settings") || !entry["settings"].is_object()) continue;
    std::vector<std::string> scopes;
    if (entry.contains("scope") && entry["scope"].is_string()) {
      std::string s = entry["scope"].get<std::string>();
      while (!s.empty() && s.front() == ',') s.erase(s.begin());
      while (!s.empty() && s.back() == ',') s.pop_back();
      scopes = split(s, ',');
    } else if (entry.contains("scope") && entry["scope"].is_array()) {
      for (const auto& s : entry["scope"])
        if (s.is_string()) scopes.push_back(s.get<std::string>());
    } else {
      scopes = {""};
    }
    const auto& st = entry["settings"];
    int font_style = -1;
    if (st.contains("fontStyle") && st["fontStyle"].is_string()) {
      font_style = 0;
      for (const auto& seg : split(st["fontStyle"].get<std::string>(), ' ')) {
        if (seg == "italic") font_style |= kItalic;
        else if (seg == "bold") font_style |= kBold;
        else if (seg == "underline") font_style |= kUnderline;
        else if (seg == "strikethrough") font_style |= kStrikethrough;
      }
    }
    std::optional<std::string> fg, bg;
    if (st.contains("foreground") && st["foreground"].is_string() && valid_hex_color(st["foreground"].get<std::string>()))
      fg = st["foreground"].get<std::string>();
    if (st.contains("background") && st["background"].is_string() && valid_hex_color(st["background"].get<std::string>()))
      bg = st["background"].get<std::string>();
    for (const auto& raw : scopes) {
      auto segments = split(trim(raw), ' ');
      ParsedRule r{segments.back(), std::nullopt, i, font_style, fg, bg};
      if (segments.size() > 1) {
        // "source.js > string" has the scope "string" and the parents {">", "source.js"}.
        std::vector<std::string> parents(segments.begin(), segments.end() - 1);
        std::reverse(parents.begin(), parents.end());
        r.parents = std::move(parents);
      }
      rules.push_back(std::move(r));
    }
  }
  // The first key puts the empty scope ahead of the rest, for the defaults loop, and "string"
  // ahead of "string.quoted", for insert(). The index comes last so that later entries override
  // earlier ones.
  std::stable_sort(rules.begin(), rules.end(), [](const ParsedRule& a, const ParsedRule& b) {
    if (int r = a.scope.compare(b.scope); r != 0) return r < 0;
    if (int r = str_arr_cmp(a.parents, b.parents); r != 0) return r < 0;
    return a.index < b.index;
  });
  int default_style = 0;
  std::string default_fg = "#000000", default_bg = "#ffffff";
  std::size_t first = 0;
  // Each default is overridden on its own: a scopeless token rule with just a foreground replaces
  // editor.foreground and keeps editor.background. The white fallback does not count as having a
  // background.
  while (first < rules.size() && rules[first].scope.empty()) {
    const auto& d = rules[first++];
    if (d.font_style != -1) default_style = d.font_style;
    if (d.fg) default_fg = *d.fg;
    if (d.bg) {
      default_bg = *d.bg;
      impl->has_background = true;
    }
  }
  impl->defaults.fg = parse_hex(default_fg);
  impl->defaults.font_style = static_cast<std::uint8_t>(default_style);
  impl->background = parse_hex(default_bg);
  impl->root.main = {0, {}, -1, 0};
  for (std::size_t i = first; i < rules.size(); ++i) {
    const auto& r = rules[i];
    const int fg = impl->color_id(r.fg);
    insert(impl->root, 0, r.scope, r.parents, r.font_style, fg);
  }
  return std::shared_ptr<const Theme>(std::make_shared<Theme>(std::move(impl)));
}

std::optional<ThemeMatch> theme_match(const Theme& theme, const ScopeNode& path) {
  auto& t = theme.impl();
  const std::vector<ThemeRule>* rules = nullptr;
  {
    // The lock covers lookup and fill only. The pointer stays valid after it, because an
    // unordered_map does not move its elements on rehash and nothing erases them.
    std::lock_guard lock(t.mu);
    auto it = t.match_cache.find(path.scope);
    if (it == t.match_cache.end()) {
      const TrieNode* node = &t.root;
      std::string_view scope = path.scope;
      while (!scope.empty()) {
        auto dot = scope.find('.');
        std::string head(scope.substr(0, dot));
        auto c = node->children.find(head);
        // An unknown segment ends the walk at the deepest known node, which already holds what it
        // inherited.
        if (c == node->children.end()) break;
        node = c->second.get();
        scope = dot == std::string_view::npos ? std::string_view{} : scope.substr(dot + 1);
      }
      std::vector<ThemeRule> list = node->with_parents;
      // The main rule has no parents and so fits any path; the loop below ends there at the
      // latest.
      list.push_back(node->main);
      std::stable_sort(list.begin(), list.end(), cmp_by_specificity);
      it = t.match_cache.emplace(path.scope, std::move(list)).first;
    }
    rules = &it->second;
  }
  for (const auto& rule : *rules) {
    const ScopeNode* e = path.parent.get();
    bool ok = true;
    for (std::size_t n = 0; n < rule.parents.size(); ++n) {
      std::string_view s = rule.parents[n];
      bool child_only = false;
      if (s == ">") {
        // A ">" with no name after it can't be satisfied, so the rule is passed over.
        if (n == rule.parents.size() - 1) {
          ok = false;
          break;
        }
        s = rule.parents[++n];
        child_only = true;
      }
      // A plain parent may skip ancestors, but after ">" the very next one has to match. For the
      // path source.js, meta.block, string, the selector "source string" fits and "source >
      // string" does not.
      while (e && !matches_scope(e->scope, s)) {
        if (child_only) {
          e = nullptr;
          break;
        }
        e = e->parent.get();
      }
      if (!e) {
        ok = false;
        break;
      }
      // Moving above the matched ancestor keeps one scope from satisfying two parents.
      e = e->parent.get();
    }
    if (!ok) continue;
    ThemeMatch m;
    m.font_style = rule.font_style;
    if (rule.fg != 0) m.fg = t.colors[static_cast<std::size_t>(rule.fg)];
    return m;
  }
  return std::nullopt;
}

ThemeStyle theme_defaults(const Theme& theme) { return theme.impl().defaults; }
std::uint64_t theme_serial(const Theme& theme) { return theme.impl().serial; }

}  // namespace drav::core::textmate
