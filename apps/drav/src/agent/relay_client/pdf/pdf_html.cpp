/*
 * Turns Markdown into one self-contained HTML page for printing. The parsed tree is walked once to
 * collect replacements for code blocks, raw HTML, images and status words, and these are applied
 * after the walk; cmark then renders the tree, block quotes get their callout class in the
 * rendered text, and the page is assembled around it. One CodeStyleSheet gathers the colour
 * classes during the walk, so its rules can be written only afterwards. One StopCheck runs through
 * the walk and the highlighting, and a stop there means no page at all.
 */
#include "agent/relay_client/pdf/pdf_html.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>
#include <vector>

#include "agent/relay_client/pdf/pdf_highlight.h"
#include "agent/relay_client/pdf/pdf_markdown.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::relay {

namespace {

// The class names here are the ones the functions below write: chip and callout classes, img-skip
// and pre.code. A rename has to happen in both places. The rule for "body>h1:first-child" needs
// the rendered Markdown to follow the body tag directly.
constexpr char kPageCss[] =
    "@page{margin:18mm 16mm}"
    "*{box-sizing:border-box}"
    "body{font-family:-apple-system,'Segoe UI',Roboto,'Helvetica Neue',Arial,sans-serif;color:#1f2937;font-size:10.5pt;line-height:1.55;margin:0 auto;max-width:170mm}"
    "h1,h2,h3,h4{color:#0f172a;line-height:1.25;page-break-after:avoid}"
    "body>h1:first-child{font-size:25pt;color:#1d4ed8;border-bottom:3px solid #2563eb;padding:6pt 0 10pt;margin:0 0 14pt;letter-spacing:-0.02em}"
    "h1{font-size:17pt;margin:22pt 0 8pt;border-bottom:2px solid #bfdbfe;padding-bottom:4pt}"
    "h2{font-size:13.5pt;margin:18pt 0 6pt;border-left:4px solid #6366f1;padding-left:8pt;color:#1e1b4b}"
    "h3{font-size:11.5pt;margin:14pt 0 4pt;color:#475569}"
    "p{margin:6pt 0}"
    "a{color:#2563eb;text-decoration:none}"
    "strong{color:#0f172a}"
    "ul,ol{margin:6pt 0;padding-left:20pt}"
    "li{margin:2.5pt 0}"
    "li>input[type=checkbox]{accent-color:#2563eb;margin-right:6pt}"
    "blockquote{margin:8pt 0;padding:6pt 12pt;border-left:4px solid #3b82f6;background:#eff6ff;color:#1e3a8a;border-radius:0 6px 6px 0}"
    "blockquote p{margin:2pt 0}"
    "blockquote.callout-warn{border-left-color:#d97706;background:#fffbeb;color:#92400e}"
    "blockquote.callout-error{border-left-color:#dc2626;background:#fef2f2;color:#991b1b}"
    "blockquote.callout-success{border-left-color:#16a34a;background:#f0fdf4;color:#166534}"
    "code{font-family:'SF Mono','JetBrains Mono',Consolas,Menlo,monospace;font-size:9pt;background:#fdf2f8;color:#9d174d;padding:1px 4px;border-radius:4px}"
    "pre.code{background:#0f172a;color:#e2e8f0;border-radius:8px;padding:12pt;page-break-inside:avoid;margin:8pt 0}"
    "pre.code code{background:none;color:inherit;padding:0;font-size:8.7pt;line-height:1.5;white-space:pre-wrap;word-break:break-word}"
    "table{border-collapse:collapse;width:100%;margin:10pt 0;page-break-inside:avoid;font-size:9.5pt}"
    "thead th{background:#1e293b;color:#f8fafc;text-align:left;padding:5pt 8pt;border:1px solid #1e293b;font-weight:600}"
    "td{padding:4.5pt 8pt;border:1px solid #d1d5db;vertical-align:top}"
    "tbody tr:nth-child(even){background:#f8fafc}"
    ".chip{display:inline-block;border-radius:9px;padding:0.5pt 7pt;font-size:8.5pt;font-weight:600;white-space:nowrap;border:1px solid transparent}"
    ".chip-red{background:#fee2e2;color:#b91c1c;border-color:#fecaca}"
    ".chip-amber{background:#fef3c7;color:#b45309;border-color:#fde68a}"
    ".chip-blue{background:#dbeafe;color:#1d4ed8;border-color:#bfdbfe}"
    ".chip-green{background:#dcfce7;color:#15803d;border-color:#bbf7d0}"
    "img{max-width:100%;border:1px solid #e5e7eb;border-radius:6px;page-break-inside:avoid}"
    "hr{border:none;border-top:1px solid #e5e7eb;margin:14pt 0}"
    ".img-skip{color:#94a3b8;font-size:8.5pt;font-style:italic;border:1px dashed #cbd5e1;border-radius:4px;padding:1px 6px}"
    ;

// A fixed ASCII set, so the answer does not depend on the locale and a negative char needs no
// cast, as std::isspace would require.
bool is_space_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// One chip colour with the leading symbols and single words that select it. The words must be
// lower-case ASCII, because they are compared with lower-cased text. A symbol of 0 marks an unused
// slot.
struct ChipRow {
  ChipColor color;
  std::array<char32_t, 3> symbols;
  std::vector<std::string_view> words;
};

const std::array<ChipRow, 4>& chip_rows() {
  // Built on first use and shared from then on; the words are views of string literals, so they
  // stay valid.
  static const std::array<ChipRow, 4> rows = {{
      {ChipColor::Red, {U'\U0001F534', U'\u2717', U'\u274C'},
       {"fail", "failed", "failing", "error", "critical", "blocker", "broken", "high", "p0"}},
      {ChipColor::Amber, {U'\u26A0', U'\U0001F7E0', U'\U0001F7E1'},
       {"warn", "warning", "flaky", "medium", "degraded", "partial", "p1"}},
      {ChipColor::Blue, {U'\u2139', U'\U0001F535', 0}, {"info", "note", "low", "minor", "p2"}},
      {ChipColor::Green, {U'\u2705', U'\u2713', U'\U0001F7E2'},
       {"pass", "passed", "passing", "ok", "success", "succeeded", "fixed", "resolved", "done"}},
  }};
  return rows;
}

std::string_view chip_class_name(ChipColor c) {
  switch (c) {
    case ChipColor::Red: return "chip-red";
    case ChipColor::Amber: return "chip-amber";
    case ChipColor::Blue: return "chip-blue";
    case ChipColor::Green: return "chip-green";
  }
  return "";
}

// The alternative text goes in as it is, so callers must pass it already escaped.
std::string skip_span(std::string_view alt, std::string_view why) {
  std::string out = "<span class=\"img-skip\">[";
  out += alt;
  out += " \u2014 ";
  out += why;
  out += "]</span>";
  return out;
}

// Chooses the type by the extension alone, ASCII case ignored: "Plot.PNG" gives image/png. The
// file is not opened here.
std::optional<std::string_view> image_mime(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  std::size_t dot = name.rfind('.');
  // A name such as ".png" is a hidden file without an extension, not an image.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string_view ext_raw = std::string_view(name).substr(dot + 1);
  if (!core::is_valid_utf8(ext_raw)) return std::nullopt;
  std::string ext = core::ascii_lower(ext_raw);
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "webp") return "image/webp";
  return std::nullopt;
}

