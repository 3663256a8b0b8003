// Layout of the document on A4 pages and its output through cairo's PDF surface.
#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>

#include "drav/core/image_decode.h"
#include "drav/core/thread.h"
#include "fonts.h"
#include "markup.h"
#include "pdf_module.h"

namespace drav::typeset {

namespace {

// Pango lengths are ints in 1/1024 pt: a length from the markup too large for one is clamped
// rather than overflowed.
int pango_units(double pt) {
  // 11 pt becomes 11264 units. 3,000,000 pt would be 3,072,000,000, which is past INT_MAX, and
  // comes back as INT_MAX.
  const double u = pt * PANGO_SCALE;
  // NaN has to be caught first: it fails both comparisons below, and casting it to int is
  // undefined.
  if (std::isnan(u)) return 0;
  if (u >= double(INT_MAX)) return INT_MAX;
  if (u <= double(INT_MIN)) return INT_MIN;
  return int(u);
}

// A4 in points, at 72 to the inch: 210 mm / 25.4 * 72 = 595.28 and 297 mm / 25.4 * 72 = 841.89.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;

// An error met during layout, thrown up through the nested flow calls. render_markup_pdf catches
// it and words it like a parse error.
struct Fail {
  SourcePos pos;
  std::string message;
};

// The style in force for a piece of text. A nested element copies its parent's style and changes
// the copy, so nothing has to be restored when it ends. box and link are indexes into the
// Layouter's boxes_ and links_, with -1 for none.
struct InlineStyle {
  std::string families;
  double size = 11;
  Color fill;
  int weight = 400;
  bool italic = false;
  bool strike = false;
  int super_depth = 0;
  int box = -1;  // the inline box the text sits in
  int link = -1;
};

// Text in one style. A paragraph is gathered as a list of runs, and make_layout turns each run's
// style into attributes over its byte range.
struct Run {
  std::string text;
  InlineStyle style;
};

// Background and borders of one block. It holds no vertical position, since a block may run over
// several pages; draw_decos works out the height on each page from the fragments that carry the
// block's id.
struct Deco {
  std::optional<Color> fill;
  double radius[4] = {0, 0, 0, 0};  // top-left, top-right, bottom-right, bottom-left
  std::optional<Stroke> left, bottom, top, right;
  double x0 = 0, x1 = 0;
};

// The smallest piece that paginate moves: a text line, a table row, an image, a rule or a block's
// padding. It is never split. draw gets the top y only after pagination, so its x position and
// content are captured when the fragment is made.
struct Frag {
  double height = 0;
  double gap = 0;  // space above, dropped at the top of a page
  std::function<void(cairo_t*, double)> draw;
  // Indexes of the enclosing blocks in decos_, outermost first.
  std::vector<int> decos;
  int table = -1;
  bool header = false;
  // Shared by the body rows of a table, null when the table has no header.
  std::shared_ptr<Frag> repeat_header;
  int keep_span = 0;  // on a heading's first fragment: its fragments, kept with what follows
};

using LayoutPtr = std::shared_ptr<PangoLayout>;

// Takes over the reference that pango_layout_new returns. The draw closures hold copies of the
// pointer, so a layout lives until the last fragment using it is gone.
LayoutPtr own(PangoLayout* l) {
  return LayoutPtr(l, [](PangoLayout* p) { g_object_unref(p); });
}

// A missing key, or a value that is not a length, gives the fallback unchanged and no error.
// block() relies on this when it passes -1 to learn that `above` was not given.
double length_arg(const Node& n, const char* key, double font_size, double avail, double fallback) {
  auto it = n.args.find(key);
  if (it == n.args.end() || it->second.kind() != Value::Len) return fallback;
  return std::get<Length>(it->second.v).resolve(font_size, avail);
}

std::optional<Color> color_arg(const Node& n, const char* key) {
  auto it = n.args.find(key);
  if (it == n.args.end() || it->second.kind() != Value::Col) return std::nullopt;
  return std::get<Color>(it->second.v);
}

// Sides of an inset or a radius: a length for all, or a dictionary of sides.
struct Sides {
  double left = 0, top = 0, right = 0, bottom = 0;
};

Sides sides_arg(const Node& n, const char* key, double font_size) {
  Sides s;
  auto it = n.args.find(key);
  if (it == n.args.end()) return s;
  if (it->second.kind() == Value::Len) {
    double v = std::get<Length>(it->second.v).resolve(font_size);
    return {v, v, v, v};
  }
  if (it->second.kind() != Value::Dic) return s;
  for (const auto& [k, v] : *std::get<std::shared_ptr<Dict>>(it->second.v)) {
    // An entry that is not a length is passed over, and its sides keep the value they had.
    if (v.kind() != Value::Len) continue;
    double d = std::get<Length>(v.v).resolve(font_size);
    if (k == "x") s.left = s.right = d;
    else if (k == "y") s.top = s.bottom = d;
    else if (k == "left") s.left = d;
    else if (k == "right") s.right = d;
    else if (k == "top") s.top = d;
    else if (k == "bottom") s.bottom = d;
    else if (k == "rest") s = {d, d, d, d};
  }
  return s;
}

std::optional<Stroke> as_stroke(const Value& v) {
  if (v.kind() == Value::Strk) return std::get<Stroke>(v.v);
  if (v.kind() == Value::Len) return Stroke{std::get<Length>(v.v).pt, Color{0, 0, 0, 1}};
  if (v.kind() == Value::Col) return Stroke{1, std::get<Color>(v.v)};
  return std::nullopt;
}

void set_color(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Leaves a closed path for the caller to fill or stroke. A radius is capped at half the shorter
// side so that corners cannot overlap: 8 on a box of 40 by 10 becomes 5.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, const double r[4]) {
  double tl = std::min({r[0], w / 2, h / 2}), tr = std::min({r[1], w / 2, h / 2});
  double br = std::min({r[2], w / 2, h / 2}), bl = std::min({r[3], w / 2, h / 2});
  // Starts without a current point; otherwise the first arc would be joined by a line to wherever
  // the last path ended.
  cairo_new_sub_path(cr);
  // The arcs run clockwise from the top right corner, as y points down, and cairo_arc draws the
  // straight edge from the end of the one before.
  cairo_arc(cr, x + w - tr, y + tr, tr, -M_PI / 2, 0);
  cairo_arc(cr, x + w - br, y + h - br, br, 0, M_PI / 2);
  cairo_arc(cr, x + bl, y + h - bl, bl, M_PI / 2, M_PI);
  cairo_arc(cr, x + tl, y + tl, tl, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Declared ahead because it and has_block_child call each other for styled content.
bool is_block_level(const Node& n);

bool has_block_child(const Content& c) {
  for (const Node& n : c) {
    if (is_block_level(n)) return true;
  }
  return false;
}

bool is_block_level(const Node& n) {
  switch (n.kind) {
    case NodeKind::Heading: case NodeKind::Item: case NodeKind::Block: case NodeKind::Table:
    case NodeKind::Image: case NodeKind::Line: case NodeKind::Parbreak:
      return true;
    case NodeKind::Raw: return n.block;
    // A styled node counts as what it holds: coloured words stay in the paragraph, while a heading
    // inside makes flow() go down into the node as a block.
    case NodeKind::Styled: return has_block_child(n.children);
    default: return false;
  }
}

struct BoxLook {
  std::optional<Color> fill;
  std::optional<Stroke> stroke;
  double radius = 0;
};

// A box's bytes in the text of one layout, end exclusive. The look is a copy, so drawing needs
// nothing from the Layouter's boxes_.
struct BoxRange {
  std::size_t start, end;
  int id;
  BoxLook look;
};

// One laid-out line at its baseline, with the inline boxes that fall in it drawn behind it.
void show_line(cairo_t* cr, PangoLayoutLine* line, double x, double baseline, const std::vector<BoxRange>& boxes) {
  if (!boxes.empty()) {
    PangoRectangle ink, logical;
    pango_layout_line_get_extents(line, &ink, &logical);
    // Pango measures from the baseline with y downwards, so logical.y is negative for the part
    // above it and the sum is the top of the line.
    double top = baseline + logical.y / double(PANGO_SCALE);
    double h = logical.height / double(PANGO_SCALE);
    std::size_t ls = std::size_t(line->start_index), le = ls + std::size_t(line->length);
    for (const BoxRange& b : boxes) {
      // Boxes and lines both count bytes of the whole layout text. For a line of bytes 10 to 30
      // and a box of 25 to 40, this line draws 25 to 30 and the next one draws the rest.
      std::size_t s0 = std::max(b.start, ls), s1 = std::min(b.end, le);
      if (s0 >= s1) continue;
      int xa = 0, xb = 0;
      pango_layout_line_index_to_x(line, int(s0), FALSE, &xa);
      pango_layout_line_index_to_x(line, int(s1), FALSE, &xb);
      // In right-to-left text a later byte lies further left, so the ends may come out swapped.
      if (xb < xa) std::swap(xa, xb);
      double bx = x + xa / double(PANGO_SCALE), bw = (xb - xa) / double(PANGO_SCALE);
      double r[4] = {b.look.radius, b.look.radius, b.look.radius, b.look.radius};
      rounded_rect(cr, bx, top + 0.5, bw, h - 1, r);
      if (b.look.fill) {
        set_color(cr, *b.look.fill);
        cairo_fill_preserve(cr);
      }
      if (b.look.stroke) {
        set_color(cr, b.look.stroke->color);
        cairo_set_line_width(cr, b.look.stroke->thickness);
        cairo_stroke_preserve(cr);
      }
      // Fill and stroke both keep the path so that they can share it. It has to be dropped here,
      // or it would still be there for the next box.
      cairo_new_path(cr);
    }
  }
  cairo_move_to(cr, x, baseline);
  pango_cairo_show_layout_line(cr, line);
}

// Owns the decoded images. The draw closures hold the same pointers without a reference of their
// own, so this has to live until the last page is drawn.
struct Surfaces {
  std::vector<cairo_surface_t*> images;
  std::vector<RsvgHandle*> svgs;
  ~Surfaces() {
    for (auto* s : images) cairo_surface_destroy(s);
    for (auto* h : svgs) g_object_unref(h);
  }
};

// Turns the document tree into a flat list of fragments in reading order, with tables beside it
// for decorations, links and boxes. Call run() before reading frags(). Pages play no part yet, as
// paginate() places the fragments later. The document, the images and the colouriser are held by
// reference and must outlive this object.
class Layouter {
 public:
  Layouter(const Document& doc, const std::vector<MarkupImage>& images, PangoContext* ctx,
           const CodeColorizer& colorize)
      : doc_(doc), images_(images), ctx_(ctx), colorize_(colorize) {
    // Without a margin from the document it is 2.5 cm on each side: 2.5 * 72 / 2.54 = 70.87 pt.
    margin_x_ = doc.margin_set ? doc.margin_x : 2.5 * 72 / 2.54;
    margin_y_ = doc.margin_set ? doc.margin_y : 2.5 * 72 / 2.54;
    base_.families = doc.text.families;
    base_.size = doc.text.size;
    base_.fill = doc.text.fill;
    // Show rules without a transform only change text settings; of several for the same element
    // the last one wins, as it overwrites the pointer. Rules with a transform are found by
    // show_for.
    for (const ShowRule& r : doc.shows) {
      if (r.selector.element == "raw" && !r.transform) raw_text_ = &r.set_text;
      if (r.selector.element == "link" && !r.transform) link_text_ = &r.set_text;
    }
  }

  // With the default margins this is 595.28 - 2 * 70.87 = 453.55 pt.
  double content_width() const { return kPageWidth - 2 * margin_x_; }
  double content_top() const { return margin_y_; }
  double content_bottom() const { return kPageHeight - margin_y_; }

  void run() {
    Ctx c{margin_x_, content_width(), base_, {}};
    flow(doc_.body, c);
  }

  std::vector<Frag>& frags() { return frags_; }
  std::vector<Deco>& decos() { return decos_; }
  std::vector<std::string>& links() { return links_; }

 private:
  // Where content is set: left edge, width, inherited style and enclosing blocks. It is passed
  // down as const and copied before a change, so an indent or a style never leaks to the siblings
  // that follow.
  struct Ctx {
    double x0;
    double width;
    InlineStyle style;
    std::vector<int> decos;
  };

  double block_spacing(const InlineStyle& s) const { return 1.2 * s.size; }

  // Fragments enter the list only through here, which gives them the ids of their enclosing
  // blocks. The first one after a block's top padding loses its gap, so that content starts right
  // at the inset.
  void push(Frag f, const Ctx& c) {
    f.decos = c.decos;
    if (first_in_container_) {
      f.gap = 0;
      first_in_container_ = false;
    }
    frags_.push_back(std::move(f));
  }

  // The space between two blocks is the larger of what the upper wants below and the lower wants
  // above, not the sum: 13.2 pending and 20 asked for gives 20. A negative `above` stands for the
  // default spacing. The pending space is used up here, and the caller must put next_gap_ on its
  // first fragment.
  void gap_for_block(double above, const InlineStyle& s) {
    next_gap_ = std::max(pending_below_, above < 0 ? block_spacing(s) : above);
    pending_below_ = 0;
  }

  // --- inline content to runs -------------------------------------------------------
  void apply_text_args(const std::map<std::string, Value>& args, InlineStyle& s) {
    for (const auto& [k, v] : args) {
      if (k == "fill" && v.kind() == Value::Col) s.fill = std::get<Color>(v.v);
      else if (k == "size" && v.kind() == Value::Len) s.size = std::get<Length>(v.v).resolve(s.size);
      else if (k == "weight" && v.kind() == Value::Int) s.weight = int(std::get<std::int64_t>(v.v));
      else if (k == "style" && v.kind() == Value::Str) s.italic = std::get<std::string>(v.v) == "italic";
      else if (k == "font") {
        if (v.kind() == Value::Str) s.families = std::get<std::string>(v.v);
        else if (v.kind() == Value::Arr) {
          // A list of fonts becomes one string such as "A,B", the form in which Pango takes
          // families in order of preference.
          std::string f;
          for (const Value& x : *std::get<std::shared_ptr<Array>>(v.v)) {
            if (x.kind() != Value::Str) continue;
            if (!f.empty()) f += ",";
            f += std::get<std::string>(x.v);
          }
          s.families = f;
        }
      }
    }
  }

  // Code is set in Hack at 0.8 of the size around it, so 11 pt becomes 8.8 pt. The document's own
  // rule for raw comes last and can override both; a relative size in it works from the 8.8.
  InlineStyle raw_style(InlineStyle s) {
    s.families = "Hack";
    s.size = 0.8 * s.size;
    if (raw_text_) apply_text_args(*raw_text_, s);
    return s;
  }

  // Flattens a tree of inline nodes into runs, appended in reading order. The styles are copied on
  // the way down, while links and boxes are entered in their tables as they are met.
  void inline_runs(const Content& c, const InlineStyle& s, std::vector<Run>& out) {
    for (const Node& n : c) {
      switch (n.kind) {
        case NodeKind::Text: out.push_back({n.text, s}); break;
        case NodeKind::Space: out.push_back({" ", s}); break;
        // U+2028 is the Unicode line separator: Pango breaks the line there without starting a new
        // paragraph. collapse() compares against this exact text.
        case NodeKind::Linebreak: out.push_back({"\u2028", s}); break;
        case NodeKind::Strong: {
          InlineStyle t = s;
          // Strong adds to the weight in force: 400 becomes 700, and strong inside strong stops at
          // 900.
          t.weight = std::min(900, t.weight + 300);
          inline_runs(n.children, t, out);
          break;
        }
        case NodeKind::Emph: {
          InlineStyle t = s;
          // Emphasis toggles, so emphasised words inside italic text stand upright.
          t.italic = !t.italic;
          inline_runs(n.children, t, out);
          break;
        }
        case NodeKind::Strike: {
          InlineStyle t = s;
          t.strike = true;
          inline_runs(n.children, t, out);
          break;
        }
        case NodeKind::Super: {
          InlineStyle t = s;
          t.super_depth++;
          inline_runs(n.children, t, out);
          break;
        }
        case NodeKind::Link: {
          InlineStyle t = s;
          if (link_text_) apply_text_args(*link_text_, t);
          // The id is the index that the push_back on the next line fills, so it must be taken
          // before it.
          t.link = int(links_.size());
          links_.push_back(n.text);
          inline_runs(n.children, t, out);
          break;
        }
        case NodeKind::Styled: {
          InlineStyle t = s;
          apply_text_args(n.args, t);
          inline_runs(n.children, t, out);
          break;
        }
        case NodeKind::Box: {
          InlineStyle t = s;
          BoxLook look;
          look.fill = color_arg(n, "fill");
          if (auto it = n.args.find("stroke"); it != n.args.end()) look.stroke = as_stroke(it->second);
          look.radius = length_arg(n, "radius", s.size, 0, 0);
          t.box = int(boxes_.size());
          boxes_.push_back(look);
          std::size_t first = out.size();
          // A thin space at each end pads the box. Both carry the box's style, so the background
          // covers them, and collapse() does not count U+2009 as a space to trim.
          out.push_back({"\u2009", t});
          inline_runs(n.children, t, out);
          out.push_back({"\u2009", t});
          // A box does not break across lines.
          for (std::size_t k = first; k < out.size(); ++k) {
            // The search goes on from the same p: the space there has been replaced by U+00A0,
            // whose bytes do not match again.
            for (std::size_t p = 0; (p = out[k].text.find(' ', p)) != std::string::npos;) out[k].text.replace(p, 1, "\u00a0");
          }
          break;
        }
        case NodeKind::Raw: out.push_back({n.text, raw_style(s)}); break;
        case NodeKind::Heading: case NodeKind::Item: case NodeKind::Block: case NodeKind::Table:
        case NodeKind::Image: case NodeKind::Line: case NodeKind::Parbreak: case NodeKind::TableHeader:
          // Inline places (table cells, headings) flatten their blocks to text.
          inline_runs(n.children, s, out);
          break;
      }
    }
  }

  // Typst-like white space: runs of spaces collapse, the ends are trimmed.
  static void collapse(std::vector<Run>& runs) {
    // Starting as true drops the leading spaces. The flag is carried from run to run, so "a "
    // followed by " b" keeps one space, in the style of the first run.
    bool last_space = true;
    for (Run& r : runs) {
      std::string t;
      // Going byte by byte works for UTF-8, since these four values never occur inside a longer
      // sequence.
      for (char ch : r.text) {
        bool sp = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
        if (sp) {
          if (!last_space) t += ' ';
          last_space = true;
        } else {
          t += ch;
          last_space = false;
        }
      }
      // Spaces right after a forced line break are dropped, as they are at the start of the text.
      if (r.text == "\u2028") last_space = true;
      r.text = std::move(t);
    }
    // Trailing spaces may be spread over several runs, so this goes back until a run still has
    // text after trimming.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
      while (!it->text.empty() && it->text.back() == ' ') it->text.pop_back();
      if (!it->text.empty()) break;
    }
  }

  // link_ranges and link_ids run in parallel: range k leads to links_[link_ids[k]]. The ranges
  // count bytes of the layout's text after collapsing, not of the markup.
  struct Para {
    LayoutPtr layout;
    std::vector<std::pair<std::size_t, std::size_t>> link_ranges;
    std::vector<int> link_ids;
    std::vector<BoxRange> boxes;
  };

  // Joins the runs into one text and lays each run's style over its bytes as Pango attributes. The
  // runs are taken by value because collapse() rewrites them; byte offsets are counted only after
  // that, or they would not fit the final text.
  Para make_layout(std::vector<Run> runs, double width, bool wrap_chars = false) {
    collapse(runs);
    std::string text;
    PangoAttrList* attrs = pango_attr_list_new();
    Para para;
    for (const Run& r : runs) {
      if (r.text.empty()) continue;
      guint start = guint(text.size());
      text += r.text;
      guint end = guint(text.size());
      // The attribute list takes ownership of what is inserted, so the attributes made below are
      // not freed one by one.
      auto add = [&](PangoAttribute* a) {
        a->start_index = start;
        a->end_index = end;
        pango_attr_list_insert(attrs, a);
      };
      const InlineStyle& s = r.style;
      double size = s.size;
      // Each level of superscript shrinks the text to 0.6: 11 pt, then 6.6, then 3.96. The rise
      // below is taken from the unshrunk size, 0.35 * 11 = 3.85 pt at whatever depth.
      for (int k = 0; k < s.super_depth; ++k) size *= 0.6;
      add(pango_attr_family_new(s.families.c_str()));
      add(pango_attr_size_new_absolute(pango_units(size)));
      add(pango_attr_weight_new(PangoWeight(std::clamp(s.weight, 100, 1000))));
      add(pango_attr_style_new(s.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL));
      add(pango_attr_foreground_new(guint16(s.fill.r * 65535), guint16(s.fill.g * 65535), guint16(s.fill.b * 65535)));
      if (s.fill.a < 1) add(pango_attr_foreground_alpha_new(guint16(s.fill.a * 65535)));
      if (s.strike) add(pango_attr_strikethrough_new(TRUE));
      if (s.super_depth > 0) add(pango_attr_rise_new(pango_units(s.size * 0.35)));
      if (s.box >= 0) {
        // Neighbouring runs of the same box extend one range, so the padding and the words between
        // get a single background instead of one for each run.
        if (!para.boxes.empty() && para.boxes.back().id == s.box) {
          para.boxes.back().end = end;
        } else {
          para.boxes.push_back({start, end, s.box, boxes_[std::size_t(s.box)]});
        }
      }
      if (s.link >= 0) {
        para.link_ranges.emplace_back(start, end);
        para.link_ids.push_back(s.link);
      }
    }
    PangoLayout* l = pango_layout_new(ctx_);
    pango_layout_set_text(l, text.c_str(), int(text.size()));
    pango_layout_set_attributes(l, attrs);
    // The layout holds its own reference to the list by now.
    pango_attr_list_unref(attrs);
    // Pango takes a negative width to mean no wrapping at all, so a column whose insets leave
    // nothing is set to 1 pt wide instead.
    pango_layout_set_width(l, pango_units(std::max(1.0, width)));
    pango_layout_set_wrap(l, wrap_chars ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    para.layout = own(l);
    return para;
  }

  // One fragment per line of the paragraph.
  void emit_lines(const Para& para, const Ctx& c, double first_gap, double line_gap) {
    PangoLayout* l = para.layout.get();
    int count = pango_layout_get_line_count(l);
    for (int i = 0; i < count; ++i) {
      PangoLayoutLine* line = pango_layout_get_line_readonly(l, i);
      PangoRectangle ink, logical;
      pango_layout_line_get_extents(line, &ink, &logical);
      double h = logical.height / double(PANGO_SCALE);
      // The distance from the top of the line to its baseline; paginate hands out tops, while
      // Pango draws at baselines.
      double baseline = -logical.y / double(PANGO_SCALE);
      double x = c.x0;
      std::vector<std::tuple<double, double, std::string>> rects;
      for (std::size_t k = 0; k < para.link_ranges.size(); ++k) {
        auto [a, b] = para.link_ranges[k];
        std::size_t ls = std::size_t(line->start_index), le = ls + std::size_t(line->length);
        // A link that wraps gives a rectangle on each line it touches, cut to the bytes of that
        // line.
        std::size_t s0 = std::max(a, ls), s1 = std::min(b, le);
        if (s0 >= s1) continue;
        int xa = 0, xb = 0;
        pango_layout_line_index_to_x(line, int(s0), FALSE, &xa);
        pango_layout_line_index_to_x(line, int(s1), FALSE, &xb);
        if (xb < xa) std::swap(xa, xb);
        rects.emplace_back(xa / double(PANGO_SCALE), xb / double(PANGO_SCALE), links_[std::size_t(para.link_ids[k])]);
      }
      Frag f;
      f.height = h;
      f.gap = i == 0 ? first_gap : line_gap;
      // The line belongs to the layout, so the closure holds a reference to the layout to keep the
      // line pointer valid until drawing.
      LayoutPtr keep = para.layout;
      std::vector<BoxRange> boxes = para.boxes;
      f.draw = [keep, line, x, baseline, h, rects, boxes](cairo_t* cr, double y) {
        show_line(cr, line, x, y + baseline, boxes);
        for (const auto& [xa, xb, url] : rects) {
          std::string esc;
          for (char ch : url) {
            // In cairo's tag attributes a string stands in single quotes, so a quote or a
            // backslash in the address needs a backslash before it: a'b becomes a\'b.
            if (ch == '\'' || ch == '\\') esc += '\\';
            esc += ch;
          }
          char rect[128];
          // The rectangle is x, y, width and height from the top left. The address is added
          // outside this buffer, since it may be longer than 128 bytes.
          std::snprintf(rect, sizeof rect, "rect=[%.2f %.2f %.2f %.2f] uri='", x + xa, y, xb - xa, h);
          std::string attr = std::string(rect) + esc + "'";
          // Nothing needs to be drawn between begin and end, because the rectangle already says
          // which area is the link.
          cairo_tag_begin(cr, CAIRO_TAG_LINK, attr.c_str());
          cairo_tag_end(cr, CAIRO_TAG_LINK);
        }
      };
      push(std::move(f), c);
    }
  }

  // Extra space between the lines of a paragraph, on top of Pango's own line height. A leading
  // that resolves to 7.15 pt at size 11 gives 7.15 - 0.42 * 11 = 2.53 pt; a smaller leading than
  // 4.62 gives 0, never an overlap.
  double line_gap(const InlineStyle& s) const {
    double leading = doc_.leading.resolve(s.size);
    return std::max(0.0, leading - 0.42 * s.size);
  }

  // Ends the paragraph gathered so far and leaves the list of runs empty. White space alone, such
  // as that between two blocks, makes no paragraph and leaves pending_below_ untouched, so the
  // spacing between those blocks is not disturbed.
  void flush_paragraph(std::vector<Run>& runs, const Ctx& c) {
    bool any = false;
    for (const Run& r : runs) {
      for (char ch : r.text) any = any || !(ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r');
    }
    if (!any) {
      runs.clear();
      return;
    }
    Para p = make_layout(std::move(runs), c.width);
    // A vector that was moved from is in an unspecified state, and the caller goes on filling this
    // one.
    runs.clear();
    // Has to come before emit_lines, which is given the next_gap_ set here.
    gap_for_block(-1, c.style);
    emit_lines(p, c, next_gap_, line_gap(c.style));
    pending_below_ = block_spacing(c.style);
  }

  // --- block content -------------------------------------------------------------------
  void flow(const Content& content, const Ctx& c) {
    // Inline nodes collect here until a block-level node comes or the content ends, and are then
    // set as one paragraph. Each call has its own list and its own item number, so nested lists
    // count for themselves.
    std::vector<Run> runs;
    int number = 0;
    for (const Node& n : content) {
      if (!is_block_level(n)) {
        inline_runs({n}, c.style, runs);
        bool visible = false;
        for (char ch : runs.empty() ? std::string() : runs.back().text) visible = visible || ch != ' ';
        // Ordered items count on over blank space and paragraph breaks. Visible text between them
        // starts the count again at 1, and so does a bullet item.
        if (visible) number = 0;
        continue;
      }
      flush_paragraph(runs, c);
      switch (n.kind) {
        case NodeKind::Parbreak: break;
        case NodeKind::Heading: heading(n, c); break;
        case NodeKind::Item: {
          number = n.ordered ? number + 1 : 0;
          item(n, c, number);
          break;
        }
        case NodeKind::Raw: raw_block(n, c); break;
        case NodeKind::Block: block(n, c); break;
        case NodeKind::Styled: {
          // Styled content that holds blocks is laid out by a nested flow on a copy of the
          // context, so the style ends with the node.
          Ctx inner = c;
          apply_text_args(n.args, inner.style);
          flow(n.children, inner);
          break;
        }
        case NodeKind::Table: table(n, c); break;
        case NodeKind::Image: image(n, c); break;
        case NodeKind::Line: line(n, c); break;
        default: break;
      }
    }
    flush_paragraph(runs, c);
  }

  // Goes from the last rule to the first, so a later rule overrides an earlier one. A selector
  // without a level or block condition matches them all. Null means the built-in look.
  const ShowRule* show_for(const Node& n) const {
    for (auto it = doc_.shows.rbegin(); it != doc_.shows.rend(); ++it) {
      if (!it->transform) continue;
      const Selector& s = it->selector;
      if (n.kind == NodeKind::Heading && s.element == "heading") {
        auto lv = s.where_int.find("level");
        if (lv == s.where_int.end() || lv->second == n.level) return &*it;
      }
      if (n.kind == NodeKind::Raw && s.element == "raw") {
        auto b = s.where_bool.find("block");
        if (b == s.where_bool.end() || b->second == n.block) return &*it;
      }
    }
    return nullptr;
  }

  // Calls the rule's function with the element as its only argument. A failure inside is thrown
  // with the first diagnostic's position; a result that is not content is reported at the element
  // itself. The rule must have a transform, which is what show_for selects for.
  Content apply_show(const ShowRule& rule, const Node& n, Value it) {
    auto result = call_closure(doc_, *rule.transform->closure, {std::move(it)}, images_);
    if (auto* err = std::get_if<ParseError>(&result)) throw Fail{err->diagnostics[0].pos, err->diagnostics[0].message};
    Value v = std::get<Value>(result);
    if (v.kind() != Value::Cont) throw Fail{n.pos, "a show rule must give content"};
    return *std::get<std::shared_ptr<Content>>(v.v);
  }

  void heading(const Node& n, const Ctx& c) {
    std::size_t before = frags_.size();
    if (const ShowRule* rule = show_for(n)) {
      // The rule's function receives the heading as a dictionary, from which it can take the body
      // and the level.
      auto fields = std::make_shared<Dict>();
      (*fields)["body"] = Value{std::make_shared<Content>(n.children)};
      (*fields)["level"] = Value{std::int64_t(n.level)};
      flow(apply_show(*rule, n, Value{fields}), c);
    } else {
      Ctx inner = c;
      inner.style.weight = 700;
      // From 11 pt, level 1 gives 15.4, level 2 gives 13.2 and deeper levels stay at 11.
      // flush_paragraph is given this style too, so the space around the heading grows with it.
      inner.style.size = c.style.size * (n.level == 1 ? 1.4 : n.level == 2 ? 1.2 : 1.0);
      std::vector<Run> runs;
      inline_runs(n.children, inner.style, runs);
      flush_paragraph(runs, inner);
    }
    // A rule may turn a heading into several fragments, so their number is noted on the first one
    // for paginate(). A heading that produced nothing marks nothing.
    if (frags_.size() > before) frags_[before].keep_span = int(frags_.size() - before);
  }

  void item(const Node& n, const Ctx& c, int number) {
    int depth = 0;
    // Half the level, rounded up: 0 gives depth 0, 1 and 2 give 1, 3 and 4 give 2. The three
    // bullet signs repeat after that.
    for (int d = n.level; d > 0; d -= 2) ++depth;
    std::string marker = n.ordered ? std::to_string(number) + "." : (depth % 3 == 0 ? "\u2022" : depth % 3 == 1 ? "\u2023" : "\u2013");
    // At 11 pt the text moves in by 17.6 pt after a number and by 12.1 pt after a bullet.
    double indent = n.ordered ? 1.6 * c.style.size : 1.1 * c.style.size;
    Para m = make_layout({{marker, c.style}}, indent);
    Ctx inner = c;
    inner.x0 = c.x0 + indent;
    inner.width = std::max(10.0, c.width - indent);
    // Items of a list sit closer together than paragraphs.
    double gap = std::max(pending_below_ > 0 ? line_gap(c.style) + 0.1 * c.style.size : 0.0, 0.0);
    pending_below_ = 0;
    std::size_t before = frags_.size();
    saved_item_gap_ = gap;
    in_item_start_ = true;
    flow(n.children, inner);
    in_item_start_ = false;
    if (frags_.size() == before) {
      // An empty item still shows its marker.
      Para empty = make_layout({{"\u00a0", c.style}}, inner.width);
      Ctx e = inner;
      emit_lines(empty, e, gap, 0);
    }
    // This reference into frags_ holds only as long as nothing is pushed, and nothing is until the
    // function ends.
    Frag& first = frags_[before];
    // Replaces the gap that the item's own first paragraph or block chose while it was laid out by
    // flow().
    first.gap = gap;
    LayoutPtr keep = m.layout;
    double x = c.x0;
    // The marker is drawn by wrapping the draw of the item's first fragment, so the two land on
    // the same page without the marker being a fragment itself.
    auto inner_draw = first.draw;
    PangoLayoutLine* ml = pango_layout_get_line_readonly(m.layout.get(), 0);
    PangoRectangle ink, logical;
    pango_layout_line_get_extents(ml, &ink, &logical);
    double mb = -logical.y / double(PANGO_SCALE);
    double fh = first.height;
    first.draw = [inner_draw, keep, ml, x, mb, fh](cairo_t* cr, double y) {
      inner_draw(cr, y);
      // The marker normally sits on the first line's baseline. When the item starts with something
      // lower than that, such as a block's thin top padding, it is held at the bottom of that
      // fragment.
      cairo_move_to(cr, x, y + std::min(mb, fh));
      pango_cairo_show_layout_line(cr, ml);
    };
    // Overwrites the larger space that the item's last paragraph left pending, so the next item
    // follows closely. A paragraph after the list still gets its full spacing, as gap_for_block
    // takes the larger of the two.
    pending_below_ = line_gap(c.style) + 0.1 * c.style.size;
  }

  void raw_block(const Node& n, const Ctx& c) {
    if (!n.shown) {
      if (const ShowRule* rule = show_for(n)) {
        Node shown = n;
        // The rule's function is given a copy marked as shown. When it puts that copy into its
        // result, the block is set plainly here instead of matching the same rule again without
        // end.
        shown.shown = true;
        flow(apply_show(*rule, n, Value{std::make_shared<Content>(Content{shown})}), c);
        return;
      }
    }
    InlineStyle s = raw_style(c.style);
    // An empty block still takes up one line.
    std::string code = n.text.empty() ? std::string(" ") : n.text;
    std::string lang;
    if (auto it = n.args.find("lang"); it != n.args.end() && it->second.kind() == Value::Str) {
      lang = std::get<std::string>(it->second.v);
    }
    // The code is coloured on a thread of its own while its lines are laid out: colours change
    // neither the breaks nor the glyphs, only where one run drawn ends and the next begins.
    const bool colouring = colorize_ && !n.text.empty();
    // The thread writes both of these, and this function reads them only after the join.
    std::vector<std::vector<CodeSpan>> coloured;
    bool coloured_ok = false;
    core::JoinedThread colourer;
    if (colouring) {
      // No thread to be had: coloured on this one once the lines are laid out.
      if (auto t = core::spawn_joined("drav-pdf-colour", [&] {
            try {
              coloured = colorize_(lang, n.text);
              coloured_ok = true;
            } catch (...) {
              // Coloured again on this thread, where the failure reaches the caller.
            }
          }))
        colourer = std::move(*t);
    }
    // A layout per stretch of lines: Pango measures each line of a layout against its whole text
    // and attribute list, so one layout for a long listing costs the square of its length.
    constexpr std::size_t kLinesPerLayout = 64;
    // Byte offsets into code. The line feed between two stretches belongs to neither of them, as
    // the next one starts one byte after it.
    struct Stretch {
      std::size_t from, len;
      LayoutPtr layout;
    };
    std::vector<Stretch> stretches;
    for (std::size_t from = 0;;) {
      // The stretch ends before the line feed that ends its last line; a text ending in a line
      // feed still gets its empty last line, as one layout has it.
      std::size_t end = std::string::npos;
      for (std::size_t k = 0, at = from; k < kLinesPerLayout; ++k) {
        const std::size_t nl = code.find('\n', at);
        if (nl == std::string::npos) break;
        if (k + 1 == kLinesPerLayout) {
          end = nl;
          break;
        }
        at = nl + 1;
      }
      const bool last = end == std::string::npos;
      const std::size_t len = (last ? code.size() : end) - from;
      stretches.push_back({from, len, code_layout(code, from, len, s, c.width, {})});
      if (last) break;
      from = end + 1;
    }

    // The colours as byte ranges of the code; a span that does not spell it leaves it plain.
    struct Look {
      std::size_t a, b;
      const CodeSpan* span;
    };
    std::vector<Look> looks;
    // Owns the spans that looks points into, so it must stay unchanged until the stretches have
    // been set.
    std::vector<std::vector<CodeSpan>> lines;
    if (colouring) {
      colourer.join();
      lines = coloured_ok ? std::move(coloured) : colorize_(lang, n.text);
      std::string joined;
      for (const auto& line : lines) {
        for (const CodeSpan& span : line) {
          // The offsets are counted by joining the spans: "if" and " (" become 0 to 2 and 2 to 4.
          looks.push_back({joined.size(), joined.size() + span.text.size(), &span});
          joined += span.text;
        }
      }
      // Compared as a whole, because after one differing byte the later offsets would colour the
      // wrong text.
      if (joined != n.text) looks.clear();
    }
    // Equal neighbours make one colour range, and so one run drawn where they share a line.
    struct Paint {
      std::size_t a, b;
      std::uint32_t rgb;
    };
    std::vector<Paint> paints;
    for (const Look& look : looks) {
      if (!look.span->rgb) continue;
      // Ranges 0 to 2 and 2 to 5 in one colour become 0 to 5. A span without a colour between two
      // others leaves a hole, so those two stay apart.
      if (!paints.empty() && paints.back().b == look.a && paints.back().rgb == *look.span->rgb) paints.back().b = look.b;
      else paints.push_back({look.a, look.b, *look.span->rgb});
    }

    // Both indexes only move forward: stretches, looks and paints are all in text order, so each
    // stretch goes on where the last one stopped instead of searching from the start.
    std::size_t next_look = 0, next_paint = 0;
    bool first = true;
    for (Stretch& st : stretches) {
      const std::size_t from = st.from, len = st.len;
      // The part of [a, b) in this stretch, in the stretch's offsets; nothing when none is.
      auto clip = [&](std::size_t a, std::size_t b, PangoAttribute* attr, std::vector<PangoAttribute*>& to) {
        // In a stretch from 100 with length 50, the range 90 to 120 becomes 0 to 20. The attribute
        // is taken over either way: freed here when nothing of it falls inside, else passed on
        // with the list.
        const std::size_t ca = std::max(a, from), cb = std::min(b, from + len);
        if (ca >= cb) {
          pango_attribute_destroy(attr);
          return;
        }
        attr->start_index = guint(ca - from);
        attr->end_index = guint(cb - from);
        to.push_back(attr);
      };
      // Bold and italic choose other glyphs: a stretch with any is laid out again with them.
      std::vector<PangoAttribute*> faces;
      while (next_look < looks.size() && looks[next_look].b <= from) ++next_look;
      for (std::size_t k = next_look; k < looks.size() && looks[k].a < from + len; ++k) {
        const CodeSpan* span = looks[k].span;
        if (span->bold) clip(looks[k].a, looks[k].b, pango_attr_weight_new(PANGO_WEIGHT_BOLD), faces);
        if (span->italic) clip(looks[k].a, looks[k].b, pango_attr_style_new(PANGO_STYLE_ITALIC), faces);
      }
      // Must happen before the colours are applied, since the new layout starts with uncoloured
      // runs. It also takes over the attributes in faces.
      if (!faces.empty()) st.layout = code_layout(code, from, len, s, c.width, faces);
      std::vector<PangoAttribute*> colours;
      // The block's text colour goes first and without a range, so it covers the whole stretch;
      // paint_runs counts on finding it at index 0.
      colours.push_back(pango_attr_foreground_new(guint16(s.fill.r * 65535), guint16(s.fill.g * 65535),
                                                  guint16(s.fill.b * 65535)));
      while (next_paint < paints.size() && paints[next_paint].b <= from) ++next_paint;
      for (std::size_t k = next_paint; k < paints.size() && paints[k].a < from + len; ++k) {
        // Pango wants 16 bits per channel. Multiplying by 257 maps 0 to 0 and 255 to exactly
        // 65535.
        const std::uint32_t v = paints[k].rgb;
        clip(paints[k].a, paints[k].b,
             pango_attr_foreground_new(guint16(((v >> 16) & 255) * 257), guint16(((v >> 8) & 255) * 257),
                                       guint16((v & 255) * 257)),
             colours);
      }
      paint_runs(st.layout.get(), colours);
      Para p{st.layout, {}, {}, {}};
      // Only the first stretch opens the space above the block. The later ones follow at the
      // normal line gap, so the seams between layouts do not show.
      if (first) gap_for_block(-1, c.style);
      emit_lines(p, c, first ? next_gap_ : line_gap(s), line_gap(s));
      first = false;
    }
    pending_below_ = block_spacing(c.style);
  }

  // One stretch of code laid out in its family and size, with the bold and italic ranges given
  // (in order of their starts) and no colour yet.
  LayoutPtr code_layout(const std::string& code, std::size_t from, std::size_t len, const InlineStyle& s,
                        double width, const std::vector<PangoAttribute*>& faces) {
    PangoLayout* l = pango_layout_new(ctx_);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_family_new(s.families.c_str()));
    pango_attr_list_insert(attrs, pango_attr_size_new_absolute(pango_units(s.size)));
    // The list takes ownership, so the caller must not use or free these attributes afterwards.
    for (PangoAttribute* face : faces) pango_attr_list_insert(attrs, face);
    // The length keeps Pango within the stretch, and offsets in the layout count from the start of
    // the stretch, which is why clip() subtracts `from`.
    pango_layout_set_text(l, code.c_str() + from, int(len));
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_width(l, pango_units(std::max(1.0, width)));
    // Code may break after any character, unlike a paragraph, where a word is split only if it
    // does not fit on a line.
    pango_layout_set_wrap(l, PANGO_WRAP_CHAR);
    (void)pango_layout_get_line_count(l);  // laid out now, while the colours are made
    return own(l);
  }

  // The colours on the runs of a laid-out stretch, split where they change, as Pango itself
  // applies them after shaping when a layout is given them at once: `colours` is the block's
  // colour, then disjoint ranges in order. Each line is handed only the ranges over it, since
  // every run walks its list from the start. The layout is only read after this, so it never
  // lays its lines out again.
  static void paint_runs(PangoLayout* l, const std::vector<PangoAttribute*>& colours) {
    const char* text = pango_layout_get_text(l);
    // Index 0 is the block's colour, which is added to each line separately below.
    std::size_t next = 1;
    for (GSList* ll = pango_layout_get_lines_readonly(l); ll; ll = ll->next) {
      auto* line = static_cast<PangoLayoutLine*>(ll->data);
      const guint start = guint(line->start_index), end = start + guint(line->length);
      PangoAttrList* attrs = pango_attr_list_new();
      // The line's list takes ownership of what it is given, while the same range may be needed
      // for the next line too, so copies go in.
      pango_attr_list_insert(attrs, pango_attribute_copy(colours[0]));
      while (next < colours.size() && colours[next]->end_index <= start) ++next;
      for (std::size_t k = next; k < colours.size() && colours[k]->start_index < end; ++k) {
        pango_attr_list_insert(attrs, pango_attribute_copy(colours[k]));
      }
      GSList* runs = nullptr;
      for (GSList* r = line->runs; r; r = r->next) {
        // The call takes over the run and returns it as one or more pieces. They are appended in
        // order, so the line keeps its sequence of runs.
        runs = g_slist_concat(runs, pango_glyph_item_apply_attrs(static_cast<PangoGlyphItem*>(r->data), text, attrs));
      }
      // Frees just the cells of the old list, because the runs they pointed to were handed over
      // above.
      g_slist_free(line->runs);
      line->runs = runs;
      pango_attr_list_unref(attrs);
    }
    // The colours belong to this function, and their copies went with the lists.
    for (PangoAttribute* colour : colours) pango_attribute_destroy(colour);
  }

  // Lays out a block as an empty fragment for the top inset, the children and an empty fragment
  // for the bottom inset. All of them carry the block's id, so the background covers the padding
  // as well, and the block can still break between any two of them.
  void block(const Node& n, const Ctx& c) {
    // -1 tells gap_for_block that the block asked for no space of its own above.
    double above = length_arg(n, "above", c.style.size, c.width, -1);
    double below = length_arg(n, "below", c.style.size, c.width, block_spacing(c.style));
    Sides inset = sides_arg(n, "inset", c.style.size);
    Deco d;
    d.fill = color_arg(n, "fill");
    if (auto it = n.args.find("stroke"); it != n.args.end()) {
      // A dictionary sets the sides it names, while a single stroke applies to all four.
      if (it->second.kind() == Value::Dic) {
        for (const auto& [k, v] : *std::get<std::shared_ptr<Dict>>(it->second.v)) {
          auto st = as_stroke(v);
          if (k == "left") d.left = st;
          else if (k == "right") d.right = st;
          else if (k == "top") d.top = st;
          else if (k == "bottom") d.bottom = st;
          else if (k == "x") d.left = d.right = st;
          else if (k == "y") d.top = d.bottom = st;
          else if (k == "rest") d.left = d.right = d.top = d.bottom = st;
        }
      } else if (auto st = as_stroke(it->second)) {
        d.left = d.right = d.top = d.bottom = st;
      }
    }
    if (auto it = n.args.find("radius"); it != n.args.end()) {
      if (it->second.kind() == Value::Len) {
        double r = std::get<Length>(it->second.v).resolve(c.style.size);
        for (double& x : d.radius) x = r;
      } else if (it->second.kind() == Value::Dic) {
        for (const auto& [k, v] : *std::get<std::shared_ptr<Dict>>(it->second.v)) {
          if (v.kind() != Value::Len) continue;
          double r = std::get<Length>(v.v).resolve(c.style.size);
          // The corners go clockwise from the top left, so the right side is corners 1 and 2 and
          // the left side is 0 and 3.
          if (k == "right") d.radius[1] = d.radius[2] = r;
          else if (k == "left") d.radius[0] = d.radius[3] = r;
          else if (k == "top") d.radius[0] = d.radius[1] = r;
          else if (k == "bottom") d.radius[2] = d.radius[3] = r;
        }
      }
    }
    d.x0 = c.x0;
    d.x1 = c.x0 + c.width;
    // The index the next line fills. An outer block is entered before the blocks inside it and so
    // has the lower id, which draw_decos uses for its painting order.
    int id = int(decos_.size());
    decos_.push_back(d);

    gap_for_block(above, c.style);
    Ctx inner = c;
    inner.decos.push_back(id);
    inner.x0 = c.x0 + inset.left;
    // Insets wider than the block still leave 10 pt to set text in.
    inner.width = std::max(10.0, c.width - inset.left - inset.right);
    Frag top;
    top.height = inset.top;
    top.gap = next_gap_;
    top.draw = [](cairo_t*, double) {};
    push(std::move(top), inner);
    // The first child follows the top inset directly, without the gap it would have after another
    // block.
    first_in_container_ = true;
    pending_below_ = 0;
    flow(n.children, inner);
    first_in_container_ = false;
    Frag bottom;
    bottom.height = inset.bottom;
    bottom.draw = [](cairo_t*, double) {};
    push(std::move(bottom), inner);
    // Overwrites what the last child left pending, so that child's space below is not added inside
    // the block; the block's own takes its place outside.
    pending_below_ = below;
  }

  void line(const Node& n, const Ctx& c) {
    double len = length_arg(n, "length", c.style.size, c.width, c.width);
    Stroke st{1, Color{0, 0, 0, 1}};
    if (auto it = n.args.find("stroke"); it != n.args.end()) {
      if (auto s = as_stroke(it->second)) st = *s;
    }
    gap_for_block(-1, c.style);
    Frag f;
    f.height = st.thickness;
    f.gap = next_gap_;
    double x = c.x0;
    f.draw = [x, len, st](cairo_t* cr, double y) {
      set_color(cr, st.color);
      cairo_set_line_width(cr, st.thickness);
      // Cairo centres a stroke on its path. Half a thickness down, the rule fills exactly the
      // height of its fragment.
      cairo_move_to(cr, x, y + st.thickness / 2);
      cairo_line_to(cr, x + len, y + st.thickness / 2);
      cairo_stroke(cr);
    };
    push(std::move(f), c);
    pending_below_ = block_spacing(c.style);
  }

  // The name must match exactly; if two images share one, the first in the list is taken.
  const MarkupImage* find_image(const std::string& name) const {
    for (const MarkupImage& img : images_) {
      if (img.name == name) return &img;
    }
    return nullptr;
  }

  void image(const Node& n, const Ctx& c) {
    const MarkupImage* img = find_image(n.text);
    if (!img) throw Fail{n.pos, "file not found (searched at " + n.text + ")"};
    // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole name counts as the
    // extension and the bytes go to the bitmap decoder.
    std::string ext = n.text.substr(n.text.rfind('.') + 1);
    double w = 0, h = 0;
    cairo_surface_t* surface = nullptr;
    RsvgHandle* svg = nullptr;
    if (ext == "svg") {
      GError* err = nullptr;
      svg = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(img->bytes.data()), img->bytes.size(), &err);
      if (!svg) {
        std::string why = err ? err->message : "unreadable";
        if (err) g_error_free(err);
        throw Fail{n.pos, "failed to decode image (" + why + ")"};
      }
      // Stored at once, so that the handle is released even if the layout fails later on.
      surfaces_.svgs.push_back(svg);
      gdouble sw = 0, sh = 0;
      if (!rsvg_handle_get_intrinsic_size_in_pixels(svg, &sw, &sh) || sw <= 0 || sh <= 0) {
        // An SVG that gives no usable size in pixels gets 300 by 150, the default size CSS uses
        // for such content.
        sw = 300;
        sh = 150;
      }
      // Pixels are 96 to the inch and points 72, hence 0.75: 400 px become 300 pt.
      w = sw * 0.75;
      h = sh * 0.75;
    } else {
      auto decoded = core::decode_image_capped(
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(img->bytes.data()), img->bytes.size()));
      if (!decoded) throw Fail{n.pos, "failed to decode image (" + decoded.error().message + ")"};
      surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, decoded->width, decoded->height);
      surfaces_.images.push_back(surface);
      // Cairo asks for a flush before the pixels are written directly and for mark_dirty
      // afterwards; without them it may go on using what it had cached.
      cairo_surface_flush(surface);
      unsigned char* data = cairo_image_surface_get_data(surface);
      int stride = cairo_image_surface_get_stride(surface);
      for (int y = 0; y < decoded->height; ++y) {
        // Rows are found by the stride, which may be larger than four bytes times the width.
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < decoded->width; ++x) {
          const std::uint8_t* p = &decoded->rgba[(std::size_t(y) * decoded->width + x) * 4];
          std::uint32_t a = p[3];
          // Cairo's ARGB32 wants colours already multiplied by alpha: red 200 at alpha 128 is
          // stored as 200 * 128 / 255 = 100.
          std::uint32_t r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
          row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
      }
      cairo_surface_mark_dirty(surface);
      if (ext == "jpg") {
        // The file's own bytes go into the PDF, not a re-encoding.
        auto* copy = static_cast<unsigned char*>(g_malloc(img->bytes.size()));
        std::memcpy(copy, img->bytes.data(), img->bytes.size());
        // The surface takes the copy over and calls g_free on it when it is done, so it does not
        // depend on how long the image list lives.
        cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, copy, img->bytes.size(), g_free, copy);
      }
      w = decoded->width * 0.75;
      h = decoded->height * 0.75;
    }
    // Without a width the image keeps its natural size, but no wider than the column: 800 px would
    // be 600 pt and is set at 453.55 with the default margins.
    double target_w = length_arg(n, "width", c.style.size, c.width, std::min(w, c.width));
    double scale = target_w / w;
    double max_h = content_bottom() - content_top();
    // Too tall for a page, it shrinks in both directions, so it always fits on an empty page with
    // its proportions kept.
    if (h * scale > max_h) scale = max_h / h;
    double dw = w * scale, dh = h * scale;
    gap_for_block(-1, c.style);
    Frag f;
    f.height = dh;
    f.gap = next_gap_;
    double x = c.x0;
    f.draw = [surface, svg, x, dw, dh, w, h](cairo_t* cr, double y) {
      cairo_save(cr);
      if (svg) {
        RsvgRectangle vp{x, y, dw, dh};
        rsvg_handle_render_document(svg, cr, &vp, nullptr);
      } else {
        cairo_translate(cr, x, y);
        // w / 0.75 is the width in pixels again, since the surface is measured in pixels: a 400 px
        // image drawn 150 pt wide is scaled by 0.375.
        cairo_scale(cr, dw / (w / 0.75), dh / (h / 0.75));
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
      }
      cairo_restore(cr);
    };
    push(std::move(f), c);
    pending_below_ = block_spacing(c.style);
  }

