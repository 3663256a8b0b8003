/*
 * Turns the text of one TOML tab config into a TabConfig, or into an error that quotes the
 * offending source line with carets under it. parse_tab_config lets toml++ build the tree, then
 * Reader walks it in file order and copies the values out. Reader's methods share one failure slot
 * and return false once it is filled, so the walk stops at the first mistake it meets. Syntax
 * errors and wrong values alike go through render, which builds the final message.
 */
#include "app/tabs/tab_config.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <tuple>
#include <charconv>
#include <cmath>

#include <toml++/toml.h>

#include "drav/core/unicode.h"

namespace drav::app {

namespace {

// A span of the source text. Lines and columns start at 1, and end_column is the first column
// after the span, so render gets the caret count by subtraction.
struct Region {
  std::uint32_t line = 0, column = 0, end_line = 0, end_column = 0;
};

std::optional<Region> region_of(const toml::node& n) {
  const auto& s = n.source();
  if (s.begin.line == 0) return std::nullopt;
  return Region{s.begin.line, s.begin.column, s.end.line, s.end.column};
}

struct Failure {
  std::string message;
  std::optional<Region> region;
  std::string path;
};

// to_chars gives the shortest text that reads back as the same double, which for 3.0 is `3`. The
// `.0` is added so that the message doesn't show it like an integer; `1e+20` already has an `e`
// and stays as it is.
std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// How a value is named in a type failure.
std::string unexpected_text(const toml::node& n) {
  if (auto* s = n.as_string()) return "string " + core::debug_quoted(s->get());
  if (auto* i = n.as_integer()) return "integer `" + std::to_string(i->get()) + "`";
  if (auto* f = n.as_floating_point()) return "floating point `" + float_text(f->get()) + "`";
  if (auto* b = n.as_boolean()) return std::string("boolean `") + (b->get() ? "true" : "false") + "`";
  if (n.is_array()) return "sequence";
  return "map";
}

std::string kind_word(const toml::node& n) {
  if (n.is_string()) return "string";
  if (n.is_integer()) return "integer";
  if (n.is_floating_point()) return "float";
  if (n.is_boolean()) return "boolean";
  if (n.is_array()) return "array";
  if (n.is_table()) return "table";
  return "datetime";
}

// Members of a table in file order (toml++ keeps them sorted by key).
std::vector<std::pair<std::string_view, const toml::node*>> in_file_order(const toml::table& t) {
  // The pairs point into `t`, which must outlive them. Sorting by position makes the reported
  // failure the one that comes first in the file, not the one with the smallest key.
  std::vector<std::pair<std::string_view, const toml::node*>> out;
  for (const auto& [k, v] : t) out.emplace_back(k.str(), &v);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    const auto& sa = a.second->source().begin;
    const auto& sb = b.second->source().begin;
    return std::tie(sa.line, sa.column) < std::tie(sb.line, sb.column);
  });
  return out;
}

// The methods return false with `failure` set when a node doesn't fit, and callers pass that false
// straight up. The target may be partly filled by then, so it must be dropped, as parse_tab_config
// does.
struct Reader {
  std::optional<Failure> failure;

  // The first failure wins; a later call can't overwrite it. The result is always false so that
  // callers can write `return fail(...)`. A null `at` leaves the failure without a position.
  bool fail(std::string message, const toml::node* at, const std::string& path) {
    if (!failure) failure = Failure{std::move(message), at ? region_of(*at) : std::nullopt, path};
    return false;
  }

  bool string(const toml::node& n, const std::string& path, std::string& out) {
    if (auto* s = n.as_string()) {
      out = s->get();
      return true;
    }
    return fail("invalid type: " + unexpected_text(n) + ", expected a string", &n, path);
  }
  bool opt_string(const toml::node& n, const std::string& path, std::optional<std::string>& out) {
    std::string s;
    if (!string(n, path, s)) return false;
    out = std::move(s);
    return true;
  }
  bool strings(const toml::node& n, const std::string& path, std::optional<std::vector<std::string>>& out) {
    auto* a = n.as_array();
    if (!a) return fail("invalid type: " + unexpected_text(n) + ", expected a sequence", &n, path);
    std::vector<std::string> v;
    for (std::size_t i = 0; i < a->size(); ++i) {
      std::string s;
      if (!string((*a)[i], path + "." + std::to_string(i), s)) return false;
      v.push_back(std::move(s));
    }
    out = std::move(v);
    return true;
  }
  bool boolean(const toml::node& n, const std::string& path, std::optional<bool>& out) {
    if (auto* b = n.as_boolean()) {
      out = b->get();
      return true;
    }
    return fail("invalid type: " + unexpected_text(n) + ", expected a boolean", &n, path);
  }

