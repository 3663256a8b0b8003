#include "agent/relay_client/pdf/pdf_highlight.h"

#include <algorithm>
#include <cstdio>

#include "agent/relay_client/pdf/pdf_html.h"
#include "drav/core/textmate.h"
#include "drav/core/thread.h"

namespace drav::relay {
namespace textmate = core::textmate;

namespace {

std::uint32_t packed(textmate::Rgb c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b; }

// A headless Chromium lays out, paints and tags every text node of the page on its own, and a
// coloured listing has two per token: 2,000 lines print several times slower than the same lines
// uncoloured. Where the browser has highlight ranges, each code element becomes one text node
// coloured by ranges, which prints nearly as cheaply as plain text; the code stays hidden until
// then, so the spans are never laid out. An element holding a span with a font style stays as it
// is (a highlight cannot set one), and printers without the interface or without scripts print
// the spans.
constexpr std::string_view kCodeWaitScript =
    "<script>if(window.CSS&&CSS.highlights&&window.Highlight&&window.StaticRange)"
    "document.documentElement.classList.add('hl-wait');</script>";
constexpr std::string_view kCodeHighlightScript =
    "<script>(function(){"
    "var root=document.documentElement;if(!root.classList.contains('hl-wait'))return;"
    "try{"
    "var ranges=[];"
    "document.querySelectorAll('pre.code code').forEach(function(code){"
    "var spans=[],text='';"
    "for(var n=code.firstChild;n;n=n.nextSibling){"
    "if(n.nodeType===3){text+=n.data;continue;}"
    "if(n.nodeType!==1||n.hasAttribute('data-f'))return;"
    "var t=n.textContent;spans.push(n.className,text.length,text.length+t.length);text+=t;}"
    "code.textContent=text;"
    "for(var i=0;i<spans.length;i+=3)ranges.push(spans[i],code.firstChild,spans[i+1],spans[i+2]);});"
    // Static ranges, made once the text is in place: live ones are kept up to date on every change.
    "var looks={};"
    "for(var i=0;i<ranges.length;i+=4){"
    "var r=new StaticRange({startContainer:ranges[i+1],startOffset:ranges[i+2],endContainer:ranges[i+1],"
    "endOffset:ranges[i+3]});"
    "(looks[ranges[i]]||(looks[ranges[i]]=new Highlight())).add(r);}"
    "for(var k in looks)CSS.highlights.set(k,looks[k]);"
    "}finally{root.classList.remove('hl-wait');}"
    "})();</script>";

}  // namespace

const std::string& CodeStyleSheet::class_for(std::uint32_t rgb, std::uint8_t font_style) {
  for (const Look& look : looks_) {
    if (look.rgb == rgb && look.font_style == font_style) return look.name;
  }
  looks_.push_back({rgb, font_style, "hl" + std::to_string(looks_.size())});
  return looks_.back().name;
}

void CodeStyleSheet::append_css(std::string& out) const {
  // One run of lines keeps two at the block's start and two at its end on a page; between
  // the blocks of a split listing any line may end a page.
  if (split_) out += "pre.split{orphans:1}pre.split>div{orphans:1;widows:1}pre.split>div:first-child{orphans:2}";
  const auto colour = [](std::uint32_t rgb) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06x", unsigned(rgb & 0xFFFFFF));
    return std::string(hex);
  };
  for (const Look& look : looks_) {
    // Above "pre.code code", which would hand a block's code element the panel's text colour.
    out += "pre.code .";
    out += look.name;
    out += "{color:";
    out += colour(look.rgb);
    if (look.font_style & textmate::kBold) out += ";font-weight:bold";
    if (look.font_style & textmate::kItalic) out += ";font-style:italic";
    if (look.font_style & textmate::kUnderline) out += ";text-decoration:underline";
    out += '}';
  }
  if (!looks_.empty()) out += "html.hl-wait pre.code{display:none}";
  // A rule of its own each: a browser that does not know the pseudo-element drops only it.
  for (const Look& look : looks_) {
    if (look.font_style != 0) continue;
    out += "::highlight(";
    out += look.name;
    out += "){color:";
    out += colour(look.rgb);
    out += '}';
  }
}

void CodeStyleSheet::append_head_script(std::string& out) const {
  if (!looks_.empty()) out += kCodeWaitScript;
}

void CodeStyleSheet::append_script(std::string& out) const {
  if (!looks_.empty()) out += kCodeHighlightScript;
}

struct CodeHighlighter::State {
  std::shared_ptr<const textmate::Theme> theme;
  const textmate::Grammar* grammar = nullptr;
  textmate::LineState line_state;
  std::vector<textmate::TokenRun> runs;
  std::vector<std::vector<textmate::TokenRun>> block;  // from colour_block, used from `next` on
  std::size_t next = 0;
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
    if (state_->next < state_->block.size())
      got = std::move(state_->block[state_->next++]);
    else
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

bool CodeHighlighter::colour_block(std::string_view code, const std::function<bool()>& stopped) {
  state_->block.clear();
  state_->next = 0;
  if (!state_->grammar || !state_->theme) return true;
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < code.size();) {
    const std::size_t nl = code.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? code.size() : nl;
    lines.push_back(code.substr(pos, end - pos));
    pos = end + 1;
  }
  // The turn waits for the page, so a long block may take the cores; past 16 one block gains little.
  const unsigned threads = std::clamp(core::core_count(), 1u, 16u);
  auto runs = textmate::tokenize_lines(*state_->grammar, *state_->theme, lines, threads, stopped);
  if (!runs) return false;
  state_->block = std::move(*runs);
  return true;
}

std::optional<std::string> CodeHighlighter::foreground_class(CodeStyleSheet& sheet) const {
  if (!state_->theme) return std::nullopt;
  return sheet.class_for(packed(state_->theme->foreground()), 0);
}

bool CodeHighlighter::append_line_html(std::string_view line, std::string& out, CodeStyleSheet& sheet) {
  if (!state_->theme) return false;
  const bool has_nl = line.ends_with('\n');
  const std::string_view text = has_nl ? line.substr(0, line.size() - 1) : line;
  colour(text);
  // Every span is a piece that the printer lays out and tags on its own, so runs of one look
  // share a span and the block's own foreground needs none.
  const textmate::Rgb fg = state_->theme->foreground();
  const auto& runs = state_->runs;
  std::size_t i = 0;
  while (i < runs.size()) {
    std::size_t j = i + 1;
    while (j < runs.size() && runs[j].color == runs[i].color && runs[j].font_style == runs[i].font_style) ++j;
    const bool plain = runs[i].color == fg && runs[i].font_style == 0;
    if (!plain) {
      out += "<span class=\"";
      out += sheet.class_for(packed(runs[i].color), runs[i].font_style);
      // Marks a span the page script cannot turn into a highlight range.
      out += runs[i].font_style == 0 ? "\">" : "\" data-f>";
    }
    append_html_escaped(out, text.substr(runs[i].begin, runs[j - 1].end - runs[i].begin));
    // The line end rides in the last span, as a plain line's does.
    if (j == runs.size() && has_nl) out += '\n';
    if (!plain) out += "</span>";
    i = j;
  }
  if (runs.empty() && has_nl) out += '\n';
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
  // A long block is coloured on the cores at once, as the printable page colours it.
  hl.colour_block(code, {});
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
