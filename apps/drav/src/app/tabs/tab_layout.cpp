#include "app/tabs/tab_layout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "app/chrome/window_openers.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"

namespace drav::app {

namespace fs = std::filesystem;

std::string layout_error_text(LayoutError e) {
  switch (e) {
    case LayoutError::NoPanes: return "it declares no panes";
    case LayoutError::TooFewPanes: return "a split needs at least two panes that exist";
    case LayoutError::SelfReference: return "a split lists itself among its own panes";
    case LayoutError::TooDeep: return "its splits nest more than " + std::to_string(kMaxSplitDepth) + " deep";
    case LayoutError::TooMany:
      return "it expands to more than " + std::to_string(kMaxLayoutNodes) + " panes and splits";
  }
  return {};
}

namespace {

template <class Put>
std::string fill_with(const std::string& text, const ParamValues& values, Put put) {
  std::string cur = text;
  if (cur.find("{{") == std::string::npos) return cur;
  std::string needle;
  for (const auto& [name, value] : values) {
    needle.assign("{{").append(name).append("}}");
    auto first = cur.find(needle);
    if (first == std::string::npos) continue;
    std::string out;
    std::size_t pos = 0;
    while (true) {
      auto hit = pos == 0 ? first : cur.find(needle, pos);
      if (hit == std::string::npos) break;
      out.append(cur, pos, hit - pos);
      put(out, cur, hit, hit + needle.size(), value);
      pos = hit + needle.size();
    }
    out.append(cur, pos, std::string::npos);
    cur = std::move(out);
  }
  return cur;
}

// The quoting context at `pos` of a shell line: none, inside '…' or inside "…".
char quote_context(const std::string& line, std::size_t pos) {
  char q = 0;
  for (std::size_t i = 0; i < pos; ++i) {
    char c = line[i];
    if (q == 0) {
      if (c == '\\') {
        ++i;
      } else if (c == '\'' || c == '"') {
        q = c;
      }
    } else if (q == '\'') {
      if (c == '\'') q = 0;
    } else {
      if (c == '\\') ++i;
      else if (c == '"') q = 0;
    }
  }
  return q;
}

// The config's panes by id (a later pane of the same id wins): open addressing over a table
// of at least twice the panes, which the call's arena holds for configs of usual size.
class NodeIndex {
 public:
  NodeIndex(const std::vector<PaneNode>& panes, std::pmr::memory_resource* arena) : slots_(arena) {
    std::size_t size = 16;
    while (size < panes.size() * 2) size *= 2;
    slots_.resize(size);
    mask_ = size - 1;
    for (const auto& n : panes) slots_[at(n.id)] = Slot{n.id, &n};
  }
  const PaneNode* find(std::string_view id) const { return slots_[at(id)].node; }

 private:
  struct Slot {
    std::string_view id;
    const PaneNode* node = nullptr;
  };
  // FNV-1a: ids are short, and the table is private to one call.
  static std::size_t hash(std::string_view id) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : id) h = (h ^ c) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  // The slot that holds `id`, or the empty one where it would go.
  std::size_t at(std::string_view id) const {
    for (std::size_t i = hash(id) & mask_;; i = (i + 1) & mask_)
      if (!slots_[i].node || slots_[i].id == id) return i;
  }
  std::pmr::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

struct Build {
  Build(const NodeIndex& nodes, const fs::path& base, const ParamValues& values, std::pmr::memory_resource* arena)
      : nodes(nodes), base(base), values(values), folders(arena), shell_lines(arena), prompt_lines(arena) {}

  const NodeIndex& nodes;
  const fs::path& base;
  const ParamValues& values;
  std::size_t built = 0;
  std::vector<const PaneNode*> stack{};
  bool focus_taken = false;
  // Many panes of a config share their folder and commands; each distinct text is filled
  // and resolved once per layout.
  std::pmr::unordered_map<std::string_view, std::string> folders;
  std::pmr::unordered_map<std::string_view, std::string> shell_lines, prompt_lines;

  const std::string& folder(const std::string& directory) {
    auto it = folders.find(directory);
    if (it == folders.end())
      it = folders.emplace(directory, expand_home_path(fill_placeholders(directory, values), base).native()).first;
    return it->second;
  }
  const std::string& filled(const std::string& command, bool for_shell) {
    auto& memo = for_shell ? shell_lines : prompt_lines;
    auto it = memo.find(command);
    if (it == memo.end())
      it = memo.emplace(command, for_shell ? fill_placeholders_for_shell(command, values) : fill_placeholders(command, values))
               .first;
    return it->second;
  }

