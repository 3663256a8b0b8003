/*
 * Draws Markdown text as ImGui blocks and reports clicks on its links. show_markdown takes the
 * parsed events from the cache and hands them to a ViewWalker, which gathers inline text with its
 * formats in one layout job and draws that job whenever a block boundary calls flush. Lists,
 * quotes and headings change the indentation, markers and style counters that later text picks up,
 * while code blocks, rules and tables place themselves at the cursor. Link offsets refer to the
 * job being gathered, so they are used before it is emptied. Clicks, link rectangles and picture
 * textures end up in the cache, which the caller keeps between frames.
 */
#include "agent/ui/markdown_view/markdown_view.h"

#include <algorithm>
#include <limits>

#include "agent/ui/markdown_view/highlight.h"
#include "drav/core/image_decode.h"
#include "drav/core/textmate.h"
#include "drav/platform/file_io.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/text_editor.h"
#include "drav/ui/text_layout.h"
#include "drav/ui/textures.h"
#include "agent/ui/helpers/palette.h"
#include <imgui.h>

namespace drav::agent {
namespace {

using K = MdEvent::Kind;

MarkdownViewOverrides g_overrides;
float g_width_limit = 0;  // 0: none

ImU32 packed(ui::Rgba c) { return c.packed(); }

ui::Rgba link_color() { return ui::themed(ui::rgb(11, 107, 203), ui::rgb(78, 161, 243)); }
ui::Rgba inline_code_fill() { return ui::themed(ui::rgb(230, 232, 236), ui::rgb(42, 42, 42)); }

}  // namespace

// Turns style flags into a font, size and colour. Heading levels count from 0 here, and other
// levels fall between body and heading size: with a body of 14 and a heading of 32, level 2 gives
// 14 + 18 * 0.668, about 26. A size of zero or less falls back to 14 or 32.
InlineStyle::Run InlineStyle::to_rich_text(float body, float heading_size, ui::FontFamily body_family) const {
  Run run;
  const float B = body > 0 ? body : 14.0f;
  const float H = heading_size > 0 ? heading_size : 32.0f;
  const float D = H - B;
  float S = B;
  bool strong_run = strong;
  if (heading) {
    // markdown_estimate.cpp holds the same factors, indexed by its level less one. The two tables
    // must change together, or estimated heights of headings drift from the drawn ones.
    static constexpr float kFactor[] = {1.0f, 0.835f, 0.668f, 0.501f, 0.334f, 0.167f};
    const int level = std::clamp(*heading, 0, 5);
    S = level == 0 ? H : B + D * kFactor[level];
    if (level <= 3) strong_run = true;
  }
  run.font = ui::FontId{S, body_family};
  const auto& o = markdown_view_overrides();
  // Taken from S before the code branch below sets the font back to body size, so inline code in a
  // heading is drawn smaller but keeps the heading's line height.
  if (o.line_height_factor) run.line_height = S * *o.line_height_factor;
  run.weak = quote;
  if (strong_run) {
    run.strong = true;
    if (o.bold_families && *o.bold_families) {
      std::optional<ui::FontFamily> bold;
      if (body_family == ui::FontFamily::Proportional) bold = ui::FontFamily::Bold;
      else if (body_family == ui::FontFamily::Monospace) bold = ui::FontFamily::MonoBold;
      // The bold family is used only when the current ImGui context has it loaded. Otherwise the
      // regular family stays and the run is merely flagged strong.
      if (bold && ImGui::GetCurrentContext() && ui::has_font_family(ImGui::GetCurrentContext(), *bold))
        run.font.family = *bold;
    }
  }
  run.italics = emphasis;
  run.strikethrough = strikethrough;
  if (code) {
    run.code = true;
    run.font.size = B;
    // Monospace bold chosen above survives, so strong code in a monospace body stays bold.
    // Proportional bold gives way to plain monospace.
    if (run.font.family != ui::FontFamily::MonoBold) run.font.family = ui::FontFamily::Monospace;
    if (o.code_color) run.color = *o.code_color;
  }
  return run;
}

// Sets the limit for the lifetime of the object and puts the earlier one back at its end, so these
// objects must end in the reverse order of their creation. An inner limit replaces the outer one
// even when it is wider, and 0 lifts it.
MarkdownWidthLimit::MarkdownWidthLimit(float width) : previous_(g_width_limit) {
  g_width_limit = width;
}
MarkdownWidthLimit::~MarkdownWidthLimit() { g_width_limit = previous_; }

float markdown_available_width() {
  // A limit is given from the left edge where it was set; what is left of it is the limit
  // less the indentation since.
  const float avail = ImGui::GetContentRegionAvail().x;
  return g_width_limit > 0 ? std::min(avail, g_width_limit) : avail;
}

const MarkdownViewOverrides& markdown_view_overrides() { return g_overrides; }
// The code colour is worked out from the theme at the moment of this call and then stored, unlike
// the link colour, which is asked for anew at each use. The line factor equals kLineFactor in
// markdown_estimate.cpp, which has to follow any change here.
void set_markdown_view_overrides() {
  g_overrides.code_color = ui::themed(ui::rgb(15, 110, 42), ui::rgb(180, 250, 114));
  g_overrides.bold_families = true;
  g_overrides.line_height_factor = 1.205f;
}
void clear_markdown_view_overrides() { g_overrides = {}; }

MarkdownViewCache load_syntax_assets() {
  MarkdownViewCache cache;
  // Touching the registry compiles nothing yet; grammars compile on first use, once per process.
  (void)core::textmate::builtin_grammars();
  cache.syntaxes_loaded = true;
  return cache;
}

// The link rectangles are emptied once a frame, so several texts shown with one cache in a frame
// add up their rectangles. The hook flags are lowered at every call, so a caller must read them
// before the next show with the same cache.
void begin_show(MarkdownViewCache& cache) {
  cache.loaders_installed = true;
  if (const int frame = ImGui::GetFrameCount(); frame != cache.link_rects_frame) {
    cache.link_rects_frame = frame;
    cache.link_rects.clear();
  }
  for (auto& [_, clicked] : cache.link_hooks) clicked = false;
}

ScrollCache& view_scroll_cache(MarkdownViewCache& cache, const std::string& id) { return cache.scroll[id]; }

std::string markdown_image_address(std::string_view address, const MarkdownViewOptions& options) {
  if (address.find("://") != std::string_view::npos || options.keep_image_address) return std::string(address);
  return options.default_image_scheme + std::string(address);
}

bool markdown_image_is_local(std::string_view address) { return address.starts_with("file://"); }

namespace {

// The destination points into the parsed events, which outlive the walk.
struct LinkSpan {
  std::size_t begin, end;
  std::string_view destination;
};

struct ListLevel {
  bool ordered = false;
  int next = 1;
};

// The marker of a list item or footnote waits here until the item's first text is drawn, because
// only then is the row it belongs beside known.
struct PendingMarker {
  enum class Kind : std::uint8_t { None, Bullet, Hollow, Number, Task, Footnote } kind = Kind::None;
  std::string text;
  bool checked = false;
};

// The top and left are noted when the quote opens, and the bar is drawn in close_quote, once the
// content has been placed and its bottom is known.
struct QuoteOpen {
  float top = 0;
  float left = 0;
  std::optional<Alert> alert;
};

// One walk over one list of events. The links, strikes and both stacks hold byte offsets into
// job_.text, which mean nothing once the job is reset. The format of text is fixed when it is
// appended, so style counters and heading level must be set before the text arrives, while indent_
// counts at the moment of flush.
class ViewWalker {
 public:
  ViewWalker(MarkdownViewCache& cache, const MarkdownViewOptions& options, float body, float heading,
             ui::FontFamily family)
      : cache_(cache), options_(options), body_(body), heading_(heading), family_(family) {
    ImFont* f = ui::font_for(ui::FontId{body, family});
    // Without a font, half the body size stands in for the width of a space, so list indentation
    // still has a sensible size.
    space_ = f ? f->CalcTextSizeA(body, FLT_MAX, 0, " ").x : body * 0.5f;
    row_ = f ? body * 1.2f : body;
    // The left edge is read from the cursor once, at construction. Blocks are placed from it plus
    // indent_, so the walker has to be created inside the window and at the spot where the text is
    // to begin.
    origin_x_ = ImGui::GetCursorScreenPos().x;
    width_ = std::max(40.0f, markdown_available_width());
  }

