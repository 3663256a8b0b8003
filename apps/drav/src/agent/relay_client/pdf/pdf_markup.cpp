/*
 * Turns a Markdown report into Typst markup plus the images it names, and hands such markup to the
 * engine with its fonts to get a PDF. MarkupWriter walks the tree once, and each node adds to the
 * buffer that is open at that moment: table cell, footnote, quote or body. Cells, quotes and
 * footnotes are held back until they close, because their styling depends on the complete text or
 * their place is at the end. Plain text is escaped as it enters a buffer, so buffered text is
 * already markup and must not be escaped again.
 */
#include "agent/relay_client/pdf/pdf_markup.h"

#include <cmark-gfm-core-extensions.h>
#include <webp/decode.h>

#include <fstream>
#include <system_error>

#include "agent/relay_client/pdf/pdf_highlight.h"
#include "agent/relay_client/pdf/pdf_html.h"
#include "agent/relay_client/pdf/pdf_markdown.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/fonts.h"
#include "drav/ui/window_host.h"


namespace drav::relay {

namespace {

// Shared by every build in the process, so two builds running at once never give the same name to
// different images. Relaxed order is enough, as the number guards no other data.
std::atomic<std::uint64_t> g_image_counter{0};

// The last line leaves a level 1 heading open for the title, which the MarkupWriter constructor
// writes and closes. New rules belong above it, or they would land inside the heading. Only
// heading levels 1 to 3 are styled, matching the clamp in handle.
constexpr char kPreamble[] =
    "#set page(margin: (x: 16mm, y: 18mm))\n"
    "#set text(font: (\"Liberation Sans\", \"Ubuntu\", \"Noto Emoji\"), size: 10.5pt, fill: rgb(\"#1f2937\"))\n"
    "#set par(leading: 0.65em)\n"
    "#show raw: set text(font: (\"Hack\", \"Noto Emoji\"), size: 8.7pt)\n"
    "#show link: set text(fill: rgb(\"#2563eb\"))\n"
    "#show heading.where(level: 1): it => block(below: 12pt,\n"
    "  stroke: (bottom: 3pt + rgb(\"#2563eb\")), inset: (bottom: 8pt), width: 100%,\n"
    "  text(size: 22pt, weight: 800, fill: rgb(\"#1d4ed8\"), it.body))\n"
    "#show heading.where(level: 2): it => block(above: 14pt, below: 8pt,\n"
    "  stroke: (left: 4pt + rgb(\"#6366f1\")), inset: (left: 8pt),\n"
    "  text(size: 13.5pt, weight: 700, fill: rgb(\"#1e1b4b\"), it.body))\n"
    "#show heading.where(level: 3): it => block(above: 11pt, below: 6pt,\n"
    "  text(size: 11.5pt, weight: 700, fill: rgb(\"#475569\"), it.body))\n"
    "#show raw.where(block: true): it => block(\n"
    "  fill: rgb(\"#0f172a\"), radius: 8pt, inset: 11pt, width: 100%,\n"
    "  text(fill: rgb(\"#e2e8f0\"), it))\n"
    "#heading(level: 1)[";

constexpr std::string_view kRule = "\n#line(length: 100%, stroke: 0.5pt + rgb(\"#e5e7eb\"))\n";

// Starts by closing the column list that write_table opens, so for two columns the joined text
// reads "columns: (1fr, 1fr), stroke: ...". Row 0 is the dark header, and even rows below it are
// tinted.
constexpr std::string_view kTableHead =
    "), stroke: 0.5pt + rgb(\"#d1d5db\"), inset: (x: 8pt, y: 4.5pt), fill: (_, row) => if row == 0 { "
    "rgb(\"#1e293b\") } else if calc.even(row) { rgb(\"#f8fafc\") } else { white },\n";

enum class WebpFail { Decode, Encode };

// Decode and encode failures are kept apart because write_image shows a different note for each.
// The pixel buffer belongs to the WebP library and is released with WebPFree before the PNG is
// checked, so both outcomes free it.
std::expected<std::string, WebpFail> webp_to_png(const std::string& bytes) {
  int w = 0, h = 0;
  std::uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &w, &h);
  if (!rgba) return std::unexpected(WebpFail::Decode);
  std::string png = ui::encode_png(w, h, rgba);
  WebPFree(rgba);
  if (png.empty()) return std::unexpected(WebpFail::Encode);
  return png;
}

// Nothing means the file could not be opened or read; an empty file still gives an empty string.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Serves one document: run moves the body and images out at the end, so a second run on the same
// writer would start without the preamble.
class MarkupWriter {
 public:
  MarkupWriter(std::string_view title, const std::filesystem::path& base) : base_(base) {
    body_ = kPreamble;
    // The engine reads UTF-8 only; a title cut inside a character must not break the compile.
    body_ += markup_escape(core::from_utf8_lossy(title));
    body_ += "]\n";
  }

