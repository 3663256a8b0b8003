#include "agent/relay_client/pdf/pdf_highlight.h"

#include <cstdio>

#include "agent/relay_client/pdf/pdf_html.h"
#include "drav/core/textmate.h"

namespace drav::relay {
namespace textmate = core::textmate;

namespace {

std::uint32_t packed(textmate::Rgb c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b; }

void open_span(std::string& out, textmate::Rgb c, std::uint8_t style) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", c.r, c.g, c.b);
  out += "<span style=\"color:";
  out += hex;
  out += ';';
  if (style & textmate::kBold) out += "font-weight:bold;";
  if (style & textmate::kItalic) out += "font-style:italic;";
  if (style & textmate::kUnderline) out += "text-decoration:underline;";
  out += "\">";
}

}  // namespace

struct CodeHighlighter::State {
  std::shared_ptr<const textmate::Theme> theme;
  const textmate::Grammar* grammar = nullptr;
  textmate::LineState line_state;
  std::vector<textmate::TokenRun> runs;
};

CodeHighlighter::CodeHighlighter(std::optional<std::string_view> language)
    : state_(std::make_unique<State>()), syntax_("Plain Text") {
  state_->theme = textmate::builtin_theme(kCodeThemeName);
  if (language) {
    const std::string_view token = language->substr(0, language->find_first_of(", "));
    if (!token.empty()) state_->grammar = textmate::builtin_grammars().find(token);
  }
  if (state_->grammar) syntax_ = state_->grammar->name();
}

CodeHighlighter::~CodeHighlighter() = default;

// The line's runs without its "\n"; one run of the theme's foreground for plain text.
void CodeHighlighter::colour(std::string_view text) {
  state_->runs.clear();
  const textmate::Rgb fg = state_->theme ? state_->theme->foreground() : textmate::Rgb{};
  if (state_->grammar && state_->theme) {
    std::vector<textmate::TokenRun> got;
    state_->line_state = textmate::tokenize_line(*state_->grammar, *state_->theme, text, state_->line_state, &got);
    // Every byte of the line is written: what no run covers gets the foreground.
    std::size_t at = 0;
    for (const auto& r : got) {
      if (r.begin < at || r.end > text.size() || r.end <= r.begin) continue;
      if (r.begin > at) state_->runs.push_back({at, r.begin, fg, 0});
      state_->runs.push_back(r);
      at = r.end;
    }
    if (at < text.size()) state_->runs.push_back({at, text.size(), fg, 0});
  } else if (!text.empty()) {
    state_->runs.push_back({0, text.size(), fg, 0});
  }
}

bool CodeHighlighter::append_line_html(std::string_view line, std::string& out) {
  if (!state_->theme) return false;
  const bool has_nl = line.ends_with('\n');
  const std::string_view text = has_nl ? line.substr(0, line.size() - 1) : line;
  colour(text);
  const textmate::Rgb fg = state_->theme->foreground();
  if (state_->runs.empty()) {
    open_span(out, fg, 0);
    append_html_escaped(out, line);
    out += "</span>";
    return true;
  }
  for (std::size_t i = 0; i < state_->runs.size(); ++i) {
    const auto& r = state_->runs[i];
    open_span(out, r.color, r.font_style);
    append_html_escaped(out, text.substr(r.begin, r.end - r.begin));
    // The line end rides in the last span, as a plain line's does.
    if (i + 1 == state_->runs.size() && has_nl) out += '\n';
    out += "</span>";
  }
  return true;
}

std::vector<typeset::CodeSpan> CodeHighlighter::line_spans(std::string_view line) {
  const bool has_nl = line.ends_with('\n');
  const std::string_view text = has_nl ? line.substr(0, line.size() - 1) : line;
  colour(text);
  const bool themed = state_->theme != nullptr;
  const textmate::Rgb fg = themed ? state_->theme->foreground() : textmate::Rgb{};
  std::vector<typeset::CodeSpan> spans;
  for (const auto& r : state_->runs) {
    typeset::CodeSpan s{std::string(text.substr(r.begin, r.end - r.begin)), std::nullopt, false, false};
    // The theme's own foreground is plain text: the code block's text colour applies.
    if (!themed || !(r.color == fg)) s.rgb = packed(r.color);
    s.bold = r.font_style & textmate::kBold;
    s.italic = r.font_style & textmate::kItalic;
    spans.push_back(std::move(s));
  }
  if (spans.empty()) spans.push_back({std::string(), std::nullopt, false, false});
  if (has_nl) spans.back().text += '\n';
  return spans;
}

std::vector<std::vector<typeset::CodeSpan>> colorize_code(std::string_view language, std::string_view code) {
  std::optional<std::string_view> lang;
  if (!language.empty()) lang = language;
  CodeHighlighter hl(lang);
  std::vector<std::vector<typeset::CodeSpan>> lines;
  std::size_t pos = 0;
  while (pos < code.size()) {
    std::size_t nl = code.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? code.size() : nl + 1;
    lines.push_back(hl.line_spans(code.substr(pos, end - pos)));
    pos = end;
  }
  return lines;
}

}  // namespace drav::relay
