#pragma once
// Colours code lines for the printable page and the built-in maker with the TextMate
// highlighter and the "base16-ocean.dark" theme.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/typeset/typeset.h"

namespace drav::relay {

inline constexpr std::string_view kCodeThemeName = "base16-ocean.dark";

// One code block's running highlighter: state carries from one line to the next.
class CodeHighlighter {
 public:
  // `language`: a file extension or syntax name (ASCII case ignored); nothing or an unknown
  // name gives the plain-text syntax.
  explicit CodeHighlighter(std::optional<std::string_view> language);
  ~CodeHighlighter();
  CodeHighlighter(const CodeHighlighter&) = delete;
  CodeHighlighter& operator=(const CodeHighlighter&) = delete;
  // Appends the line (with its "\n" when it has one) as inline-styled spans; false when the
  // line could not be coloured, and then nothing is appended.
  bool append_line_html(std::string_view line, std::string& out);
  // The same line as coloured pieces for the built-in maker; a plain-text token has no colour
  // of its own, so the code block's text colour applies.
  std::vector<typeset::CodeSpan> line_spans(std::string_view line);
  // The syntax name that was chosen ("Plain Text" for the fallback).
  const std::string& syntax_name() const { return syntax_; }

 private:
  struct State;
  void colour(std::string_view text);
  std::unique_ptr<State> state_;
  std::string syntax_;
};

// Every line of a code block as coloured pieces, for the typesetting engine.
std::vector<std::vector<typeset::CodeSpan>> colorize_code(std::string_view language, std::string_view code);

}  // namespace drav::relay
