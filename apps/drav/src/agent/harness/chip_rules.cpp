#include "agent/harness/chip_rules.h"

#include <map>
#include <optional>
#include <string_view>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::relay {

namespace {
using core::ascii_lower;

constexpr std::string_view kPhrases[] = {"never modify", "never touch",  "never change", "never write to",
                                         "never edit",   "do not modify", "do not touch", "do not edit",
                                         "don't modify", "don't touch",  "don't edit"};
constexpr std::size_t kMaxDisplayChars = 240;


bool holds_white_space(std::string_view s) {
  for (auto c : core::code_points(s))
    if (core::is_white_space(c.value)) return true;
  return false;
}

std::string_view strip_marks(std::string_view s) {
  auto mark = [](char c) { return c == '"' || c == '\'' || c == ',' || c == '.' || c == ';'; };
  while (!s.empty() && mark(s.front())) s.remove_prefix(1);
  while (!s.empty() && mark(s.back())) s.remove_suffix(1);
  return s;
}

bool names_a_file(std::string_view rest) {
  if (rest.empty() || holds_white_space(rest)) return false;
  if (rest.find_first_of("/\\*?") != std::string_view::npos) return true;
  for (std::size_t i = 1; i + 1 < rest.size(); ++i)
    if (rest[i] == '.') return true;
  return false;
}

// The target as the user wrote it, when a protection phrase applies.
std::optional<std::string_view> never_edit_target(std::string_view trimmed) {
  // ASCII lower-casing keeps byte offsets, so the phrase's length cuts the original text.
  const std::string lower = ascii_lower(trimmed);
  for (auto phrase : kPhrases) {
    if (!std::string_view(lower).starts_with(phrase)) continue;
    auto rest = strip_marks(core::trim(std::string_view(lower).substr(phrase.size())));
    if (names_a_file(rest)) return core::trim(trimmed.substr(phrase.size()));
  }
  return std::nullopt;
}

struct Entry {
  std::optional<std::string> line;  // none: the key's rule was cleared
  bool pinned = false;
};

}  // namespace

ChipRules chip_rules_text(const std::vector<SettledRule>& rules) {
  std::map<std::string, Entry> by_key;
  for (const auto& r : rules) {
    if (r.key.empty()) continue;
    auto trimmed = core::trim(r.text);
    if (trimmed.empty()) {
      by_key[r.key] = Entry{std::nullopt, r.pinned};
      continue;
    }
    std::string line, display;
    if (auto target = never_edit_target(trimmed)) {
      line = "never edit " + std::string(*target);
      display = "- " + line + " (pinned)";
    } else {
      line = std::string(trimmed);
      display = "- " + line;
    }
    if (core::char_count(display) > kMaxDisplayChars) continue;
    by_key[r.key] = Entry{std::move(line), r.pinned};
  }
  ChipRules out;
  for (auto& [key, e] : by_key) {
    if (!e.line) continue;
    (e.pinned ? out.pinned : out.other).push_back({std::move(*e.line), key});
  }
  return out;
}

}  // namespace drav::relay