  // The buffers go from one walk to the next (see show_markdown).
  struct Buffers {
    ui::LayoutJob job;
    std::vector<LinkSpan> links, link_stack;
    std::vector<ui::Rect> rects;
  };
  // Takes over buffers from an earlier walk. They are emptied here, since a moved-from or reused
  // buffer may hold old content, but their capacity is kept.
  void adopt(Buffers&& spare) {
    job_ = std::move(spare.job);
    reset_job();
    links_ = std::move(spare.links);
    link_stack_ = std::move(spare.link_stack);
    rects_ = std::move(spare.rects);
    links_.clear();
    link_stack_.clear();
  }
  Buffers release() { return {std::move(job_), std::move(links_), std::move(link_stack_), std::move(rects_)}; }

  void walk(const std::vector<MdEvent>& events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
      const MdEvent& e = events[i];
      switch (e.kind) {
        case K::Start: start(events, i); break;
        case K::End: end(e); break;
        case K::Text: append(e.text); break;
        case K::Code: {
          ++style_.code;
          append(e.text);
          --style_.code;
          break;
        }
        case K::SoftBreak: append(" "); break;
        case K::HardBreak: append("\n"); break;
        case K::HtmlInline: append(e.text); break;
        case K::HtmlBlock:
          flush();
          // Raw HTML is shown as text rather than interpreted. Its trailing newlines and spaces
          // are cut, as they would otherwise add empty rows below it.
          append(trim_end(e.text));
          flush();
          break;
        case K::CodeBlock: flush(); code_block(e); break;
        case K::ThematicBreak: flush(); rule(); break;
        case K::FootnoteReference: {
          const float keep = small_;
          // A size above zero overrides the font size in append, so a reference in a body of 14 is
          // drawn at 10.5. The earlier value is put back, or the text after it would stay small.
          small_ = body_ * 0.75f;
          append("[" + e.text + "]");
          small_ = keep;
          break;
        }
      }
    }
    // Draws text that no end event has flushed. Without this the last inline text of such a list
    // of events would be lost.
    flush();
  }

