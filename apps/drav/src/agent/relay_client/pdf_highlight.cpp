/*
 * Turns code text into pieces of one plain colour, as HTML for the printable page or as spans for
 * the typesetting engine. colorize_code passes a block line by line through one CodeHighlighter;
 * the language does not change the result, and the syntax name stays "Plain Text".
 */
#include "agent/relay_client/pdf_highlight.h"

#include "agent/relay_client/pdf_html.h"

namespace drav::relay {

namespace {
// base16-ocean.dark's foreground.
constexpr std::string_view kPlainForeground = "#c0c5ce";
}  // namespace

CodeHighlighter::CodeHighlighter(std::optional<std::string_view>) : syntax_("Plain Text") {}

bool CodeHighlighter::append_line_html(std::string_view line, std::string& out) {
  out += "<span style=\"color:";
  out += kPlainForeground;
  out += ";\">";
  append_html_escaped(out, line);
  out += "</span>";
  return true;
}

std::vector<typeset::CodeSpan> CodeHighlighter::line_spans(std::string_view line) {
  return {typeset::CodeSpan{std::string(line), std::nullopt, false, false}};
}

std::vector<std::vector<typeset::CodeSpan>> colorize_code(std::string_view language, std::string_view code) {
  std::optional<std::string_view> lang;
  if (!language.empty()) lang = language;
  CodeHighlighter hl(lang);
  std::vector<std::vector<typeset::CodeSpan>> lines;
  std::size_t pos = 0;
  while (pos < code.size()) {
    std::size_t nl = code.find('\n', pos);
    // The newline stays with its line: "a\nb" gives "a\n" and "b", and empty code gives no lines.
    std::size_t end = nl == std::string_view::npos ? code.size() : nl + 1;
    lines.push_back(hl.line_spans(code.substr(pos, end - pos)));
    pos = end;
  }
  return lines;
}

}  // namespace drav::relay