// Gives the whole file or nothing. A file of exactly `limit` bytes still passes.
std::optional<std::string> read_capped(const std::filesystem::path& path, std::uintmax_t limit) {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > limit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(size, '\0');
  in.read(bytes.data(), std::streamsize(size));
  // A file that shrank after its size was taken yields fewer bytes and is refused, rather than
  // padded with zeros.
  if (std::uintmax_t(in.gcount()) != size) return std::nullopt;
  return bytes;
}

// The build's stop, read at the points where it may give up.
class StopCheck {
 public:
  // The clock starts here and the stop is kept by reference, so the PageBuildStop must outlive
  // this object.
  explicit StopCheck(const PageBuildStop& stop) : stop_(stop), start_(std::chrono::steady_clock::now()) {}
  bool stopped() {
    // The first reason found is kept: a build that timed out stays TimedOut even if it is
    // cancelled later. When both hold at the first look, cancellation wins.
    if (end_ != PageBuildEnd::Built) return true;
    if (stop_.cancel && stop_.cancel->load(std::memory_order_relaxed)) {
      end_ = PageBuildEnd::Cancelled;
    } else if (stop_.limit != std::chrono::milliseconds::max() &&
               std::chrono::steady_clock::now() - start_ > stop_.limit) {
      end_ = PageBuildEnd::TimedOut;
    }
    return end_ != PageBuildEnd::Built;
  }
  PageBuildEnd end() const { return end_; }
  // The same question without noting the answer, for other threads.
  bool should_stop() const {
    // Reads the noted end without a lock, so no thread may call stopped() while others are asking
    // here.
    if (end_ != PageBuildEnd::Built) return true;
    if (stop_.cancel && stop_.cancel->load(std::memory_order_relaxed)) return true;
    // The largest value means no limit and is tested first: converting it to a nanosecond clock's
    // unit for the comparison would overflow.
    return stop_.limit != std::chrono::milliseconds::max() && std::chrono::steady_clock::now() - start_ > stop_.limit;
  }

