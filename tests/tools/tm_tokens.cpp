// Prints each token of FILE as Drav's highlighter sees it:
//   tm-tokens GRAMMAR THEME FILE   (GRAMMAR: a built-in name or a grammar .json; THEME: a built-in
//                                  theme name or a theme .json)
// One line per non-empty token: "LINE START END #RRGGBB STYLE SCOPE..." with byte offsets.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "drav/core/textmate.h"

namespace textmate = drav::core::textmate;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s GRAMMAR THEME FILE\n", argv[0]);
    return 2;
  }
  std::string_view grammar_arg = argv[1];
  textmate::Registry extra;
  const textmate::Grammar* grammar = nullptr;
  if (grammar_arg.ends_with(".json")) {
    textmate::add_builtin_grammars(extra);
    std::ifstream g(argv[1], std::ios::binary);
    std::stringstream gs;
    gs << g.rdbuf();
    auto scope = extra.add_grammar(gs.str());
    if (!g || !scope) {
      std::fprintf(stderr, "cannot read grammar %s\n", argv[1]);
      return 2;
    }
    grammar = extra.by_scope(*scope);
  } else {
    grammar = textmate::builtin_grammars().find(argv[1]);
  }
  if (!grammar) {
    std::fprintf(stderr, "no grammar %s\n", argv[1]);
    return 2;
  }
  auto theme = textmate::builtin_theme(argv[2]);
  if (!theme) {
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto parsed = textmate::Theme::parse(argv[2], ss.str());
    if (!in || !parsed) {
      std::fprintf(stderr, "no theme %s\n", argv[2]);
      return 2;
    }
    theme = *parsed;
  }
  std::ifstream in(argv[3], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[3]);
    return 2;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  textmate::LineState state;
  std::size_t pos = 0, n = 0;
  std::vector<textmate::ScopedToken> tokens;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
    tokens.clear();
    state = textmate::tokenize_line(*grammar, *theme, line, state, nullptr, &tokens);
    for (const auto& t : tokens) {
      std::printf("%zu %zu %zu #%02X%02X%02X %d", n, t.begin, t.end, t.color.r, t.color.g, t.color.b, t.font_style);
      for (const auto& s : t.scopes) std::printf(" %s", s.c_str());
      std::printf("\n");
    }
    ++n;
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return 0;
}