  TypesetMarkup run(cmark_node* root) {
    cmark_iter* it = cmark_iter_new(root);
    cmark_event_type ev;
    while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
      cmark_node* n = cmark_iter_get_node(it);
      // Resetting to the node's exit makes the next step continue after it, so neither its
      // children nor its own exit reach handle.
      if (handle(n, ev == CMARK_EVENT_ENTER)) cmark_iter_reset(it, n, CMARK_EVENT_EXIT);
    }
    cmark_iter_free(it);
    // Footnotes go below a rule at the end of the body. Their text is markup already, so just the
    // label is escaped, and the closing backslash puts the next note on its own line.
    if (!footnotes_.empty()) {
      body_ += kRule;
      for (const auto& [label, text] : footnotes_) {
        body_ += "#text(size: 8.5pt)[#super[" + markup_escape(label) + "] " + text + "]\\\n";
      }
    }
    return {std::move(body_), std::move(images_)};
  }

 private:
  // Text right after an embedded call would go on with it: "(" passes more arguments and "."
  // names a field. Escaped, either stays text.
  static void append_text(std::string& out, const std::string& escaped) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // After a link ending in "]", the text "(see below)" becomes "\(see below)". A full stop
    // counts only before a letter, so ".pdf" is escaped and the end of a sentence is not. An
    // opening "[" needs no test, since markup_escape has already put a backslash before it.
    const bool continues = !escaped.empty() && (escaped[0] == '(' || (escaped[0] == '.' && escaped.size() > 1 && letter(escaped[1])));
    if (continues && !out.empty() && (out.back() == ')' || out.back() == ']')) out += '\\';
    out += escaped;
  }

  // The innermost open buffer wins, so the order of the tests matters: a cell inside a quote must
  // fill the cell, not the quote. The reference holds only until the next change of cell, footnote
  // or quote state, so it is fetched anew for each write.
  std::string& target() {
    if (cell_) return *cell_;
    if (footnote_label_) return footnote_;
    if (in_quote_) return quote_;
    return body_;
  }

  // Tightness is stored on the list, two levels above the paragraph. Such paragraphs write no
  // newlines, which keeps an item's text on the line of its "-" or "+".
  static bool in_tight_list(cmark_node* paragraph) {
    cmark_node* item = cmark_node_parent(paragraph);
    if (!item) return false;
    MdKind k = md_kind(item);
    if (k != MdKind::Item && k != MdKind::TaskItem) return false;
    cmark_node* list = cmark_node_parent(item);
    return list && cmark_node_get_list_tight(list);
  }

  // Clearing the marker after the first write keeps a later paragraph of the same item from
  // getting a second box.
  void write_task_marker() {
    if (!task_marker_) return;
    target() += *task_marker_ ? "\u2611 " : "\u2610 ";
    task_marker_.reset();
  }

  // True when the node's children are to be skipped.
  bool handle(cmark_node* n, bool enter) {
    switch (md_kind(n)) {
      case MdKind::Paragraph:
        if (in_tight_list(n)) break;
        // Written on the way in and on the way out, so two paragraphs in a row have "\n\n" between
        // them, the blank line that Typst needs to part them.
        target() += "\n";
        if (enter) write_task_marker();
        break;
      case MdKind::Heading:
        if (enter) {
          // Levels 4 to 6 become 3, the deepest level the preamble styles.
          int level = cmark_node_get_heading_level(n);
          body_ += "\n#heading(level: " + std::to_string(level <= 1 ? 1 : level == 2 ? 2 : 3) + ")[";
        } else {
          body_ += "]\n";
        }
        break;
      case MdKind::BlockQuote:
        if (enter) {
          quote_.clear();
          in_quote_ = true;
        } else {
          // Must run before the flag is cleared and needs the complete quote, since the colours
          // are chosen from its text.
          write_callout();
          in_quote_ = false;
        }
        break;
      case MdKind::CodeBlock:
        if (enter) write_code(n);
        break;
      case MdKind::List:
        if (enter) {
          // One entry per open list, true when ordered. The depth gives the indentation of items,
          // and the last entry gives their marker.
          lists_.push_back(cmark_node_get_list_type(n) == CMARK_ORDERED_LIST);
        } else {
          if (!lists_.empty()) lists_.pop_back();
          if (lists_.empty()) target() += "\n";
        }
        break;
      case MdKind::Item:
      case MdKind::TaskItem:
        if (enter) {
          std::string& t = target();
          t += "\n";
          // Two spaces for each list beyond the first, so an item in a third-level list is
          // indented by four. Typst reads this indentation as nesting.
          for (std::size_t i = 1; i < lists_.size(); ++i) t += "  ";
          // Typst numbers "+" items itself, so the source's own numbers are not written.
          t += (!lists_.empty() && lists_.back()) ? "+ " : "- ";
          if (md_kind(n) == MdKind::TaskItem) {
            task_marker_ = cmark_gfm_extensions_get_tasklist_item_checked(n);
            cmark_node* list = cmark_node_parent(n);
            // In a tight list the paragraph is skipped and would never write the box, so it is
            // written here. In a loose list it waits until the paragraph has put out its newline.
            if (list && cmark_node_get_list_tight(list)) write_task_marker();
          }
        }
        break;
      case MdKind::FootnoteDef:
        if (enter) {
          // The parser numbers references by first use and puts the definitions at the end in that
          // order, so counting them gives the same labels as the references carry.
          footnote_label_ = std::to_string(footnotes_.size() + 1);
          footnote_.clear();
        } else if (footnote_label_) {
          footnotes_.emplace_back(*footnote_label_, std::string(core::trim(footnote_)));
          footnote_label_.reset();
        }
        break;
      case MdKind::Table:
        if (enter) {
          // At least one column, so that the header slice and the column list in write_table are
          // never built from zero.
          columns_ = std::max<std::size_t>(1, cmark_gfm_extensions_get_table_columns(n));
          cells_.clear();
        } else {
          write_table();
        }
        break;
      case MdKind::TableCell:
        if (enter) {
          // An engaged but empty string still counts as a cell. Blank cells are therefore stored
          // too, and the flat list stays aligned with the columns.
          cell_.emplace();
        } else if (cell_) {
          cells_.push_back(std::move(*cell_));
          cell_.reset();
        }
        break;
      case MdKind::Emph: target() += "_"; break;
      case MdKind::Strong: target() += "*"; break;
      case MdKind::Strike: target() += enter ? "#strike[" : "]"; break;
      case MdKind::Link:
        if (enter) {
          const char* url = cmark_node_get_url(n);
          target() += "#link(\"" + markup_string_escape(url ? url : "") + "\")[";
        } else {
          target() += "]";
        }
        break;
      case MdKind::Image:
        if (enter) write_image(n);
        return enter;  // the alternative text is written nowhere
      case MdKind::HtmlBlock: {
        std::string_view lit = cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "";
        std::size_t pos = 0;
        // Each line is judged separately, so in "<div>", "hello", "</div>" the middle line
        // survives while both tag lines are dropped.
        while (pos < lit.size()) {
          std::size_t nl = lit.find('\n', pos);
          std::size_t end = nl == std::string_view::npos ? lit.size() : nl + 1;
          raw_html(lit.substr(pos, end - pos));
          pos = end;
        }
        break;
      }
      case MdKind::HtmlInline:
        raw_html(cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "");
        break;
      case MdKind::Text: text(cmark_node_get_literal(n) ? cmark_node_get_literal(n) : ""); break;
      case MdKind::Code: {
        const char* lit = cmark_node_get_literal(n);
        // The code travels inside a quoted string passed to raw, so it takes string escaping;
        // markup escaping would show its backslashes.
        target() += "#box(fill: rgb(\"#fdf2f8\"), radius: 4pt, inset: (x: 4pt, y: 0.5pt), text(fill: "
                    "rgb(\"#9d174d\"), raw(\"" +
                    markup_string_escape(lit ? lit : "") + "\")))";
        break;
      }
      case MdKind::FootnoteRef: {
        if (!enter) break;  // not a leaf to the iterator: it is seen on the way in and out
        const char* lit = cmark_node_get_literal(n);
        target() += "#super[" + markup_escape(lit ? lit : "") + "]";
        break;
      }
      case MdKind::SoftBreak: target() += " "; break;
      case MdKind::LineBreak: target() += " \\\n"; break;
      case MdKind::ThematicBreak: body_ += kRule; break;
      default: break;
    }
    return false;
  }

  void text(std::string_view t) {
    // Cells skip the status split because write_table looks for a badge in the finished cell as a
    // whole.
    if (cell_) {
      append_text(*cell_, markup_escape(t));
      return;
    }
    // The label and value must arrive in one text node, which is why the tree merges neighbours.
    // The value becomes a badge only if its wording maps to a chip colour; otherwise the whole
    // line is written as ordinary text.
    if (auto split = split_status_line(t)) {
      if (auto badge = status_badge_markup(split->second)) {
        target() += "*" + markup_escape(split->first) + ":* " + *badge;
        return;
      }
    }
    append_text(target(), markup_escape(t));
  }

  void raw_html(std::string_view fragment) {
    std::string s(fragment);
    // Line breaks are replaced before the tag test below, or a lone "<br>" would be dropped like
    // any other tag. Only these three lower-case spellings count.
    for (std::string_view br : {"<br>", "<br/>", "<br />"}) {
      std::size_t pos = 0;
      while ((pos = s.find(br, pos)) != std::string::npos) {
        s.replace(pos, br.size(), "\n");
        pos += 1;
      }
    }
    std::string_view rest = core::trim_start(s);
    // A fragment that still opens with a tag is dropped whole, along with any text after the tag
    // on that line.
    if (!rest.empty() && rest.front() == '<') return;
    append_text(target(), markup_escape(s));
  }

  void write_code(cmark_node* n) {
    std::string lang;
    const char* info = cmark_node_get_fence_info(n);
    // The language is the first word of the fence info, so "cpp title=x" gives "cpp". Indented
    // blocks have no info and get no lang argument.
    if (is_fenced(n) && info) {
      std::string_view i = core::trim_start(info);
      std::size_t end = 0;
      while (end < i.size() && i[end] != ' ' && i[end] != '\t' && i[end] != '\n') ++end;
      lang = std::string(i.substr(0, end));
    }
    std::string_view code = cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "";
    while (!code.empty() && code.back() == '\n') code.remove_suffix(1);
    std::string& t = target();
    t += "\n#raw(block: true, ";
    if (!lang.empty()) t += "lang: \"" + markup_string_escape(lang) + "\", ";
    t += "\"" + markup_string_escape(code) + "\")\n";
  }

  // Writes straight to the body, because target() still points at the quote being closed. The
  // quote is markup already and goes in without escaping. Text that matches no callout kind keeps
  // the blue colours.
  void write_callout() {
    std::string_view text = core::trim(quote_);
    const char *fill = "#eff6ff", *bar = "#3b82f6", *ink = "#1e3a8a";
    switch (callout_kind(text)) {
      case CalloutKind::Error: fill = "#fef2f2", bar = "#dc2626", ink = "#991b1b"; break;
      case CalloutKind::Warn: fill = "#fffbeb", bar = "#d97706", ink = "#92400e"; break;
      case CalloutKind::Success: fill = "#f0fdf4", bar = "#16a34a", ink = "#166534"; break;
      case CalloutKind::None: break;
    }
    body_ += std::string("\n#block(fill: rgb(\"") + fill + "\"), stroke: (left: 4pt + rgb(\"" + bar +
             "\")), radius: (right: 6pt), inset: 8pt, width: 100%, text(fill: rgb(\"" + ink + "\"))[" +
             std::string(text) + "])\n";
  }

  void write_table() {
    std::string t = "\n#table(columns: (";
    for (std::size_t i = 0; i < columns_; ++i) {
      if (i) t += ", ";
      t += "1fr";
    }
    t += kTableHead;
    // Cells form one flat list, row after row. With 2 columns and 6 cells, the first 2 become the
    // header and the other 4 fill two rows, wrapped by the engine from the column count.
    std::size_t h = std::min(cells_.size(), columns_);
    t += "table.header(";
    for (std::size_t i = 0; i < h; ++i) {
      if (i) t += ", ";
      t += "[#text(fill: white, weight: 600)[" + std::string(core::trim(cells_[i])) + "]]";
    }
    t += "),\n";
    for (std::size_t i = h; i < cells_.size(); ++i) {
      std::string cell(core::trim(cells_[i]));
      std::string u;
      for (char c : cell) {
        // Cells hold escaped text, so "in\-progress" must lose its backslash before it can match a
        // status. The copy is used for the badge alone; a cell without one is written as stored.
        if (c != '\\') u += c;
      }
      std::optional<std::string> badge;
      // Long cells are prose, not a status. Cells with inline code or a link are left out because
      // the badge escapes its text and would print their markup literally.
      if (core::char_count(u) <= 32 && u.find("#box") == std::string::npos && u.find("#link") == std::string::npos) {
        badge = status_badge_markup(u);
      }
      t += "[" + (badge ? *badge : cell) + "],\n";
    }
    t += ")\n";
    body_ += t;
  }

  // Stands in for an image that can't be embedded, so a missing or unsupported picture leaves a
  // note and the rest of the document still gets built.
  void placeholder(const std::string& message) {
    body_ += "\n#text(fill: rgb(\"#94a3b8\"), style: \"italic\", size: 8.5pt)[" + markup_escape(message) + "]\n";
  }

  void write_image(cmark_node* n) {
    std::string url = cmark_node_get_url(n) ? cmark_node_get_url(n) : "";
    if (url.starts_with("http://") || url.starts_with("https://")) {
      placeholder("[external image not embedded: " + url + "]");
      return;
    }
    std::filesystem::path path(url);
    if (!path.is_absolute()) path = base_ / path;
    std::optional<std::string> bytes = read_file(path);
    if (!bytes) {
      placeholder("[image not found: " + url + "]");
      return;
    }
    // Measured on the file as read, before any webp conversion.
    if (bytes->size() > kMarkupImageLimit) {
      placeholder("[image too large (>3MB): " + url + "]");
      return;
    }
    // Taken before the type is known, so an unsupported file uses up a number. Gaps do no harm, as
    // names need only be unique.
    std::uint64_t number = g_image_counter.fetch_add(1, std::memory_order_relaxed);
    std::string file = path.filename().string();
    std::size_t dot = file.rfind('.');
    // A leading dot is not an extension: ".png" has none and is reported as unsupported, while
    // "shot.PNG" gives "png".
    std::string ext = (dot == std::string::npos || dot == 0) ? std::string() : core::ascii_lower(file.substr(dot + 1));
    std::string name = "/img" + std::to_string(number) + ".";
    if (ext == "png" || ext == "jpg" || ext == "gif" || ext == "svg") {
      name += ext;
    } else if (ext == "jpeg") {
      name += "jpg";
    } else if (ext == "webp") {
      auto png = webp_to_png(*bytes);
      if (!png) {
        placeholder((png.error() == WebpFail::Decode ? "[unreadable webp: " : "[webp transcode failed: ") + url + "]");
        return;
      }
      bytes = std::move(*png);
      name += "png";
    } else {
      placeholder("[unsupported image type: " + url + "]");
      return;
    }
    // The markup must be written before the name is moved into the image list. Both have to carry
    // the same name, since that is how the engine finds the bytes.
    body_ += "\n#image(\"" + markup_string_escape(name) + "\", width: 100%)\n";
    images_.push_back({std::move(name), std::move(*bytes)});
  }

  // Held by reference, so the caller's path must outlive the writer.
  const std::filesystem::path& base_;
  std::string body_;
  std::string quote_;
  bool in_quote_ = false;
  std::string footnote_;
  std::optional<std::string> footnote_label_;
  std::optional<std::string> cell_;
  std::optional<bool> task_marker_;
  std::vector<bool> lists_;
  std::vector<std::string> cells_;
  std::size_t columns_ = 1;
  std::vector<std::pair<std::string, std::string>> footnotes_;
  std::vector<MarkupImage> images_;
};

}  // namespace