 private:
  const PageBuildStop& stop_;
  std::chrono::steady_clock::time_point start_;
  PageBuildEnd end_ = PageBuildEnd::Built;
};

// Headless Chromium's tagged print slows with the square of the spans under one element, so
// a long block is written as a run of short code elements, which print as one. Each but the
// last also sits in a block of its own: one inline run of a whole long listing makes the
// browser's page breaking slow as well. The last stays inline, as the single element was,
// since the panel's closing line comes from it; `CodeStyleSheet` keeps page breaks where the
// single element had them.
constexpr std::size_t kLinesPerCodeElement = 32;

// Counts an unfinished last line too, so "a\nb" and "a\nb\n" both give 2. This must agree with how
// highlighted_block cuts lines, which relies on the total to find its last element.
std::size_t line_count(std::string_view code) {
  std::size_t n = std::size_t(std::count(code.begin(), code.end(), '\n'));
  return n + (!code.empty() && code.back() != '\n');
}

// Gives the block's finished HTML, or nothing when the stop was hit, in which case the reason is
// already noted in `stop`. Lines that cannot be coloured are written as escaped text.
std::optional<std::string> highlighted_block(std::string_view code, std::optional<std::string_view> language,
                                             CodeStyleSheet& sheet, StopCheck& stop) {
  std::optional<std::string_view> token;
  if (language) {
    // The info string may carry more than the language: "rust,ignore" and "rust ignore" both give
    // "rust".
    std::size_t cut = language->find_first_of(", ");
    token = language->substr(0, cut);
  }
  CodeHighlighter hl(token);
  std::string code_tag = "<code>";
  // The class is asked for before any line is coloured, so the code element carries the theme's
  // foreground and plain tokens need no span.
  if (std::optional<std::string> fg = hl.foreground_class(sheet)) code_tag = "<code class=\"" + *fg + "\">";
  std::string out;
  out.reserve(code.size() * 2 + 64);
  // Colours all lines ahead; the append_line_html calls below must then take the same lines in the
  // same order. The callback may run on several threads, hence should_stop and not stopped.
  if (!hl.colour_block(code, [&stop] { return stop.should_stop(); })) {
    stop.stopped();  // notes why
    return std::nullopt;
  }
  const std::size_t total = line_count(code);
  // Index of the line that opens the last code element. 70 lines give 69 / 32 * 32 = 64: two
  // wrapped elements of 32 lines, then a bare one of 6. Exactly 32 lines give 0, so the block is
  // not split.
  const std::size_t last_start = total == 0 ? 0 : (total - 1) / kLinesPerCodeElement * kLinesPerCodeElement;
  const bool split = last_start > 0;
  if (split) {
    sheet.note_split_block();
    out += "<pre class=\"code split\"><div>";
  } else {
    out += "<pre class=\"code\">";
  }
  out += code_tag;
  std::size_t pos = 0;
  for (std::size_t lines = 0; pos < code.size(); ++lines) {
    if (lines > 0 && lines % kLinesPerCodeElement == 0) {
      out += "</code></div>";
      // The last element gets no div, which is why the closing after the loop has no "</div>"
      // either.
      if (lines != last_start) out += "<div>";
      out += code_tag;
    }
    if (stop.stopped()) return std::nullopt;
    std::size_t nl = code.find('\n', pos);
    // The line keeps its "\n", since inside the pre element that is the line break itself.
    std::size_t end = nl == std::string_view::npos ? code.size() : nl + 1;
    std::string_view line = code.substr(pos, end - pos);
    if (!hl.append_line_html(line, out, sheet)) append_html_escaped(out, line);
    pos = end;
  }
  out += "</code></pre>";
  return out;
}