 private:
  // Empty, keeping its buffers: an idle frame lays out the same texts again without allocating.
  void reset_job() {
    job_.text.clear();
    job_.sections.clear();
    job_.wrap_width = std::numeric_limits<float>::infinity();
    job_.break_anywhere = true;
  }

  static std::string trim_end(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }

  float indent() const { return indent_; }

  // Handles an opening event. Containers flush first, so that text gathered so far is drawn with
  // the old indentation and marker. The index is a reference because alert quotes and tables
  // consume their whole content here and move it to their end event, which the caller's loop then
  // steps past.
  void start(const std::vector<MdEvent>& events, std::size_t& i) {
    const MdEvent& e = events[i];
    switch (e.tag) {
      case MdTag::Paragraph: break;
      case MdTag::Heading: flush(); heading_level_ = std::clamp(e.number - 1, 0, 5); break;
      case MdTag::BlockQuote: {
        flush();
        QuoteOpen q;
        q.top = ImGui::GetCursorScreenPos().y;
        q.left = origin_x_ + indent_;
        // Alert quotes: the marker paragraph or line goes, the bar takes the alert's colour.
        std::size_t depth = 0, j = i + 1;
        // Finds the end that matches this quote by counting nested starts and ends. For the events
        // start, text, end, end the inner pair takes the depth to 1 and back to 0, and the last
        // end stops the loop. Without a match j is the size of the list.
        for (; j < events.size(); ++j) {
          if (events[j].kind == K::Start) ++depth;
          if (events[j].kind == K::End) {
            if (depth == 0) break;
            --depth;
          }
        }
        // A copy, since take_alert_marker may change the list, while the parsed events are const
        // and are walked again on later frames.
        std::vector<MdEvent> inner(events.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                   events.begin() + static_cast<std::ptrdiff_t>(j));
        if (auto alert = take_alert_marker(options_.alerts, inner)) {
          q.alert = alert;
          indent_ += 10;
          quotes_.push_back(q);
          ++style_.quote;
          append(alert->icon + " " + alert->title, alert->accent_color);
          flush();
          walk_inner(inner);
          // Must run before inner goes out of scope, because link destinations gathered in it
          // point into this copy and not into the cached events.
          flush();
          --style_.quote;
          close_quote();
          // The main loop steps over the quote's end event, so end never sees it. That is why the
          // style counter and the bar were closed by hand just above.
          i = j;  // past the quote's end
          return;
        }
        // Must match the 10 that close_quote takes off again. The height estimate narrows a
        // quote's text by the same amount.
        indent_ += 10;
        quotes_.push_back(q);
        ++style_.quote;
        break;
      }
      case MdTag::List: {
        flush();
        lists_.push_back({e.flag, e.number});
        break;
      }
      case MdTag::Item:
      case MdTag::TaskItem: {
        flush();
        const std::size_t depth = lists_.size();
        item_indents_.push_back(indent_);
        // Indentation adds up over nested items, as the outer item has not restored its own yet.
        // With a space of 4 wide and 2 indent spaces, first-level text starts at 20. A nested item
        // adds 2 * 4 * 1 for its marker at 28, and its text starts at 48.
        indent_ += static_cast<float>(options_.list_indent_spaces) * space_ * static_cast<float>(depth > 0 ? depth - 1 : 0);
        marker_x_ = indent_;
        PendingMarker m;
        if (e.tag == MdTag::TaskItem) {
          m.kind = PendingMarker::Kind::Task;
          m.checked = e.flag;
        } else if (!lists_.empty() && lists_.back().ordered) {
          m.kind = PendingMarker::Kind::Number;
          // Only the list's first number comes from the event. Later items count on from it, and
          // each nested list keeps its own count on the stack.
          m.text = std::to_string(lists_.back().next++) + ".";
        } else {
          m.kind = depth <= 1 ? PendingMarker::Kind::Bullet : PendingMarker::Kind::Hollow;
        }
        marker_ = m;
        // Four spaces for the marker box that draw_marker fills, and 4 pixels between it and the
        // text. The estimate uses the same width for list items.
        indent_ += 4 * space_ + 4;
        break;
      }
      case MdTag::FootnoteDefinition: {
        flush();
        item_indents_.push_back(indent_);
        marker_x_ = indent_;
        marker_ = {PendingMarker::Kind::Footnote, e.text, false};
        indent_ += 4 * space_ + 4;
        break;
      }
      case MdTag::Emphasis: ++style_.emphasis; break;
      case MdTag::Strong: ++style_.strong; break;
      case MdTag::Strikethrough: ++style_.strike; break;
      case MdTag::Link: link_stack_.push_back({job_.text.size(), 0, e.text}); break;
      case MdTag::Image: image_stack_.push_back({job_.text.size(), e.text}); break;
      // Text before the table has to be drawn now, because table_begin clears the job for its
      // cells.
      case MdTag::Table: flush(); table_begin(events, i); break;
      case MdTag::TableHeader:
      case MdTag::TableRow:
      case MdTag::TableCell: break;
    }
  }

  // Walks the copied content of an alert quote. Containers go back through start with the copy's
  // own index, so nested quotes and tables can skip ahead in it as they do in the main list.
  void walk_inner(const std::vector<MdEvent>& inner) {
    for (std::size_t k = 0; k < inner.size(); ++k) {
      const MdEvent& e = inner[k];
      if (e.kind == K::Start) {
        start(inner, k);
      } else if (e.kind == K::End) {
        end(e);
      } else {
        std::vector<MdEvent> one{e};
        // Leaves go through the same path as the main walk.
        for (const auto& x : one) leaf(x);
      }
    }
  }