  // Accepts a plain string, `type = "agent"`, or a table with that word as its single key and an
  // empty table or array as the value, `type = { agent = {} }`. The position of the word in
  // `names` is cast to E, so the list must follow the order of the enumerators: `agent` is at
  // index 1, which is PaneType::Agent.
  template <class E, std::size_t N>
  bool enumeration(const toml::node& n, const std::string& path, const std::array<const char*, N>& names,
                   const std::string& expected, E& out) {
    auto pick = [&](std::string_view word, const toml::node* at) {
      for (std::size_t i = 0; i < N; ++i)
        if (word == names[i]) {
          out = static_cast<E>(i);
          return true;
        }
      return fail("unknown variant `" + std::string(word) + "`, expected " + expected, at, path);
    };
    if (auto* s = n.as_string()) return pick(s->get(), &n);
    auto* t = n.as_table();
    if (!t) return fail("wanted string or table", &n, path);
    if (t->empty()) return fail("wanted exactly 1 element, found 0 elements", &n, path);
    if (t->size() > 1) return fail("wanted exactly 1 element, more than 1 element", &n, path);
    const toml::node* vp = nullptr;
    std::string_view key_word;
    std::optional<Region> key_region;
    for (const auto& [k, v] : *t) {
      key_word = k.str();
      vp = &v;
      const auto& ks = k.source();
      if (ks.begin.line) key_region = Region{ks.begin.line, ks.begin.column, ks.end.line, ks.end.column};
    }
    const toml::node& value = *vp;
    if (!pick(key_word, &value)) {
      // The unknown name is the key, so point at it.
      if (key_region) failure->region = key_region;
      return false;
    }
    // pick has already set `out` here, so a bad inner value returns false with `out` changed.
    if (auto* inner = value.as_table()) {
      if (!inner->empty()) return fail("expected empty table", &value, path);
    } else if (auto* arr = value.as_array()) {
      if (!arr->empty()) return fail("expected empty array", &value, path);
    } else {
      return fail("expected table, found " + kind_word(value), &value, path);
    }
    return true;
  }

  bool pane_type(const toml::node& n, const std::string& path, std::optional<PaneType>& out) {
    PaneType v{};
    if (!enumeration(n, path, std::array<const char*, 3>{"terminal", "agent", "cloud"}, "one of `terminal`, `agent`, `cloud`", v))
      return false;
    out = v;
    return true;
  }
  bool split_direction(const toml::node& n, const std::string& path, std::optional<SplitDirection>& out) {
    SplitDirection v{};
    if (!enumeration(n, path, std::array<const char*, 2>{"horizontal", "vertical"}, "`horizontal` or `vertical`", v)) return false;
    out = v;
    return true;
  }
  bool param_type(const toml::node& n, const std::string& path, ParamType& out) {
    return enumeration(n, path, std::array<const char*, 3>{"text", "branch", "repo"}, "one of `text`, `branch`, `repo`", out);
  }

  // One member of a pane entry, by position (array form) or key.
  bool pane_member(std::size_t index, const toml::node& v, const std::string& path, PaneNode& p, bool& has_id) {
    // The case numbers are the positions in pane_node's kKeys, so the two must be changed
    // together.
    switch (index) {
      case 0: has_id = true; return string(v, path, p.id);
      case 1: return pane_type(v, path, p.type);
      case 2: return split_direction(v, path, p.split);
      case 3: return strings(v, path, p.children);
      case 4: return boolean(v, path, p.is_focused);
      case 5: return opt_string(v, path, p.directory);
      case 6: return strings(v, path, p.commands);
      case 7: return opt_string(v, path, p.shell);
    }
    return true;
  }