// The new node belongs to no tree yet; the caller has to insert it. cmark copies the literal, so
// `html` may be a temporary.
cmark_node* make_raw(cmark_node_type type, const std::string& html) {
  cmark_node* n = cmark_node_new(type);
  cmark_node_set_literal(n, html.c_str());
  return n;
}

// cmark_node_replace only unlinks the old node, so it must be freed here, together with its
// children.
void replace_node(cmark_node* old_node, cmark_node* new_node) {
  cmark_node_replace(old_node, new_node);
  cmark_node_free(old_node);
}

// Collects an image's alternative text: plain text only, raw HTML set aside for the page.
void collect_alt(cmark_node* image, std::string& alt, std::string& raw_before, const std::filesystem::path& base) {
  cmark_iter* it = cmark_iter_new(image);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it);
    // The iterator also reports the image itself. Children of emphasis and the like are visited in
    // turn, so "**big** cat" gives "big cat".
    if (ev != CMARK_EVENT_ENTER || n == image) continue;
    MdKind k = md_kind(n);
    if (k == MdKind::Text) {
      if (const char* lit = cmark_node_get_literal(n)) alt += lit;
    } else if (k == MdKind::HtmlInline) {
      if (const char* lit = cmark_node_get_literal(n)) raw_before += reduce_raw_html(lit, base);
    }
  }
  cmark_iter_free(it);
}

