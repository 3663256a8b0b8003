#pragma once
// Colours code lines for the printable page and the built-in maker with the TextMate
// highlighter and the "base16-ocean.dark" theme.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/typeset/typeset.h"

namespace drav::relay {

inline constexpr std::string_view kCodeThemeName = "base16-ocean.dark";

// The classes of a page's coloured code: one per distinct colour and font style, named in
// the order they are first asked for, and written once into the page's stylesheet.
class CodeStyleSheet {
 public:
  // The class name ("hl" and a number) for one look; `font_style` holds the highlighter's
  // bold, italic and underline bits.
  const std::string& class_for(std::uint32_t rgb, std::uint8_t font_style);
  // "pre.code .hl0{color:#c0c5ce}pre.code .hl1{color:#b48ead;font-style:italic}..." for every
  // class handed out, then the rules of the highlight ranges: "::highlight(hl0){color:#c0c5ce}"
  // for each look that is a colour alone.
  void append_css(std::string& out) const;
  // The page's scripts that turn the spans into highlight ranges where the browser has them: one
  // for the head, which keeps the code hidden until the other, at the body's end, is done.
  // Nothing when no class was handed out.
  void append_head_script(std::string& out) const;
  void append_script(std::string& out) const;
  bool empty() const { return looks_.empty(); }
  // A block was written in blocks of lines ("pre.split"): the page then gets the rules that
  // break its pages where one inline run of its lines would break them.
  void note_split_block() { split_ = true; }

 private:
  struct Look {
    std::uint32_t rgb;
    std::uint8_t font_style;
    std::string name;
  };
  std::vector<Look> looks_;
  bool split_ = false;
};

// One code block's running highlighter: state carries from one line to the next.
class CodeHighlighter {
 public:
  // `language`: a file extension or syntax name (ASCII case ignored); nothing or an unknown
  // name gives the plain-text syntax.
  explicit CodeHighlighter(std::optional<std::string_view> language);
  ~CodeHighlighter();
  CodeHighlighter(const CodeHighlighter&) = delete;
  CodeHighlighter& operator=(const CodeHighlighter&) = delete;
  // The class of the theme's plain foreground, which the block's code element carries; nothing
  // when the theme is missing and no line can be coloured.
  std::optional<std::string> foreground_class(CodeStyleSheet& sheet) const;
  // Colours every line of `code` at once, on several threads for a long block; the next
  // append_line_html calls, for these lines in order, use the result. False when `stopped`
  // (asked from several threads) answered true first.
  bool colour_block(std::string_view code, const std::function<bool()>& stopped);
  // Appends the line (with its "\n" when it has one) as spans of the sheet's classes, equal
  // neighbours merged and the plain foreground as bare text; false when the line could not be
  // coloured, and then nothing is appended.
  bool append_line_html(std::string_view line, std::string& out, CodeStyleSheet& sheet);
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