  // A pane is a table, or an array with the values in the order of kKeys: `["main", "agent"]` sets
  // id and type and leaves the rest empty.
  bool pane_node(const toml::node& n, const std::string& path, PaneNode& p) {
    static constexpr std::array<std::string_view, 8> kKeys = {"id",         "type",      "split",    "children",
                                                              "is_focused", "directory", "commands", "shell"};
    bool has_id = false;
    if (auto* a = n.as_array()) {
      // Position 0 is the required id, so an array with at least one item has it, and just the
      // empty one must be refused.
      if (a->empty()) return fail("invalid length 0, expected struct PaneNode with 8 elements", &n, path);
      if (a->size() > kKeys.size())
        return fail("invalid length " + std::to_string(a->size()) + ", expected struct PaneNode with 8 elements",
                    &n, path);
      for (std::size_t i = 0; i < a->size(); ++i)
        if (!pane_member(i, (*a)[i], path + "." + std::string(kKeys[i]), p, has_id)) return false;
      return true;
    }
    auto* t = n.as_table();
    if (!t) return fail("invalid type: " + unexpected_text(n) + ", expected struct PaneNode", &n, path);
    for (const auto& [key, v] : in_file_order(*t)) {
      auto it = std::find(kKeys.begin(), kKeys.end(), key);
      // Unknown keys are skipped without an error, so a misspelt optional key simply has no
      // effect.
      if (it == kKeys.end()) continue;
      if (!pane_member(std::size_t(it - kKeys.begin()), *v, path + "." + std::string(key), p, has_id)) return false;
    }
    if (!has_id) return fail("missing field `id`", &n, path);
    return true;
  }

  bool param_member(std::size_t index, const toml::node& v, const std::string& path, Param& p) {
    switch (index) {
      case 0: return opt_string(v, path, p.description);
      case 1: return opt_string(v, path, p.default_value);
      case 2: return param_type(v, path, p.type);
    }
    return true;
  }

  // Takes a table or a positional array like pane_node. No member is required, so an empty array
  // or table gives a text parameter without description or default.
  bool param(const toml::node& n, const std::string& path, Param& p) {
    static constexpr std::array<std::string_view, 3> kKeys = {"description", "default", "type"};
    if (auto* a = n.as_array()) {
      if (a->size() > kKeys.size())
        return fail("invalid length " + std::to_string(a->size()) + ", expected struct Param with 3 elements", &n,
                    path);
      for (std::size_t i = 0; i < a->size(); ++i)
        if (!param_member(i, (*a)[i], path + "." + std::string(kKeys[i]), p)) return false;
      return true;
    }
    auto* t = n.as_table();
    if (!t) return fail("invalid type: " + unexpected_text(n) + ", expected struct Param", &n, path);
    for (const auto& [key, v] : in_file_order(*t)) {
      auto it = std::find(kKeys.begin(), kKeys.end(), key);
      if (it == kKeys.end()) continue;
      if (!param_member(std::size_t(it - kKeys.begin()), *v, path + "." + std::string(key), p)) return false;
    }
    return true;
  }

  // `c` must be freshly made, since panes are appended to it. Top-level keys other than those
  // tested here are ignored.
  bool config(const toml::table& root, TabConfig& c) {
    bool has_name = false;
    for (const auto& [key, v] : in_file_order(root)) {
      const std::string path(key);
      if (key == "name") {
        has_name = true;
        if (!string(*v, path, c.name)) return false;
      } else if (key == "title") {
        if (!opt_string(*v, path, c.title)) return false;
      } else if (key == "color") {
        auto* i = v->as_integer();
        if (!i) return fail("invalid type: " + unexpected_text(*v) + ", expected usize", v, path);
        // TOML integers are signed 64-bit, so after this check the value fits the unsigned field.
        if (i->get() < 0)
          return fail("invalid value: integer `" + std::to_string(i->get()) + "`, expected usize", v, path);
        c.color = static_cast<std::uint64_t>(i->get());
      } else if (key == "panes") {
        auto* a = v->as_array();
        if (!a) return fail("invalid type: " + unexpected_text(*v) + ", expected a sequence", v, path);
        for (std::size_t i = 0; i < a->size(); ++i) {
          PaneNode p;
          if (!pane_node((*a)[i], path + "." + std::to_string(i), p)) return false;
          c.panes.push_back(std::move(p));
        }
      } else if (key == "params") {
        auto* t = v->as_table();
        if (!t) return fail("invalid type: " + unexpected_text(*v) + ", expected a map", v, path);
        for (const auto& [name, pv] : in_file_order(*t)) {
          Param p;
          if (!param(*pv, path + "." + std::string(name), p)) return false;
          c.params[std::string(name)] = std::move(p);
        }
      }
    }
    // Checked after the walk, so a wrong value elsewhere is reported first. A missing key has no
    // place in the text, hence neither position nor path.
    if (!has_name) return fail("missing field `name`", nullptr, "");
    return true;
  }
};

