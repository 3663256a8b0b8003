#pragma once
// Shared between the theme and the tokeniser.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "drav/core/textmate.h"

namespace drav::core::textmate {

struct ThemeStyle {
  Rgb fg;
  std::uint8_t font_style = 0;
};

struct ThemeMatch {
  int font_style = -1;  // -1: inherit
  std::optional<Rgb> fg;
};

struct ThemeRule {
  int scope_depth = 0;
  std::vector<std::string> parents;  // nearest first
  int font_style = -1;
  int fg = 0;  // colour id, 0 none
};

struct TrieNode {
  ThemeRule main;
  std::vector<ThemeRule> with_parents;
  std::unordered_map<std::string, std::unique_ptr<TrieNode>> children;
};

// One scope of a token's scope list, with the style the theme gives the list up to here.
struct ScopeNode {
  std::shared_ptr<const ScopeNode> parent;
  std::string scope;
  ThemeStyle style;
};

std::optional<ThemeMatch> theme_match(const Theme& theme, const ScopeNode& path);
ThemeStyle theme_defaults(const Theme& theme);
// Unique per parsed theme for the process's life (an address could be reused).
std::uint64_t theme_serial(const Theme& theme);

}  // namespace drav::core::textmate