// False when the stop ended the rewriting; the tree is then left as it was.
bool rewrite_tree(cmark_node* root, const std::filesystem::path& base, CodeStyleSheet& sheet, StopCheck& stop) {
  // A replacement noted during the walk. The nodes noted never lie inside one another: the leaves
  // have no children, and an image's children are skipped. Freeing one node therefore cannot leave
  // another change with a dead pointer.
  struct Change {
    cmark_node* node;
    std::optional<std::string> html;  // nothing: remove
    cmark_node_type type;
    std::string before;  // raw HTML put ahead of the node
  };
  // Changes wait until the walk is over, because the iterator already holds its next node and
  // freeing nodes under it would break it.
  std::vector<Change> changes;
  bool in_head = false;
  bool in_cell = false;
  cmark_iter* it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    if (stop.stopped()) break;
    cmark_node* n = cmark_iter_get_node(it);
    bool enter = ev == CMARK_EVENT_ENTER;
    switch (md_kind(n)) {
      case MdKind::CodeBlock: {
        const char* lit = cmark_node_get_literal(n);
        const char* info = cmark_node_get_fence_info(n);
        std::optional<std::string_view> lang;
        // An indented block or a fence without an info string has no language and is printed as
        // plain text.
        if (is_fenced(n) && info && *info) lang = info;
        // Nothing comes back only after a stop; the check at the top of the loop then ends the
        // walk.
        if (std::optional<std::string> block = highlighted_block(lit ? lit : "", lang, sheet, stop)) {
          changes.push_back({n, std::move(*block), CMARK_NODE_HTML_BLOCK, {}});
        }
        break;
      }
      // Table parts have an enter and an exit event, so these flags are true just while the walk
      // is inside them.
      case MdKind::TableHead: in_head = enter; break;
      case MdKind::TableCell: in_cell = enter; break;
      case MdKind::HtmlBlock: {
        // One fragment per line, as a pull parser hands a block over.
        std::string_view lit = cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "";
        std::string out;
        std::size_t pos = 0;
        while (pos < lit.size()) {
          std::size_t nl = lit.find('\n', pos);
          std::size_t end = nl == std::string_view::npos ? lit.size() : nl + 1;
          // Both ends of a heading or image tag must be on the same line to survive, as each line
          // is reduced alone.
          out += reduce_raw_html(lit.substr(pos, end - pos), base);
          pos = end;
        }
        if (out.empty()) {
          changes.push_back({n, std::nullopt, CMARK_NODE_HTML_BLOCK, {}});
        } else {
          changes.push_back({n, std::move(out), CMARK_NODE_HTML_BLOCK, {}});
        }
        break;
      }
      case MdKind::HtmlInline: {
        // An inline tag such as "<b>" is a node by itself and reduces to nothing, so it is removed
        // while the text around it stays.
        std::string out = reduce_raw_html(cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "", base);
        if (out.empty()) {
          changes.push_back({n, std::nullopt, CMARK_NODE_HTML_INLINE, {}});
        } else {
          changes.push_back({n, std::move(out), CMARK_NODE_HTML_INLINE, {}});
        }
        break;
      }
      case MdKind::Image: {
        if (!enter) break;
        std::string alt, before;
        collect_alt(n, alt, before, base);
        const char* url = cmark_node_get_url(n);
        // Raw HTML found in the alternative text would be lost with the image's children, so what
        // remains of it goes ahead of the image.
        changes.push_back({n, html_image_tag(url ? url : "", alt, base), CMARK_NODE_HTML_INLINE, std::move(before)});
        // Jumps past the children. Otherwise their text could be noted as a change of its own, and
        // replacing the image would free those nodes first.
        cmark_iter_reset(it, n, CMARK_EVENT_EXIT);
        break;
      }
      case MdKind::Text: {
        const char* lit = cmark_node_get_literal(n);
        std::string_view text = lit ? lit : "";
        if (in_cell) {
          // Header cells keep their words as plain text; in other cells the whole text node must
          // read as a status.
          if (in_head) break;
          if (auto chip = chip_class(text)) changes.push_back({n, std::move(*chip), CMARK_NODE_HTML_INLINE, {}});
        } else if (auto split = split_status_line(text)) {
          if (auto chip = chip_class(split->second)) {
            // "Status: passed" becomes the escaped label, a colon and a green chip around
            // "passed". Text whose value is no known status is left alone.
            changes.push_back({n, html_escape(split->first) + ": " + *chip, CMARK_NODE_HTML_INLINE, {}});
          }
        }
        break;
      }
      default: break;
    }
  }
  cmark_iter_free(it);
  // Asked before the first change is applied, so a stopped build never leaves a half-rewritten
  // tree.
  if (stop.stopped()) return false;
  for (Change& c : changes) {
    // This must come before the replacement, while the node still has its place in the tree.
    if (!c.before.empty()) cmark_node_insert_before(c.node, make_raw(CMARK_NODE_HTML_INLINE, c.before));
    if (c.html) {
      replace_node(c.node, make_raw(c.type, *c.html));
    } else {
      cmark_node_unlink(c.node);
      cmark_node_free(c.node);
    }
  }
  return true;
}
}  // namespace