  void table(const Node& n, const Ctx& c) {
    // For a table the node's level holds the number of columns; at least one is needed for the
    // division below.
    std::size_t cols = std::size_t(std::max(1, n.level));
    Sides inset = sides_arg(n, "inset", c.style.size);
    Stroke stroke{1, Color{0, 0, 0, 1}};
    if (auto it = n.args.find("stroke"); it != n.args.end()) {
      if (auto s = as_stroke(it->second)) stroke = *s;
    }
    const Value* fill = nullptr;
    if (auto it = n.args.find("fill"); it != n.args.end()) fill = &it->second;
    std::vector<const Node*> header_cells, cells;
    for (const Node& ch : n.children) {
      if (ch.kind == NodeKind::TableHeader) {
        for (const Node& hc : ch.children) header_cells.push_back(&hc);
      } else {
        cells.push_back(&ch);
      }
    }
    double colw = c.width / double(cols);
    int table_id = next_table_++;
    // The fill is one colour for all cells or a function called with column and row. Both count
    // from 0, and a header takes row 0, so the first body row under it is row 1. A function may
    // return none to leave a cell unfilled.
    auto row_fill = [&](std::size_t col, std::size_t row) -> std::optional<Color> {
      if (!fill) return std::nullopt;
      if (fill->kind() == Value::Col) return std::get<Color>(fill->v);
      const Func& f = std::get<Func>(fill->v);
      if (!f.closure) return std::nullopt;
      auto r = call_closure(doc_, *f.closure, {Value{std::int64_t(col)}, Value{std::int64_t(row)}}, images_);
      if (auto* err = std::get_if<ParseError>(&r)) throw Fail{err->diagnostics[0].pos, err->diagnostics[0].message};
      const Value& v = std::get<Value>(r);
      if (v.kind() == Value::Col) return std::get<Color>(v.v);
      if (v.kind() == Value::None) return std::nullopt;
      throw Fail{n.pos, "a table fill must give a color"};
    };
    auto make_row = [&](const std::vector<const Node*>& row_cells, std::size_t row) {
      std::vector<Para> paras;
      std::vector<std::optional<Color>> fills;
      double height = 0;
      // Runs over all columns even when the row has fewer cells, so that a short last row still
      // gets its empty boxes.
      for (std::size_t k = 0; k < cols; ++k) {
        std::vector<Run> runs;
        if (k < row_cells.size()) inline_runs(row_cells[k]->children, c.style, runs);
        paras.push_back(make_layout(std::move(runs), colw - inset.left - inset.right));
        PangoRectangle ink, logical;
        pango_layout_get_extents(paras.back().layout.get(), &ink, &logical);
        double lh = logical.height / double(PANGO_SCALE);
        int lines = pango_layout_get_line_count(paras.back().layout.get());
        // The tallest cell sets the height of the row. Pango's extents do not include the extra
        // line gap, so three lines add two gaps; the draw closure below steps by the same amounts,
        // and the two must stay in agreement.
        height = std::max(height, lh + std::max(0, lines - 1) * line_gap(c.style));
        fills.push_back(row_fill(k, row));
      }
      height += inset.top + inset.bottom;
      auto f = std::make_shared<Frag>();
      f->height = height;
      f->table = table_id;
      double x0 = c.x0;
      double lg = line_gap(c.style);
      Sides ins = inset;
      f->draw = [paras, fills, x0, colw, height, stroke, ins, lg](cairo_t* cr, double y) {
        for (std::size_t k = 0; k < paras.size(); ++k) {
          double x = x0 + colw * double(k);
          if (fills[k]) {
            set_color(cr, *fills[k]);
            cairo_rectangle(cr, x, y, colw, height);
            cairo_fill(cr);
          }
          PangoLayout* l = paras[k].layout.get();
          double ly = y + ins.top;
          for (int i = 0; i < pango_layout_get_line_count(l); ++i) {
            PangoLayoutLine* line = pango_layout_get_line_readonly(l, i);
            PangoRectangle ink, logical;
            pango_layout_line_get_extents(line, &ink, &logical);
            show_line(cr, line, x + ins.left, ly - logical.y / double(PANGO_SCALE), paras[k].boxes);
            ly += logical.height / double(PANGO_SCALE) + lg;
          }
        }
        // The borders come after all fills and texts, so a neighbour's background cannot cover
        // them. They share one stroke, so an edge between two cells is painted once.
        set_color(cr, stroke.color);
        cairo_set_line_width(cr, stroke.thickness);
        for (std::size_t k = 0; k < paras.size(); ++k) cairo_rectangle(cr, x0 + colw * double(k), y, colw, height);
        cairo_stroke(cr);
      };
      return f;
    };
    gap_for_block(-1, c.style);
    std::shared_ptr<Frag> header;
    std::size_t row = 0;
    if (!header_cells.empty()) {
      header = make_row(header_cells, row++);
      header->header = true;
      // A copy goes into the list with the table's gap, while the shared original stays for
      // paginate() to place on later pages.
      Frag h = *header;
      h.gap = next_gap_;
      // Only the table's first row takes the space above it, and the rows after it join without a
      // gap.
      next_gap_ = 0;
      push(std::move(h), c);
    }
    for (std::size_t k = 0; k < cells.size(); k += cols) {
      // The last row may have fewer cells than there are columns.
      std::vector<const Node*> rc(cells.begin() + long(k), cells.begin() + long(std::min(cells.size(), k + cols)));
      std::shared_ptr<Frag> r = make_row(rc, row++);
      Frag f = *r;
      f.gap = next_gap_;
      next_gap_ = 0;
      f.repeat_header = header;
      push(std::move(f), c);
    }
    pending_below_ = block_spacing(c.style);
  }