  // Handles events without a start and end, for alert quotes and table cells. The main walk has
  // its own switch for them, so a new kind of leaf event must be added in both places.
  void leaf(const MdEvent& e) {
    switch (e.kind) {
      case K::Text: append(e.text); break;
      case K::Code:
        ++style_.code;
        append(e.text);
        --style_.code;
        break;
      case K::SoftBreak: append(" "); break;
      case K::HardBreak: append("\n"); break;
      case K::HtmlInline: append(e.text); break;
      case K::HtmlBlock: flush(); append(trim_end(e.text)); flush(); break;
      case K::CodeBlock: flush(); code_block(e); break;
      case K::ThematicBreak: flush(); rule(); break;
      case K::FootnoteReference: append("[" + e.text + "]"); break;
      default: break;
    }
  }

  void end(const MdEvent& e) {
    switch (e.tag) {
      case MdTag::Paragraph: flush(); break;
      case MdTag::Heading:
        flush();
        heading_level_.reset();
        break;
      // The flush comes first, since it draws the remaining text at the quote's indentation and
      // moves the cursor to the bottom that close_quote measures the bar against.
      case MdTag::BlockQuote:
        flush();
        --style_.quote;
        close_quote();
        break;
      case MdTag::List:
        flush();
        if (!lists_.empty()) lists_.pop_back();
        break;
      case MdTag::Item:
      case MdTag::TaskItem:
      case MdTag::FootnoteDefinition:
        flush();
        // An item whose text was never drawn still has its marker pending. It gets a row of its
        // own here, or an empty item would vanish and its marker would pass to later text.
        if (marker_.kind != PendingMarker::Kind::None) draw_marker_only();
        if (!item_indents_.empty()) {
          indent_ = item_indents_.back();
          item_indents_.pop_back();
        }
        break;
      case MdTag::Emphasis: --style_.emphasis; break;
      case MdTag::Strong: --style_.strong; break;
      case MdTag::Strikethrough: --style_.strike; break;
      case MdTag::Link:
        if (!link_stack_.empty()) {
          LinkSpan l = link_stack_.back();
          link_stack_.pop_back();
          l.end = job_.text.size();
          // A link without visible text leaves no span, as there would be nothing to point at or
          // click.
          if (l.end > l.begin) links_.push_back(std::move(l));
        }
        break;
      case MdTag::Image:
        if (!image_stack_.empty()) {
          auto [begin, address] = image_stack_.back();
          image_stack_.pop_back();
          image(begin, address);
        }
        break;
      default: break;
    }
  }

  InlineStyle current_style() const {
    InlineStyle s;
    s.heading = heading_level_;
    s.strong = style_.strong > 0;
    s.emphasis = style_.emphasis > 0;
    s.strikethrough = style_.strike > 0;
    s.quote = style_.quote > 0;
    s.code = style_.code > 0;
    return s;
  }

  // Adds text in the style of the moment. The base colour is the code override, else the secondary
  // colour inside quotes, else the primary one. A colour passed in replaces that, and an open link
  // replaces both and adds an underline.
  void append(std::string_view text, std::optional<ui::Rgba> color = std::nullopt) {
    if (text.empty()) return;
    const InlineStyle::Run run = current_style().to_rich_text(body_, heading_, family_);
    ui::TextFormat f;
    f.font = run.font;
    if (small_ > 0) f.font.size = small_;
    f.line_height = run.line_height;
    f.color = run.color ? *run.color : run.weak ? secondary_text_color() : primary_text_color();
    if (color) f.color = *color;
    if (run.code) f.background = inline_code_fill();
    if (run.italics) set_italic(f);
    if (!link_stack_.empty()) {
      f.color = link_color();
      f.underline = ui::Stroke{1.0f, link_color()};
    }
    const std::size_t begin = job_.text.size();
    job_.append(text, f);
    // Only the byte range is kept here. The line is drawn by flush, because its position is known
    // only after the layout has wrapped the text.
    if (run.strikethrough) strikes_.emplace_back(begin, job_.text.size());
  }

