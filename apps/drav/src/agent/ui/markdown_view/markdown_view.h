#pragma once
// The Markdown view: parsed events laid out with our text layout, links handed to the
// view's owner instead of opened, code blocks with syntax colours, lists, tasks, footnotes,
// tables and alert quotes. Raw HTML shows as text; remote images are never fetched.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "agent/ui/markdown_view/md_events.h"
#include "drav/ui/color.h"
#include "drav/ui/font_id.h"

namespace drav::agent {

struct Alert {
  ui::Rgba accent_color;
  std::string icon;
  std::string identifier;  // upper case
  std::string title;
};

class AlertSet {
 public:
  static AlertSet standard();
  static AlertSet from_alerts(std::vector<Alert> alerts);
  // The alert whose marker ("[!NOTE]") equals the text upper-cased.
  const Alert* find(std::string_view text) const;
  bool empty() const { return alerts_.empty(); }

 private:
  std::map<std::string, Alert> alerts_;  // by marker
};

// The alert a quote's events start with, its marker taken out of the events.
std::optional<Alert> take_alert_marker(const AlertSet& alerts, std::vector<MdEvent>& quote_events);

struct MarkdownViewOptions {
  int list_indent_spaces = 4;
  std::optional<float> image_width_floor;
  bool alt_text_tooltip = true;
  std::optional<float> preferred_width;
  std::string light_theme = "base16-ocean.light";
  std::string dark_theme = "base16-ocean.dark";
  bool keep_image_address = false;
  std::string default_image_scheme = "file://";
  AlertSet alerts = AlertSet::standard();
};

// The style of the run being drawn.
struct InlineStyle {
  std::optional<int> heading;  // 0 is a first-level heading
  bool strong = false, emphasis = false, strikethrough = false, quote = false, code = false;

  struct Run {
    ui::FontId font;
    float line_height = 0;  // 0: the font's
    bool weak = false;
    bool strong = false;
    bool italics = false;
    bool strikethrough = false;
    bool code = false;
    std::optional<ui::Rgba> color;
  };
  // body/heading: the sizes of the Body and Heading text styles; body_family their family.
  Run to_rich_text(float body, float heading, ui::FontFamily body_family) const;
};

// Three values the Markdown block renderer sets for the view while it draws prose.
struct MarkdownViewOverrides {
  std::optional<ui::Rgba> code_color;
  std::optional<bool> bold_families;
  std::optional<float> line_height_factor;
};
const MarkdownViewOverrides& markdown_view_overrides();
void set_markdown_view_overrides();
void clear_markdown_view_overrides();

struct ScrollCache {
  std::vector<float> split_points;
  float measured_height = 0;
};

// One per agent session and pane; kept across frames, GUI thread only.
class MarkdownViewCache {
 public:
  MarkdownViewCache() = default;
  MarkdownViewCache(MarkdownViewCache&&) noexcept = default;
  MarkdownViewCache& operator=(MarkdownViewCache&&) noexcept = default;

  MarkdownParseCache parsed;
  std::map<std::string, bool> link_hooks;
  std::map<std::string, ScrollCache> scroll;
  bool loaders_installed = false;
  bool syntaxes_loaded = false;
  // The destination of a link clicked in this view during the current frame (the owner
  // routes it; the view never opens anything).
  std::optional<std::string> clicked_link;
  // file:// pictures by path and modification time.
  struct Picture {
    std::int64_t mtime = 0;
    std::uint64_t texture = 0;
    int width = 0, height = 0;
    bool failed = false;
  };
  std::map<std::string, Picture> pictures;
  // Where each link of the last showing was drawn (screen rectangles), for tests and tools.
  struct LinkRect {
    std::string destination;
    float x0, y0, x1, y1;
  };
  // Rows refilled every frame; each row keeps its buffers for the next frame's, so an idle
  // frame over the same links allocates nothing.
  class LinkRects {
   public:
    void clear() { live_ = 0; }
    LinkRect& add() {
      if (live_ == rows_.size()) rows_.emplace_back();
      return rows_[live_++];
    }
    std::size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }
    const LinkRect& operator[](std::size_t i) const { return rows_[i]; }
    const LinkRect& front() const { return rows_.front(); }
    const LinkRect& back() const { return rows_[live_ - 1]; }
    auto begin() const { return rows_.begin(); }
    auto end() const { return rows_.begin() + static_cast<std::ptrdiff_t>(live_); }

   private:
    std::vector<LinkRect> rows_;
    std::size_t live_ = 0;
  };
  LinkRects link_rects;  // of the current frame
  // Heights of prose blocks by text, width, size and theme, so blocks outside the visible area
  // take their place without being laid out. A guessed one is laid out once it nears the view.
  struct BlockHeight {
    float height = 0;
    bool guessed = false;
  };
  std::unordered_map<std::size_t, BlockHeight> block_heights;
  int link_rects_frame = -1;
  // One text's segments (as offsets, so the owner's string may move) and the size each drew at,
  // by the id the text is drawn under: a frame lays out only the segments in view, and a text
  // is split (and its fences normalised) once, not every frame.
  struct SegmentLayout {
    std::size_t text_size = 0, text_hash = 0;
    bool normalized = false;  // `source` holds the text with its fences normalised
    std::string source;
    struct Segment {
      std::uint8_t kind = 0;
      std::uint32_t text_at = 0, text_len = 0, language_at = 0, language_len = 0;
      float width = 0, height = -1;  // height -1: not drawn at this width yet
      bool guessed = false;          // the size is a guess: laid out once it nears the view
      std::size_t text_hash = 0;     // of the segment's text and language
    };
    std::vector<Segment> segments;
    std::size_t width_key = 0;
  };
  std::unordered_map<std::uint64_t, SegmentLayout> segment_layouts;
};

// A cache with the built-in syntaxes and themes ready.
MarkdownViewCache load_syntax_assets();
// Before a view draws: image loaders once, every link hook reset.
void begin_show(MarkdownViewCache& cache);
ScrollCache& view_scroll_cache(MarkdownViewCache& cache, const std::string& id);

// An image's final address: kept when it has "://" (or the options say so), else given the
// default scheme.
std::string markdown_image_address(std::string_view address, const MarkdownViewOptions& options);
// Whether a picture may be loaded at all: only file:// addresses; remote ones are never fetched.
bool markdown_image_is_local(std::string_view address);

// The width Markdown lays out in: the available width, no more than the innermost limit set.
class MarkdownWidthLimit {
 public:
  explicit MarkdownWidthLimit(float width);
  ~MarkdownWidthLimit();
  MarkdownWidthLimit(const MarkdownWidthLimit&) = delete;
  MarkdownWidthLimit& operator=(const MarkdownWidthLimit&) = delete;

 private:
  float previous_;
};
float markdown_available_width();

// Draws Markdown text at the cursor of the current window, `body_size` and `heading_size`
// being the Body and Heading text sizes, in `family` (monospace for agent text).
void show_markdown(MarkdownViewCache& cache, std::string_view text, const MarkdownViewOptions& options,
                   float body_size, float heading_size, ui::FontFamily family);

}  // namespace drav::agent