  const Document& doc_;
  const std::vector<MarkupImage>& images_;
  PangoContext* ctx_;
  const CodeColorizer& colorize_;
  double margin_x_ = 0, margin_y_ = 0;
  InlineStyle base_;
  // This and link_text_ point into the document's show rules, null when there is no such rule.
  const std::map<std::string, Value>* raw_text_ = nullptr;
  const std::map<std::string, Value>* link_text_ = nullptr;
  std::vector<Frag> frags_;
  std::vector<Deco> decos_;
  std::vector<std::string> links_;
  std::vector<BoxLook> boxes_;
  // Space the last block wants beneath it, held back until the next block is known. gap_for_block
  // turns it into next_gap_.
  double pending_below_ = 0;
  double next_gap_ = 0;
  bool first_in_container_ = false;
  double saved_item_gap_ = 0;
  bool in_item_start_ = false;
  int next_table_ = 0;

 public:
  Surfaces surfaces_;
};

// A fragment and its top on the page. The pointer leads into the Layouter's list or to a table's
// shared header, so neither may change before the page is drawn.
struct Placed {
  const Frag* frag;
  double y;
};

// Fills pages from top to bottom and opens a new one when the next fragment does not fit. A
// fragment that fits on no page is placed on a fresh one all the same, so the loop always moves
// on. There is at least one page, even for an empty document.
std::vector<std::vector<Placed>> paginate(const std::vector<Frag>& frags, double top, double bottom) {
  std::vector<std::vector<Placed>> pages(1);
  double y = top;
  int last_table = -1;
  for (std::size_t i = 0; i < frags.size(); ++i) {
    const Frag& f = frags[i];
    bool at_top = pages.back().empty();
    double gap = at_top ? 0 : f.gap;
    // With the default margins bottom is 771.02: at y 760, a gap of 2.5 and a line of 13 would
    // reach 775.5, so the line moves on.
    bool fits = y + gap + f.height <= bottom;
    // i + keep_span is the first fragment after the heading. The size check makes sure it exists,
    // so a heading that ends the document is placed like other text.
    if (fits && f.keep_span > 0 && !at_top && i + std::size_t(f.keep_span) < frags.size()) {
      // A heading moves to the next page with the first thing under it, when both fit there.
      double need = gap;
      for (std::size_t k = i; k <= i + std::size_t(f.keep_span); ++k) {
        need += frags[k].height + (k == i ? 0 : frags[k].gap);
      }
      // need - gap is what the group takes at the top of a page. If even that is too much, moving
      // would not keep it together and the heading stays where it is.
      if (y + need > bottom && need - gap <= bottom - top) fits = false;
    }
    if (!fits && !at_top) {
      pages.emplace_back();
      y = top;
      gap = 0;
      // A table that goes on over the page break shows its header again.
      if (f.repeat_header && f.table == last_table) {
        // The repeated header is the shared one and gets no entry in frags; the row follows at the
        // y below it.
        pages.back().push_back({f.repeat_header.get(), y});
        y += f.repeat_header->height;
      }
    }
    pages.back().push_back({&f, y + gap});
    y += gap + f.height;
    // A header row counts as well, so a header left alone at the foot of a page is shown again
    // above the first body row.
    last_table = f.table;
  }
  return pages;
}

