#pragma once
// Colours code lines for the printable page and the built-in maker. This is the plain-text
// form: every line gets the theme's plain foreground, escaped.
#include <optional>
#include <string>
#include <string_view>

namespace drav::relay {

inline constexpr std::string_view kCodeThemeName = "base16-ocean.dark";

// One code block's running highlighter: state carries from one line to the next.
class CodeHighlighter {
 public:
  // `language`: a file extension or syntax name (ASCII case ignored); nothing or an unknown
  // name gives the plain-text syntax.
  explicit CodeHighlighter(std::optional<std::string_view> language);
  // Appends the line (with its "\n" when it has one) as inline-styled spans; false when the
  // line could not be coloured, and then nothing is appended.
  bool append_line_html(std::string_view line, std::string& out);
  // The syntax name that was chosen ("Plain Text" for the fallback).
  const std::string& syntax_name() const { return syntax_; }

 private:
  std::string syntax_;
};

}  // namespace drav::relay