  // Called at the image's end, when its alt text has already been appended from alt_begin on. A
  // local picture that loads takes that text out again and is drawn as a block of its own. In
  // other cases the text stays and becomes a link to the address as written.
  void image(std::size_t alt_begin, std::string_view raw) {
    const std::string address = markdown_image_address(raw, options_);
    std::string alt = job_.text.substr(alt_begin);
    if (markdown_image_is_local(address)) {
      if (const auto* pic = picture(address.substr(7)); pic && pic->texture != 0) {
        // The alt text stays in the flow only when the picture cannot be shown.
        job_.text.resize(alt_begin);
        std::erase_if(job_.sections, [&](const ui::TextSection& s) { return s.byte_begin >= alt_begin; });
        // A section that began before the alt text may reach into it. Its end is cut back so that
        // no section points past the shortened text.
        for (auto& s : job_.sections) s.byte_end = std::min(s.byte_end, alt_begin);
        flush();
        const float limit = std::max(options_.image_width_floor.value_or(0.0f), width_ - indent_);
        const float w = std::min(static_cast<float>(pic->width), options_.preferred_width && *options_.preferred_width > limit ? *options_.preferred_width : limit);
        // Keeps the proportions: a picture of 400 by 300 drawn 200 wide is 150 high. The lower
        // bound of 1 keeps a zero width from dividing.
        const float h = static_cast<float>(pic->height) * (w / static_cast<float>(std::max(1, pic->width)));
        ImGui::SetCursorScreenPos(ImVec2(origin_x_ + indent_, ImGui::GetCursorScreenPos().y));
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(pic->texture)), ImVec2(w, h));
        if (!alt.empty() && options_.alt_text_tooltip) ImGui::SetItemTooltip("%s", alt.c_str());
        return;
      }
    }
    // Remote pictures are never fetched: their alt text (or the address) is a link instead.
    if (alt.empty()) append(raw);
    for (auto& s : job_.sections)
      if (s.byte_begin >= alt_begin) {
        s.format.color = link_color();
        s.format.underline = ui::Stroke{1.0f, link_color()};
      }
    links_.push_back({alt_begin, job_.text.size(), raw});
  }

  // Returns the cached picture, loading it when first asked for or when the file's modification
  // time has changed. Null means the path is no regular file, and a result with texture 0 means
  // that loading failed.
  const MarkdownViewCache::Picture* picture(const std::string& path) {
    const auto st = platform::file_info(path);
    if (!st || st->kind != platform::FileKind::Regular) return nullptr;  // no devices or pipes
    auto& p = cache_.pictures[path];
    // A failure is remembered along with the time, so a broken file is not decoded again on every
    // frame but gets a new try once it changes.
    if (p.mtime == st->modified_seconds && (p.texture != 0 || p.failed)) return &p;
    // The old texture must be released before the entry is cleared, since the entry holds the
    // handle needed to do it.
    if (p.texture != 0) ui::release_texture(p.texture);
    p = {};
    p.mtime = st->modified_seconds;
    auto img = core::load_image_file_capped(path);
    if (!img) {
      p.failed = true;
      return &p;
    }
    if (auto t = ui::make_rgba_texture(img->width, img->height, img->rgba)) {
      p.texture = *t;
      p.width = img->width;
      p.height = img->height;
    } else {
      p.failed = true;
    }
    return &p;
  }

  // Lays out and draws the gathered text, lays an invisible button over it for the pointer,
  // records its link rectangles and empties the job for the next block.
  void flush() {
    // The pending marker is left alone here, so the flushes between an item's start and its first
    // text do not use it up.
    if (job_.text.empty()) {
      links_.clear();
      strikes_.clear();
      return;
    }
    const float left = origin_x_ + indent_;
    job_.wrap_width = std::max(20.0f, width_ - indent_);
    auto galley = ui::layout_text(job_);
    ImVec2 pos = ImGui::GetCursorScreenPos();
    pos.x = left;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (marker_.kind != PendingMarker::Kind::None) draw_marker(ui::Vec2{origin_x_ + marker_x_, pos.y});
    galley->paint(dl, ui::Vec2{pos.x, pos.y});
    const ui::Vec2 size = galley->size();
    for (const auto& [b, e] : strikes_) {
      const std::size_t from = char_index(*galley, b), to = char_index(*galley, e);
      galley->range_rects(from, to, rects_);
      for (const auto& r : rects_) {
        const float y = pos.y + (r.min.y + r.max.y) / 2;
        dl->AddLine(ImVec2(pos.x + r.min.x, y), ImVec2(pos.x + r.max.x, y), packed(primary_text_color()), 1.0f);
      }
    }
    for (const auto& l : links_) {
      galley->range_rects(char_index(*galley, l.begin), char_index(*galley, l.end), rects_);
      // A link that wraps has a rectangle for each row it touches and adds one entry for each, in
      // screen coordinates.
      for (const auto& r : rects_) {
        MarkdownViewCache::LinkRect& row = cache_.link_rects.add();
        row.destination.assign(l.destination);
        row.x0 = pos.x + r.min.x;
        row.y0 = pos.y + r.min.y;
        row.x1 = pos.x + r.max.x;
        row.y1 = pos.y + r.max.y;
      }
    }
    ImGui::SetCursorScreenPos(pos);
    // The button label is the same for all texts, so the counter sets them apart. It starts at 0
    // in each walk, which keeps the ids stable from frame to frame while the blocks stay the same.
    ImGui::PushID(static_cast<int>(block_counter_++));
    // ImGui rejects an invisible button of zero size, hence the minimum of 1. The button also
    // moves the cursor below the text.
    ImGui::InvisibleButton("md_text", ImVec2(std::max(1.0f, size.x), std::max(1.0f, size.y)));
    const bool hovered = ImGui::IsItemHovered();
    const bool primary = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const bool middle = ImGui::IsItemClicked(ImGuiMouseButton_Middle);
    ImGui::PopID();
    if (hovered && !links_.empty()) {
      const ImVec2 m = ImGui::GetIO().MousePos;
      const std::size_t ch = galley->char_at(ui::Vec2{m.x - pos.x, m.y - pos.y});
      const std::size_t byte = galley->byte_of(ch);
      for (const auto& l : links_) {
        // char_at answers the nearest caret: the glyph under the pointer starts there.
        if (byte < l.begin || byte >= l.end) continue;
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%.*s", static_cast<int>(l.destination.size()), l.destination.data());
        if (primary || middle) {
          // A destination registered as a hook only has its flag raised. Others go to
          // clicked_link, where a later click replaces an earlier one that was not taken.
          if (auto hook = cache_.link_hooks.find(std::string(l.destination)); hook != cache_.link_hooks.end())
            hook->second = true;
          else
            cache_.clicked_link = std::string(l.destination);
        }
        break;
      }
    }
    reset_job();
    links_.clear();
    strikes_.clear();
    // Cleared after the first text, so further paragraphs of the same item are indented like it
    // but have no marker.
    marker_ = {};
  }

  // Binary search for the first character that starts at or after the byte. With characters
  // starting at bytes 0, 1 and 3, byte 3 gives index 2, and a byte past the last start gives the
  // character count. It relies on the starts rising.
  static std::size_t char_index(const ui::Galley& g, std::size_t byte) {
    std::size_t lo = 0, hi = g.char_count();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (g.byte_of(mid) < byte) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  // Draws the marker in a box four spaces wide and one row high. Numbers and footnotes are aligned
  // to its right edge, so 9. and 10. end at the same place beside the text.
  void draw_marker(ui::Vec2 at) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float W = 4 * space_, R = row_;
    const ImVec2 c(at.x + W / 2, at.y + R / 2);
    switch (marker_.kind) {
      case PendingMarker::Kind::Bullet: dl->AddCircleFilled(c, R / 6, packed(primary_text_color())); break;
      case PendingMarker::Kind::Hollow: dl->AddCircle(c, R / 6, packed(primary_text_color()), 0, 0.6f); break;
      case PendingMarker::Kind::Number:
      case PendingMarker::Kind::Footnote: {
        const float size = marker_.kind == PendingMarker::Kind::Footnote ? body_ * 0.75f : body_;
        ImFont* f = ui::font_for(ui::FontId{size, family_});
        if (!f) break;
        const ImVec2 ts = f->CalcTextSizeA(size, FLT_MAX, 0, marker_.text.c_str());
        const float y = marker_.kind == PendingMarker::Kind::Footnote ? at.y : at.y + (R - ts.y) / 2;
        dl->AddText(f, size, ImVec2(at.x + W - ts.x, y), packed(primary_text_color()), marker_.text.c_str());
        break;
      }
      case PendingMarker::Kind::Task: {
        const float side = std::min(W, R) * 0.8f;
        const ImVec2 a(at.x + (W - side) / 2, at.y + (R - side) / 2);
        const ImVec2 b(a.x + side, a.y + side);
        dl->AddRectFilled(a, b, packed(ui::control_fill_color()), 2);
        dl->AddRect(a, b, packed(ui::control_border_color()), 2);
        if (marker_.checked) {
          const ImVec2 pts[] = {ImVec2(a.x + side * 0.2f, a.y + side * 0.5f), ImVec2(a.x + side * 0.45f, a.y + side * 0.75f),
                                ImVec2(a.x + side * 0.8f, a.y + side * 0.25f)};
          dl->AddPolyline(pts, 3, packed(primary_text_color()), 0, 1.5f);
        }
        break;
      }
      case PendingMarker::Kind::None: break;
    }
  }

  void draw_marker_only() {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    draw_marker(ui::Vec2{origin_x_ + marker_x_, pos.y});
    ImGui::Dummy(ImVec2(1, row_));
    marker_ = {};
  }

  void close_quote() {
    if (quotes_.empty()) return;
    QuoteOpen q = quotes_.back();
    quotes_.pop_back();
    const float bottom = ImGui::GetCursorScreenPos().y;
    const ui::Rgba bar = q.alert ? q.alert->accent_color : secondary_text_color();
    // The bar stops 5 pixels short at both ends, so a quote 10 pixels high or less gets none.
    if (bottom - 5 > q.top + 5)
      ImGui::GetWindowDrawList()->AddLine(ImVec2(q.left + 1.5f, q.top + 5), ImVec2(q.left + 1.5f, bottom - 5), packed(bar), 3);
    indent_ -= 10;
  }

  void rule() {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // The estimate counts the same 8 pixels for a rule, and the line runs through their middle.
    ImGui::Dummy(ImVec2(1, 8));
    ImGui::GetWindowDrawList()->AddLine(ImVec2(origin_x_ + indent_, p.y + 4), ImVec2(origin_x_ + width_, p.y + 4),
                                        packed(ui::divider_color()), 1);
  }

  // Draws a code block in layers: a filled box, the copy button, then a read-only text field over
  // the box. The layout made here serves only to measure the height, since the field draws the
  // text itself.
  void code_block(const MdEvent& e) {
    std::string content = e.text;
    // The fence's closing newline would otherwise show as an empty last row and be copied along
    // with the code.
    if (!content.empty() && content.back() == '\n') content.pop_back();
    // The first word of the info string names the language, so cpp title gives cpp. Without a
    // space, find returns npos and the whole string is taken.
    const std::string token = e.extra.substr(0, e.extra.find(' '));
    const bool light = ui::is_light_theme();
    std::string theme_name = light ? options_.light_theme : options_.dark_theme;
    auto theme = core::textmate::builtin_theme(theme_name);
    if (!theme) {
      theme_name = light ? "base16-ocean.light" : "base16-ocean.dark";
      theme = core::textmate::builtin_theme(theme_name);
    }
    ui::LayoutJob job;
    if (token.empty()) {
      ui::TextFormat f;
      f.font = ui::monospace_font(body_);
      f.color = primary_text_color();
      job.append(content, f);
    } else if (core::textmate::builtin_grammars().find(token)) {
      job = highlighted_code_job(content, token, body_, theme_name);
    } else {
      job = highlighted_code_job(content, token, body_);
    }
    // The 16 is the 8 pixels of padding on both sides. The field below starts 8 pixels in and must
    // have this same width, or its rows would wrap differently from the measured height.
    job.wrap_width = std::max(20.0f, width_ - indent_ - 16);
    auto galley = ui::layout_text(job);
    const ImVec2 top(origin_x_ + indent_, ImGui::GetCursorScreenPos().y);
    const ImVec2 bottom(origin_x_ + width_, top.y + galley->size().y + 16);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ui::Rgba fill = theme && theme->has_background()
                              ? ui::rgb(theme->background().r, theme->background().g, theme->background().b)
                              : inline_code_fill();
    dl->AddRectFilled(top, bottom, packed(fill), 4);
    dl->AddRect(top, bottom, packed(ui::card_outline_color()), 4);
    ImGui::SetCursorScreenPos(top);
    ImGui::PushID(static_cast<int>(block_counter_++));
    ImGui::Dummy(ImVec2(bottom.x - top.x, bottom.y - top.y));
    // The button and the field are placed over the reserved box and move the cursor, so the
    // position below the box is kept and restored at the end.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    // The copy button comes first so that it, not the code's text field under it, takes the
    // pointer; its flag clears once the pointer leaves it.
    ImGuiStorage* store = ImGui::GetStateStorage();
    // Hashed under the block's pushed id, so each code block has its own copied flag and only the
    // one just copied shows the check mark.
    const ImGuiID flag_id = ImGui::GetID("md_view_copied");
    const bool copied = store->GetBool(flag_id, false);
    const char* icon = copied ? "\u2714" : "\U0001F5D0";
    ImFont* f = ui::font_for(ui::FontId{body_, family_});
    const float icon_w = f ? f->CalcTextSizeA(body_, FLT_MAX, 0, icon).x : body_;
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    ImGui::SetCursorScreenPos(ImVec2(bottom.x - icon_w / 2 - pad.x - icon_w, top.y + 2 * pad.y));
    ImGui::PushStyleColor(ImGuiCol_Button, 0);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, 0);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, 0);
    ImGui::PushStyleColor(ImGuiCol_Text, packed(secondary_text_color()));
    if (ImGui::SmallButton(icon)) {
      ImGui::SetClipboardText(content.c_str());
      store->SetBool(flag_id, true);
    } else if (!ImGui::IsItemHovered()) {
      store->SetBool(flag_id, false);
    }
    ImGui::PopStyleColor(4);
    // The code itself: a text field that selects and copies but does not edit.
    ImGui::SetCursorScreenPos(ImVec2(top.x + 8, top.y + 8));
    ui::TextEditorOptions field;
    field.id = "md_code";
    field.format.font = ui::monospace_font(body_);
    field.format.color = primary_text_color();
    field.width = job.wrap_width;
    field.height = galley->size().y;
    field.read_only = true;
    field.vertical_keys = true;
    field.text_sections = &job.sections;
    (void)ui::text_editor(content, field);  // read-only: it selects and copies, nothing to act on
    ImGui::PopID();
    ImGui::SetCursorScreenPos(after);
  }

  // Reads the events up to the table's end into cells, then measures the columns, then draws.
  // Widths depend on all rows, so nothing can be painted before the last cell is read. The index
  // is left on the end event for the caller's loop to pass.
  void table_begin(const std::vector<MdEvent>& events, std::size_t& i) {
    // Cells laid out unwrapped; columns as wide as their widest cell.
    struct Cell {
      ui::LayoutJob job;
      std::vector<LinkSpan> links;
      int align = 0;
    };
    std::vector<std::vector<Cell>> rows;
    std::vector<bool> header;
    std::size_t j = i + 1;
    for (; j < events.size(); ++j) {
      const MdEvent& e = events[j];
      if (e.kind == K::End && e.tag == MdTag::Table) break;
      if (e.kind == K::Start && (e.tag == MdTag::TableHeader || e.tag == MdTag::TableRow)) {
        rows.emplace_back();
        header.push_back(e.tag == MdTag::TableHeader);
        if (e.tag == MdTag::TableHeader) ++style_.strong;
      } else if (e.kind == K::End && e.tag == MdTag::TableHeader) {
        --style_.strong;
      } else if (e.kind == K::Start && e.tag == MdTag::TableCell) {
        // Inline text inside a cell goes through append into the same job as prose, so it starts
        // empty here and is copied into the row when the cell ends.
        job_ = {};
        links_.clear();
      } else if (e.kind == K::End && e.tag == MdTag::TableCell) {
        if (!rows.empty()) rows.back().push_back({job_, links_, e.number});
        job_ = {};
        links_.clear();
      } else if (e.kind == K::Start) {
        start(events, j);
      } else if (e.kind == K::End) {
        end(e);
      } else {
        leaf(e);
      }
    }
    i = j;
    std::size_t cols = 0;
    // Rows may differ in length. The longest one sets the number of columns, and a shorter row
    // simply stops early.
    for (const auto& r : rows) cols = std::max(cols, r.size());
    std::vector<float> widths(cols, 0.0f);
    std::vector<std::vector<std::shared_ptr<const ui::Galley>>> galleys(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        galleys[r].push_back(ui::layout_text(rows[r][c].job));
        widths[c] = std::max(widths[c], galleys[r][c]->size().x);
      }
    const float pad = 6;
    float x0 = origin_x_ + indent_;
    float y = ImGui::GetCursorScreenPos().y;
    const float y0 = y;
    float total = 0;
    // Padding goes on both sides of a column: widths of 40 and 60 take 52 + 72 = 124 pixels in
    // all.
    for (float w : widths) total += w + 2 * pad;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      float h = row_;
      for (const auto& g : galleys[r]) h = std::max(h, g->size().y);
      float x = x0;
      for (std::size_t c = 0; c < galleys[r].size(); ++c) {
        const float w = widths[c];
        float dx = 0;
        const int align = rows[r][c].align;
        // The cell's number carries the letter c or r as its alignment. With other values dx stays
        // 0 and the cell sits at the left.
        if (align == 'c') dx = (w - galleys[r][c]->size().x) / 2;
        if (align == 'r') dx = w - galleys[r][c]->size().x;
        const ui::Vec2 at{x + pad + dx, y + pad / 2};
        galleys[r][c]->paint(dl, at);
        // Links in cells go the same way as in prose.
        if (!rows[r][c].links.empty()) {
          ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
          ImGui::PushID(static_cast<int>(block_counter_++));
          const ui::Vec2 gs = galleys[r][c]->size();
          ImGui::InvisibleButton("md_cell", ImVec2(std::max(1.0f, gs.x), std::max(1.0f, gs.y)));
          if (ImGui::IsItemHovered()) {
            const ImVec2 m = ImGui::GetIO().MousePos;
            const std::size_t byte = galleys[r][c]->byte_of(galleys[r][c]->char_at(ui::Vec2{m.x - at.x, m.y - at.y}));
            for (const auto& l : rows[r][c].links)
              if (byte >= l.begin && byte < l.end) {
                ImGui::SetTooltip("%.*s", static_cast<int>(l.destination.size()), l.destination.data());
                if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) cache_.clicked_link = std::string(l.destination);
              }
          }
          ImGui::PopID();
        }
        x += w + 2 * pad;
      }
      y += h + pad;
      dl->AddLine(ImVec2(x0, y), ImVec2(x0 + total, y), packed(ui::divider_color()), r == 0 && header[0] ? 1.5f : 1.0f);
    }
    // Buttons over linked cells have moved the cursor, so it goes back to the top before the whole
    // table is reserved as one item. Painting alone does not tell ImGui about the space used.
    ImGui::SetCursorScreenPos(ImVec2(x0, y0));
    ImGui::Dummy(ImVec2(total, y - y0 + 2));
    job_ = {};
    links_.clear();
  }

  MarkdownViewCache& cache_;
  const MarkdownViewOptions& options_;
  float body_, heading_;
  ui::FontFamily family_;
  float space_ = 4, row_ = 14;
  // The origin is a screen position, while indent_ and marker_x_ are distances from it. small_ is
  // a font size that applies only above zero.
  float origin_x_ = 0, width_ = 100, indent_ = 0, marker_x_ = 0, small_ = 0;
  ui::LayoutJob job_;
  std::vector<LinkSpan> links_, link_stack_;
  std::vector<std::pair<std::size_t, std::string_view>> image_stack_;
  std::vector<ui::Rect> rects_;
  std::vector<std::pair<std::size_t, std::size_t>> strikes_;
  std::vector<ListLevel> lists_;
  std::vector<float> item_indents_;
  std::vector<QuoteOpen> quotes_;
  PendingMarker marker_;
  std::optional<int> heading_level_;
  // Counters rather than flags, so that with strong inside strong the inner end does not switch
  // the style off too early.
  struct {
    int strong = 0, emphasis = 0, strike = 0, quote = 0, code = 0;
  } style_;
  std::size_t block_counter_ = 0;
};

}  // namespace

// Must be called inside an ImGui window, with the cursor where the text is to start. The results
// are read from the cache afterwards: clicked_link, the hook flags and the link rectangles.
void show_markdown(MarkdownViewCache& cache, std::string_view text, const MarkdownViewOptions& options,
                   float body_size, float heading_size, ui::FontFamily family) {
  begin_show(cache);
  // The walker keeps views into these events for its links, so the cache must not parse another
  // text until the walk is done.
  const auto& events = cache.parsed.events(text);
  ImGui::BeginGroup();
  // A view inside a view (none today) would find the spare taken and start empty.
  static ViewWalker::Buffers spare;
  ViewWalker walker(cache, options, body_size, heading_size, family);
  walker.adopt(std::move(spare));
  walker.walk(events);
  // Handed back only after the walk, whose last flush has emptied the job, so the next call gets
  // the capacity without old text.
  spare = walker.release();
  ImGui::EndGroup();
}

}  // namespace drav::agent