// Finds for each block the stretch from its first fragment on this page to the lowest end of its
// fragments, and paints that. A block that runs over a page break is drawn as a full box on both
// pages.
void draw_decos(cairo_t* cr, const std::vector<Placed>& page, const std::vector<Deco>& decos) {
  std::map<int, std::pair<double, double>> ranges;
  std::vector<int> order;
  for (const Placed& p : page) {
    for (int id : p.frag->decos) {
      auto it = ranges.find(id);
      if (it == ranges.end()) {
        ranges[id] = {p.y, p.y + p.frag->height};
        order.push_back(id);
      } else {
        it->second.second = std::max(it->second.second, p.y + p.frag->height);
      }
    }
  }
  // Lower ids are outer blocks, so in rising order an inner background is painted over the one
  // around it.
  std::sort(order.begin(), order.end());
  for (int id : order) {
    const Deco& d = decos[std::size_t(id)];
    auto [y0, y1] = ranges[id];
    double w = d.x1 - d.x0, h = y1 - y0;
    if (d.fill) {
      set_color(cr, *d.fill);
      rounded_rect(cr, d.x0, y0, w, h, d.radius);
      cairo_fill(cr);
    }
    auto side = [&](const std::optional<Stroke>& s, double xa, double ya, double xb, double yb) {
      if (!s) return;
      set_color(cr, s->color);
      cairo_set_line_width(cr, s->thickness);
      cairo_move_to(cr, xa, ya);
      cairo_line_to(cr, xb, yb);
      cairo_stroke(cr);
    };
    // A stroke is centred on its path, so each border moves in by half its thickness to stay
    // within the block: 3 pt at a left edge of 70 is drawn along x = 71.5.
    if (d.left) side(d.left, d.x0 + d.left->thickness / 2, y0, d.x0 + d.left->thickness / 2, y1);
    if (d.right) side(d.right, d.x1 - d.right->thickness / 2, y0, d.x1 - d.right->thickness / 2, y1);
    if (d.top) side(d.top, d.x0, y0 + d.top->thickness / 2, d.x1, y0 + d.top->thickness / 2);
    if (d.bottom) side(d.bottom, d.x0, y1 - d.bottom->thickness / 2, d.x1, y1 - d.bottom->thickness / 2);
  }
}