  // Builds `n` into the new node `out`, so that no pane is moved on its way up the tree; on an
  // error `out` holds whatever was built so far.
  std::optional<LayoutError> node(const PaneNode& n, LayoutNode& out) {
    if (++built > kMaxLayoutNodes) return LayoutError::TooMany;
    if (n.split && n.children) {
      if (n.children->size() < 2) return LayoutError::TooFewPanes;
      if (stack.size() >= kMaxSplitDepth) return LayoutError::TooDeep;
      stack.push_back(&n);
      LayoutSplit& split = out.node.emplace<LayoutSplit>();
      split.horizontal = *n.split == SplitDirection::Horizontal;
      split.children.reserve(n.children->size());
      for (const auto& child_id : *n.children) {
        const PaneNode* found = nodes.find(child_id);
        if (!found) continue;
        if (std::find(stack.begin(), stack.end(), found) != stack.end()) return LayoutError::SelfReference;
        if (auto failed = node(*found, split.children.emplace_back())) {
          split.children.pop_back();
          if (*failed == LayoutError::TooFewPanes) continue;
          return failed;
        }
      }
      stack.pop_back();
      if (split.children.size() < 2) return LayoutError::TooFewPanes;
      return std::nullopt;
    }
    LayoutPane& pane = std::get<LayoutPane>(out.node);
    const auto kind = n.type.value_or(PaneType::Terminal);
    pane.folder = n.directory ? folder(*n.directory) : base.native();
    if (n.commands) {
      // The filled texts first, so the joined line is allocated once at its length.
      std::array<const std::string*, 8> inline_parts;
      std::vector<const std::string*> more_parts;
      std::size_t count = 0, length = 0;
      for (const auto& c : *n.commands) {
        // Agent and cloud panes take the text as a prompt, so only terminal commands are quoted.
        const std::string& text = filled(c, kind == PaneType::Terminal);
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        if (count < inline_parts.size()) {
          inline_parts[count] = &text;
        } else {
          if (more_parts.empty()) more_parts.assign(inline_parts.begin(), inline_parts.end());
          more_parts.push_back(&text);
        }
        length += text.size() + (count > 0 ? 4 : 0);
        ++count;
      }
      if (count > 0) {
        const std::string* const* parts = more_parts.empty() ? inline_parts.data() : more_parts.data();
        std::string line;
        line.reserve(length);
        for (std::size_t k = 0; k < count; ++k) {
          if (k > 0) line += " && ";
          line += *parts[k];
        }
        pane.command = std::move(line);
      }
    }
    if (n.is_focused.value_or(false) && !focus_taken) {
      pane.focused = true;
      focus_taken = true;
    }
    pane.kind = kind;
    return std::nullopt;
  }
};

}  // namespace

std::string fill_placeholders(const std::string& text, const ParamValues& values) {
  return fill_with(text, values, [](std::string& out, const std::string&, std::size_t, std::size_t,
                                    const std::string& value) { out += value; });
}

std::string fill_placeholders_for_shell(const std::string& text, const ParamValues& values) {
  return fill_with(text, values, [](std::string& out, const std::string& line, std::size_t at, std::size_t,
                                    const std::string& value) {
    switch (quote_context(line, at)) {
      case '\'': {
        // Inside '…' already: the quoted word without its own outer quotes.
        const std::string quoted = platform::shell_single_quote(value);
        out.append(quoted, 1, quoted.size() - 2);
        break;
      }
      case '"':
        for (char c : value) {
          if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
          out += c;
        }
        break;
      default: out += platform::shell_word(value);
    }
  });
}

std::expected<TabLayout, LayoutError> layout_from_tab_config(const TabConfig& config, const fs::path& base,
                                                             const ParamValues& values) {
  if (config.panes.empty()) return std::unexpected(LayoutError::NoPanes);
  // The look-up tables live only for this call: one arena, no allocation per entry.
  std::array<std::byte, 24 * 1024> arena_bytes;
  std::pmr::monotonic_buffer_resource arena(arena_bytes.data(), arena_bytes.size());
  const NodeIndex nodes(config.panes, &arena);
  Build b(nodes, base, values, &arena);
  TabLayout layout;
  if (auto failed = b.node(config.panes.front(), layout.root)) return std::unexpected(*failed);
  layout.color = config.color;
  if (config.title) layout.title = fill_placeholders(*config.title, values);
  return layout;
}

fs::path home_dir_from_env() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const char* v = std::getenv(name);
    if (v && core::is_valid_utf8(v)) return fs::path(v);
  }
  return fs::path(".");
}

std::vector<std::pair<std::string, std::string>> param_defaults(const TabConfig& config) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, p] : config.params)
    if (p.default_value && *p.default_value != "~") out.emplace_back(name, *p.default_value);
  return out;
}

}  // namespace drav::app