// The size leaves out the literal's closing NUL, which would otherwise end up in the page.
const std::string_view PDF_PAGE_CSS{kPageCss, sizeof(kPageCss) - 1};

// Quotes are not escaped, so the result fits element text; an attribute value needs them replaced
// as well, as html_image_tag does.
void append_html_escaped(std::string& out, std::string_view text) {
  // Runs without a special character are copied whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '&' && c != '<' && c != '>') continue;
    // For "a<b" this copies "a" when it reaches the "<"; "b" is copied after the loop.
    out.append(text.substr(run, i - run));
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;";
    run = i + 1;
  }
  out.append(text.substr(run));
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  append_html_escaped(out, text);
  return out;
}

// Finds the name with ASCII case ignored and returns the value as written. A missing attribute and
// an empty one both give an empty string.
std::string html_attr_value(std::string_view tag, std::string_view name) {
  // ASCII lowering keeps the length, so a position found in the copy is valid in the original tag.
  std::string lower = core::ascii_lower(tag);
  std::string needle = core::ascii_lower(name) + "=";
  std::size_t at = lower.find(needle);
  if (at == std::string::npos) return {};
  std::string_view rest = tag.substr(at + needle.size());
  if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
    char q = rest[0];
    std::size_t close = rest.find(q, 1);
    // Without a closing quote the value runs to the end of the tag.
    return std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  std::size_t start = 0;
  while (start < rest.size() && is_space_char(rest[start])) ++start;
  std::size_t end = start;
  while (end < rest.size() && !is_space_char(rest[end])) ++end;
  std::string_view word = rest.substr(start, end - start);
  while (!word.empty() && word.back() == '>') word.remove_suffix(1);
  // An unquoted value at the tag's end drags the bracket along: "src=a.png>" has to give "a.png".
  return std::string(word);
}

// Gives an image tag with the file's bytes inside, so the page needs no other file when printed,
// or a visible note saying why the image is absent.
std::string html_image_tag(std::string_view src, std::string_view alt_text, const std::filesystem::path& base_folder) {
  std::string alt = html_escape(alt_text);
  // Remote images are never fetched; "//" is an address that takes over the page's scheme.
  if (src.starts_with("http://") || src.starts_with("https://") || src.starts_with("//")) {
    return skip_span(alt.empty() ? "external image" : alt, "external image not embedded");
  }
  std::filesystem::path path(src);
  if (!path.is_absolute()) path = base_folder / path;
  std::optional<std::string_view> mime = image_mime(path);
  // The type is settled before reading, so a file with another extension is never loaded.
  if (!mime) return skip_span(alt, "unsupported image type");
  // A missing file and one above the size limit give the same note.
  std::optional<std::string> bytes = read_capped(path, kPageImageLimit);
  if (!bytes) return skip_span(alt, "image not found");
  std::string quoted;
  for (char c : alt) {
    if (c == '"') {
      quoted += "&quot;";
    } else {
      quoted += c;
    }
  }
  std::string out = "<img src=\"data:";
  out += *mime;
  out += ";base64,";
  out += base64_encode(*bytes);
  out += "\" alt=\"";
  out += quoted;
  out += "\">";
  return out;
}