// Cairo hands over the PDF in pieces as it is produced; the closure is the string they are
// collected in.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Runs the whole compile: parse, lay out, split into pages, draw. Errors in the markup return
// before any font is touched. Layout and drawing happen under the lock, because the shared Pango
// context is used from the first measured line to the last page.
Result<std::string> render_markup_pdf(std::string_view markup, const std::vector<MarkupImage>& images,
                                      const FontFiles& toolkit_fonts, const CodeColorizer& colorize) {
  auto parsed = parse_document(markup, images);
  if (auto* err = std::get_if<ParseError>(&parsed)) return fail(compile_error(err->diagnostics));
  const Document& doc = std::get<Document>(parsed);

  // One font world per process and font set: fontconfig and pango keep per-configuration state
  // that a fresh world per compile would pile up. Compiles take turns on it.
  static std::mutex world_mutex;
  static std::unique_ptr<FontWorld> world;
  static std::size_t world_key = 0;
  std::lock_guard lock(world_mutex);
  // The key covers the number of fonts, their names and their bytes, so other bytes under the same
  // name also lead to a new font world.
  std::size_t key = toolkit_fonts.size();
  for (const auto& [name, bytes] : toolkit_fonts) {
    key = key * 1'000'003 ^ std::hash<std::string>{}(name) ^ (std::hash<std::string_view>{}(bytes) << 1);
  }
  if (!world || world_key != key) {
    // Released first, so that the old and the new font world do not exist side by side.
    world.reset();
    world = std::make_unique<FontWorld>(toolkit_fonts);
    world_key = key;
  }
  FontWorld& fonts = *world;
  if (!fonts.ok()) return fail(std::string(kEngineName) + " compile: 1:1: no font could be loaded");
  std::string pdf;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &pdf, kPageWidth, kPageHeight);
  cairo_t* cr = cairo_create(surface);
  // Fits the text context to the PDF surface before anything is measured, so that layout and
  // drawing work with the same settings.
  pango_cairo_update_context(cr, fonts.context());

  {
    // Must live until the pages are drawn: they point to its fragments, whose closures use its
    // images.
    Layouter layouter(doc, images, fonts.context(), colorize);
    try {
      layouter.run();
    } catch (const Fail& f) {
      // Closing the surface may still write to pdf, which is declared before it and so is still
      // there.
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
      return fail(compile_error({Diagnostic{f.pos, f.message}}));
    }
    auto pages = paginate(layouter.frags(), layouter.content_top(), layouter.content_bottom());
    // Without a structure element around the pages, cairo 1.16 writes link annotations
    // that point at an object it never emits.
    cairo_tag_begin(cr, "Document", "");
    for (std::size_t k = 0; k < pages.size(); ++k) {
      // Backgrounds come first, so that the fragments are drawn over them.
      draw_decos(cr, pages[k], layouter.decos());
      for (const Placed& p : pages[k]) p.frag->draw(cr, p.y);
      // Closed while the last page is still open. As there is always a last page, the tag opened
      // above never stays open.
      if (k + 1 == pages.size()) cairo_tag_end(cr, "Document");
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Writes what is left of the PDF, such as its closing tables, so the string is complete only
    // after this.
    cairo_surface_finish(surface);
  }
  // Read after finishing, so that a failure in the last writes is seen, and before the surface is
  // destroyed.
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    return fail(std::string(kEngineName) + " pdf export: " + cairo_status_to_string(status));
  }
  return pdf;
}

}  // namespace drav::typeset