// One less than the array size leaves out the closing zero byte.
const std::string_view kMarkupPreamble{kPreamble, sizeof(kPreamble) - 1};

// Puts a backslash before characters that Typst could read as markup, so "a_b #1" becomes "a\_b
// \#1". Working bytewise is fine for UTF-8, as no byte of a multi-byte character equals one of
// these. Parentheses and full stops are not covered; append_text handles them where they matter.
std::string markup_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '"': case '#': case '$': case '\'': case '*': case '+': case '-': case '/': case '<':
      case '=': case '>': case '@': case '[': case '\\': case ']': case '_': case '`': case '~':
        out += '\\';
        break;
      default: break;
    }
    out += c;
  }
  return out;
}

// For text inside a quoted Typst string, where only the backslash and the double quote are
// special: C:\tmp becomes C:\\tmp.
std::string markup_string_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Takes plain text, not markup, because it escapes the label itself. A new ChipColor needs its own
// case here, or empty colour strings would reach the engine.
std::optional<std::string> status_badge_markup(std::string_view text) {
  std::optional<ChipColor> kind = status_chip_kind(text);
  if (!kind) return std::nullopt;
  const char *fill = "", *edge = "", *ink = "";
  switch (*kind) {
    case ChipColor::Red: fill = "#fee2e2", edge = "#fecaca", ink = "#b91c1c"; break;
    case ChipColor::Amber: fill = "#fef3c7", edge = "#fde68a", ink = "#b45309"; break;
    case ChipColor::Blue: fill = "#dbeafe", edge = "#bfdbfe", ink = "#1d4ed8"; break;
    case ChipColor::Green: fill = "#dcfce7", edge = "#bbf7d0", ink = "#15803d"; break;
  }
  return std::string("#box(fill: rgb(\"") + fill + "\"), stroke: 0.5pt + rgb(\"" + edge +
         "\"), radius: 9pt, inset: (x: 7pt, y: 1.5pt), text(fill: rgb(\"" + ink + "\"), size: 8.5pt, weight: 600)[" +
         markup_escape(core::trim(text)) + "])";
}