// Keeps just level 1 to 3 headings, as bare text, and images: "<h2 id=x>Hi <i>you</i></h2>"
// becomes "<h2>Hi you</h2>". All other markup and text is dropped. Output runs by heading level,
// then images, not by position in the fragment.
std::string reduce_raw_html(std::string_view fragment, const std::filesystem::path& base_folder) {
  std::string lower = core::ascii_lower(fragment);
  std::string out;
  for (char digit : {'1', '2', '3'}) {
    std::string open = std::string("<h") + digit;
    std::string close = std::string("</h") + digit + ">";
    std::size_t pos = 0;
    while (true) {
      std::size_t at = lower.find(open, pos);
      if (at == std::string::npos) break;
      std::size_t gt = lower.find('>', at);
      if (gt == std::string::npos) break;
      std::size_t end = lower.find(close, at);
      if (end == std::string::npos) break;
      // In "<h1</h1>" the first ">" belongs to the closing tag, so there is no text between the
      // two and nothing is written.
      if (gt < end) {
        std::string text;
        bool in_tag = false;
        for (char c : fragment.substr(gt + 1, end - gt - 1)) {
          if (in_tag) {
            if (c == '>') in_tag = false;
          } else if (c == '<') {
            in_tag = true;
          } else {
            text += c;
          }
        }
        std::string_view trimmed = core::trim(text);
        if (!trimmed.empty()) {
          out += open + ">" + html_escape(trimmed) + close;
        }
      }
      pos = end + close.size();
    }
  }
  std::size_t pos = 0;
  while (true) {
    std::size_t at = lower.find("<img", pos);
    if (at == std::string::npos) break;
    std::size_t gt = lower.find('>', at);
    if (gt == std::string::npos) break;
    std::string_view tag = fragment.substr(at, gt - at + 1);
    std::string src = html_attr_value(tag, "src");
    // An image tag without a source adds nothing, not even a note.
    if (!src.empty()) out += html_image_tag(src, html_attr_value(tag, "alt"), base_folder);
    pos = gt + 1;
  }
  return out;
}

// Judges a quote by its first 48 characters. The order of the tests decides mixed text: "warning
// fixed" is Warn, as warnings are tested before successes.
CalloutKind callout_kind(std::string_view text) {
  std::string window = core::to_lower(core::truncate_chars(text, 48));
  auto has = [&](std::initializer_list<std::string_view> needles) {
    for (std::string_view n : needles) {
      if (window.find(n) != std::string::npos) return true;
    }
    return false;
  };
  if (has({"\u274C", "error", "danger", "\U0001F534"})) return CalloutKind::Error;
  if (has({"\u26A0", "warning", "caution"})) return CalloutKind::Warn;
  if (has({"\u2705", "success", "fixed"})) return CalloutKind::Success;
  return CalloutKind::None;
}

std::optional<ChipColor> status_chip_kind(std::string_view text) {
  std::string_view t = core::trim(text);
  // Longer text is a sentence rather than a status, even when it starts with a symbol.
  if (t.empty() || core::char_count(t) > 32) return std::nullopt;
  char32_t first = core::decode_utf8_char(t, 0).code_point;
  for (const ChipRow& row : chip_rows()) {
    for (char32_t s : row.symbols) {
      // Skips the unused slot, which a text starting with a NUL would otherwise match.
      if (s != 0 && s == first) return row.color;
    }
  }
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t start = i;
    while (i < t.size() && !core::is_white_space(core::decode_utf8_char(t, i).code_point)) {
      i += core::decode_utf8_char(t, i).length;
    }
    if (i > start) words.push_back(t.substr(start, i - start));
    while (i < t.size() && core::is_white_space(core::decode_utf8_char(t, i).code_point)) {
      i += core::decode_utf8_char(t, i).length;
    }
  }
  // Without a symbol just a single word qualifies: "Passed!" is Green, but "not passed" gets no
  // chip.
  if (words.size() != 1) return std::nullopt;
  std::string_view w = words[0];
  while (!w.empty() && (w.back() == '.' || w.back() == ',' || w.back() == '!' || w.back() == ':')) w.remove_suffix(1);
  std::string lw = core::ascii_lower(w);
  for (const ChipRow& row : chip_rows()) {
    for (std::string_view word : row.words) {
      if (word == lw) return row.color;
    }
  }
  return std::nullopt;
}

// The chip shows the whole trimmed text, with its symbol and punctuation, not just the part that
// matched.
std::optional<std::string> chip_class(std::string_view text) {
  std::string_view t = core::trim(text);
  std::optional<ChipColor> kind = status_chip_kind(t);
  if (!kind) return std::nullopt;
  std::string out = "<span class=\"chip ";
  out += chip_class_name(*kind);
  out += "\">";
  out += html_escape(t);
  out += "</span>";
  return out;
}