// Scans from the start for the 1-based `line` and returns it without its line ending. A line past
// the end of the text gives an empty view; otherwise the result points into `text`.
std::string_view line_of(std::string_view text, std::uint32_t line) {
  std::size_t start = 0;
  for (std::uint32_t l = 1; l < line; ++l) {
    auto nl = text.find('\n', start);
    if (nl == std::string_view::npos) return {};
    start = nl + 1;
  }
  auto end = text.find('\n', start);
  auto s = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

// Columns count characters; carets are placed under the same characters.
std::size_t byte_of_column(std::string_view line, std::uint32_t column) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character and don't count as a column. In `é = 1`
  // column 3 is the `=`, at byte 3 because `é` takes two bytes. A column past the end stops at
  // line.size().
  std::size_t i = 0;
  for (std::uint32_t c = 1; c < column && i < line.size(); ++c) {
    ++i;
    while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

// A region must have a column of at least 1: the caret line is indented by column - 1, and zero
// would wrap around. For `type = 5` with a span from column 8 to 9, the caret line has 7 spaces
// and one `^` after the gutter.
TabConfigError render(std::string_view text, const std::string& message, const std::optional<Region>& region,
                      const std::string& path) {
  TabConfigError e;
  if (!region) {
    e.message = "TOML parse error\n" + message + "\n";
    if (!path.empty()) e.message += "in `" + path + "`\n";
    return e;
  }
  e.line = region->line;
  e.column = region->column;
  auto src = line_of(text, region->line);
  std::uint32_t width = 1;
  if (region->end_line == region->line && region->end_column > region->column)
    width = region->end_column - region->column;
  else if (region->end_line > region->line) {
    // The span runs on to later lines, so the carets go from the start column to the end of this
    // line, counted in characters, with at least one when nothing is left.
    auto chars = 0u;
    for (std::size_t i = byte_of_column(src, region->column); i < src.size(); ++i)
      if ((static_cast<unsigned char>(src[i]) & 0xC0) != 0x80) ++chars;
    width = std::max(1u, chars);
  }
  const std::string num = std::to_string(region->line);
  const std::string gutter(num.size(), ' ');
  e.message = "TOML parse error at line " + num + ", column " + std::to_string(region->column) + "\n";
  e.message += gutter + " |\n";
  e.message += num + " | " + std::string(src) + "\n";
  e.message += gutter + " | " + std::string(region->column - 1, ' ') + std::string(width, '^') + "\n";
  e.message += message + "\n";
  return e;
}

}  // namespace

std::expected<TabConfig, TabConfigError> parse_tab_config(std::string_view text) {
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& err) {
    const auto& b = err.source().begin;
    std::optional<Region> r;
    // One character is marked: column 5 gives the span 5 to 6. A reported column of 0 is raised to
    // 1 for render; the end is then 1 too, which leaves the width at one.
    if (b.line) r = Region{b.line, std::max<std::uint32_t>(b.column, 1), b.line, b.column + 1};
    return std::unexpected(render(text, std::string(err.description()), r, ""));
  } catch (const std::exception& err) {
    return std::unexpected(render(text, err.what(), std::nullopt, ""));
  }
  Reader reader;
  TabConfig config;
  if (!reader.config(root, config)) {
    // config returns false only by way of fail, so `failure` holds a value here.
    const auto& f = *reader.failure;
    return std::unexpected(render(text, f.message, f.region, f.path));
  }
  return config;
}

}  // namespace drav::app