TypesetMarkup markdown_to_typeset_markup(std::string_view markdown, std::string_view title,
                                         const std::filesystem::path& base_folder) {
  // The parser passes bytes of code blocks through as they are; the engine reads UTF-8 only.
  MarkdownTree tree(core::is_valid_utf8(markdown) ? std::string(markdown) : core::from_utf8_lossy(markdown));
  // The tree is a named local because the writer walks nodes it owns; the result holds its own
  // strings and outlives it.
  return MarkupWriter(title, base_folder).run(tree.root());
}

// Gives the next number without using it up. Another build may take that number right after, so it
// is a prediction only while no other build runs.
std::uint64_t peek_markup_image_counter() { return g_image_counter.load(std::memory_order_relaxed); }

Result<std::string> compile_markup_pdf(std::string_view markup,
                                       const std::vector<MarkupImage>& images) {
  // The toolkit's set, by the keys the engine maps its families on.
  typeset::FontFiles toolkit;
  auto bytes_of = [](ui::EmbeddedFont which) {
    ui::FontBytes f = ui::embedded_font(which);
    // A font that is not available gives an empty string, so its key is still present in the map.
    if (!f) return std::string();
    return std::string(reinterpret_cast<const char*>(f->data()), f->size());
  };
  toolkit["Hack"] = bytes_of(ui::EmbeddedFont::HackRegular);
  // Keys are the names the engine looks up, not a description of the bytes: this one carries the
  // symbols font.
  toolkit["Ubuntu-Light"] = bytes_of(ui::EmbeddedFont::SymbolsDejaVu);
  toolkit["NotoEmoji-Regular"] = std::string(typeset::symbol_font_bytes());
  auto pdf = typeset::compile_markup_pdf(markup, images, toolkit, colorize_code);
  if (!pdf) return std::unexpected(std::move(pdf.error()));
  return std::move(*pdf);
}

}  // namespace drav::relay