// Splits at the first colon when a known label stands before it. The label comes back trimmed and
// in its own case; the rest keeps its leading space, which chip_class trims.
std::optional<std::pair<std::string, std::string>> split_status_line(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view label = core::trim(text.substr(0, colon));
  if (label.empty()) return std::nullopt;
  static constexpr std::array<std::string_view, 8> kLabels = {"risk",    "status",  "impact",   "result",
                                                              "outcome", "verdict", "severity", "priority"};
  std::string lower = core::ascii_lower(label);
  for (std::string_view l : kLabels) {
    if (l == lower) return std::pair{std::string(label), std::string(text.substr(colon + 1))};
  }
  return std::nullopt;
}

// Works on the rendered HTML, where a "<blockquote>" typed inside code is already escaped and does
// not match.
void append_with_callouts(std::string& out, std::string_view body) {
  static constexpr std::string_view kTag = "<blockquote>";
  std::size_t pos = 0;
  while (true) {
    std::size_t at = body.find(kTag, pos);
    if (at == std::string_view::npos) break;
    out.append(body.substr(pos, at - pos));
    std::size_t after = at + kTag.size();
    // 48 characters are at most 192 bytes.
    switch (callout_kind(body.substr(after, 192))) {
      case CalloutKind::Error: out += "<blockquote class=\"callout-error\">"; break;
      case CalloutKind::Warn: out += "<blockquote class=\"callout-warn\">"; break;
      case CalloutKind::Success: out += "<blockquote class=\"callout-success\">"; break;
      case CalloutKind::None: out += kTag; break;
    }
    // Goes on right behind the opening tag, not behind the whole quote, so nested quotes get a
    // class of their own.
    pos = after;
  }
  out.append(body.substr(pos));
}

std::string markdown_to_html(std::string_view content, std::string_view title,
                             const std::filesystem::path& base_folder) {
  PageBuildEnd end = PageBuildEnd::Built;
  // The result is used unchecked, which holds as long as a default PageBuildStop has neither a
  // cancel flag nor a limit.
  return *markdown_to_html_within(content, title, base_folder, PageBuildStop{}, end);
}

std::optional<std::string> markdown_to_html_within(std::string_view content, std::string_view title,
                                                   const std::filesystem::path& base_folder,
                                                   const PageBuildStop& stop, PageBuildEnd& end) {
  // Made before the parse, so that parsing counts towards the time limit as well.
  StopCheck check(stop);
  MarkdownTree tree(content);
  CodeStyleSheet sheet;
  end = PageBuildEnd::Built;
  // This has to run before the page is put together, since the stylesheet and both scripts depend
  // on the classes handed out here.
  if (!rewrite_tree(tree.root(), base_folder, sheet, check)) {
    end = check.end();
    return std::nullopt;
  }
  char* rendered = cmark_render_html(tree.root(), MarkdownTree::options(), tree.extensions());
  // A view into cmark's buffer, which is why the buffer is freed only after the body has been
  // appended.
  std::string_view body = rendered ? rendered : "";
  std::string page;
  page.reserve(body.size() + PDF_PAGE_CSS.size() + title.size() + 256);
  page += "<!DOCTYPE html><html><head><meta charset='utf-8'><title>";
  append_html_escaped(page, title);
  page += "</title><style>";
  page += PDF_PAGE_CSS;
  sheet.append_css(page);
  page += "</style>";
  sheet.append_head_script(page);
  page += "</head><body>";
  append_with_callouts(page, body);
  sheet.append_script(page);
  page += "</body></html>";
  free(rendered);
  return page;
}

// Standard Base64 with padding: "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==".
std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Read as unsigned, because a negative char would spill sign bits into the other bytes of the
  // group.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    unsigned v = unsigned(p[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace drav::relay
