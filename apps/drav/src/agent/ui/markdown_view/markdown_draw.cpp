// Drawing agent Markdown: segments in order, prose blocks with our own simple lists, code
// blocks in frames with a copy button, tables in sideways scroll areas; a clicked link is
// taken from the view and routed through the link policy.
#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "agent/ui/helpers/links.h"
#include "agent/ui/markdown_view/markdown.h"
#include "agent/ui/markdown_view/highlight.h"
#include "agent/ui/markdown_view/markdown_view.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/text_format.h"
#include "agent/ui/helpers/pending_kit.h"
#include "drav/core/textmate.h"
#include "drav/core/unicode.h"
#include "drav/ui/font_atlas.h"
#include <imgui.h>
#include <imgui_internal.h>

namespace drav::agent {
namespace {

ImU32 col(ui::Rgba c) { return c.packed(); }

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// What a frame works out from a text, kept while the text is drawn: an idle frame finds it
// here instead of allocating it again. An entry unused in the last frame goes. `make` gets the
// memo's own copy of the text, so a value may keep views into it.
template <class T>
class TextMemo {
 public:
  // `stamp` stands for whatever else the value depends on (size, theme, fonts).
  template <class Make>
  const T& get(std::string_view text, std::uint64_t stamp, Make&& make) {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    const int frame = ctx ? ImGui::GetFrameCount() : 0;
    // Laid-out text belongs to one context's fonts; a new context (or a restarted frame
    // count) starts from nothing.
    if (ctx != context_ || frame < swept_) {
      entries_.clear();
      context_ = ctx;
      swept_ = -1;
    }
    if (swept_ != frame) {
      swept_ = frame;
      std::erase_if(entries_, [&](const auto& kv) { return kv.second.frame < frame - 1; });
    }
    auto it = entries_.find(text);
    if (it == entries_.end()) {
      it = entries_.emplace(std::string(text), Entry{}).first;
      it->second.value = make(std::string_view(it->first));
      it->second.stamp = stamp;
    } else if (it->second.stamp != stamp) {
      it->second.value = make(std::string_view(it->first));
      it->second.stamp = stamp;
    }
    it->second.frame = frame;
    return it->second.value;
  }

 private:
  struct Entry {
    T value{};
    std::uint64_t stamp = 0;
    int frame = 0;
  };
  std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> entries_;
  ImGuiContext* context_ = nullptr;
  int swept_ = -1;
};

// A simple list as drawn: each item's Markdown line and its depth.
struct ListRow {
  std::string markdown;
  unsigned depth = 0;
};

// A fenced block laid out once: it never wraps, so only its text, language, size, theme and
// the fonts change it.
struct CodeLayout {
  std::vector<std::shared_ptr<const ui::Galley>> galleys;
  float height = 0, width = 0;
};

void append_number(std::string& out, std::uint64_t n) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001b3ull; }

std::uint64_t look_stamp(float size) {
  std::uint64_t h = mix(0xcbf29ce484222325ull, std::hash<float>{}(size));
  h = mix(h, ui::is_light_theme() ? 7 : 3);
  return mix(h, ui::atlas_generation(ImGui::GetCurrentContext()));
}

// Every view is shown with the default options; made once.
const MarkdownViewOptions& default_view_options() {
  static const MarkdownViewOptions options;
  return options;
}

// Whether a reply's prose may stand in guessed heights for blocks far from the view (a table's
// prose is laid out whole: its area is sized from what it measured).
bool g_guess_blocks = false;
// The prose segment being drawn took a guessed height last frame: its blocks seen for the first
// time stood in at their guessed heights.
bool g_segment_guessed = false;
// How much taller than drawn this frame the pieces kept at their guessed places are.
float g_kept_back = 0;
// Blocks left at guessed heights so far: a segment holding any is laid out again near the view.
std::size_t g_guessed_blocks = 0;

// Text within twice the view's height of it (at least 200 points) is laid out; farther text
// whose height can be guessed only takes its place until it comes that near.
bool near_view(float top, float bottom) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float lo = dl->GetClipRectMin().y, hi = dl->GetClipRectMax().y;
  const float margin = std::max(2 * (hi - lo), 200.0f);
  return bottom >= lo - margin && top <= hi + margin;
}

float text_line_height(ui::FontId id) {
  ImFont* f = ui::font_for(id);
  if (!f) return id.size;
  ImGui::PushFont(f);
  const float h = ImGui::GetTextLineHeight();
  ImGui::PopFont();
  return h;
}

MarkdownMetrics view_metrics(float size) {
  MarkdownMetrics m;
  m.size = size;
  m.advance = size * 0.6f;
  if (ImFont* f = ui::font_for(ui::monospace_font(size)))
    if (const ImFontGlyph* g = f->FindGlyphNoFallback('M'); g && f->FontSize > 0) m.advance = g->AdvanceX * size / f->FontSize;
  const ImGuiStyle& style = ImGui::GetStyle();
  m.spacing = style.ItemSpacing.y;
  m.scrollbar = style.ScrollbarSize;
  m.avail = ImGui::GetContentRegionAvail().x;
  m.width = std::max(40.0f, markdown_available_width());
  return m;
}

// A guessed piece above the view was just laid out: this frame keeps the guessed place (the
// cursor and the extent so far move back to it) and the scroll offset takes the difference from
// the next frame on, so the text in view stays where it is. The offset itself moves (not a
// scroll request), so a wheel turn in the next frame adds to it.
void keep_view_in_place(float top, float guessed, float measured) {
  if (guessed == measured || top + std::max(guessed, measured) >= ImGui::GetWindowDrawList()->GetClipRectMin().y) return;
  const float delta = measured - guessed;
  g_kept_back += delta;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->Scroll.y = std::max(0.0f, w->Scroll.y + delta);
  if (w->ScrollTarget.y < FLT_MAX) w->ScrollTarget.y += delta;
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  w->DC.CursorPos.y = IM_TRUNC(top + guessed + spacing);
  w->DC.CursorMaxPos.y = w->DC.CursorPos.y - spacing;
}

void draw_markdown_item_text(MarkdownViewCache& cache, std::string_view text, float size) {
  show_markdown(cache, text, default_view_options(), size, size * 1.36f, ui::FontFamily::Monospace);
}

void draw_list_item_row(MarkdownViewCache& cache, const ListRow& row, std::size_t i, float size) {
  ImGui::Indent((2.0f * static_cast<float>(row.depth) + 1) * size);
  ImGui::PushID("md_item");
  ImGui::PushID(static_cast<int>(i));
  draw_markdown_item_text(cache, row.markdown, size);
  ImGui::PopID();
  ImGui::PopID();
  ImGui::Unindent((2.0f * static_cast<float>(row.depth) + 1) * size);
}

void draw_markdown_list(MarkdownViewCache& cache, const std::vector<ListRow>& rows, float size) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) ImGui::Dummy(ImVec2(0, 0.3f * size));
    draw_list_item_row(cache, rows[i], i, size);
  }
  ImGui::PopStyleVar();
}

void draw_commonmark_text(MarkdownViewCache& cache, std::string_view block, float size) {
  static TextMemo<std::optional<std::vector<ListRow>>> lists;
  const auto& rows = lists.get(block, 0, [](std::string_view text) -> std::optional<std::vector<ListRow>> {
    auto items = simple_list_of_block(text);
    if (!items) return std::nullopt;
    std::vector<ListRow> out;
    for (const auto& item : *items) out.push_back({list_item_markdown(item), item.depth});
    return out;
  });
  if (rows) {
    draw_markdown_list(cache, *rows, size);
    return;
  }
  show_markdown(cache, block, default_view_options(), size, size * 1.36f, ui::FontFamily::Monospace);
}

void draw_markdown_block(MarkdownViewCache& cache, std::string_view source) {
  const float size = agent_text_size().size;
  set_markdown_view_overrides();
  static TextMemo<std::vector<std::string_view>> split;
  const auto& blocks = split.get(source, 0, [](std::string_view text) { return split_markdown_blocks(text); });
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const bool guess = g_guess_blocks;
  std::optional<MarkdownMetrics> metrics;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (k > 0) {
      const float gap = static_cast<float>(block_gap_multiple(blocks[k - 1], blocks[k])) * size - spacing;
      if (gap > 0) ImGui::Dummy(ImVec2(0, gap));
    }
    const float width = markdown_available_width();
    std::size_t key = std::hash<std::string_view>{}(blocks[k]);
    key ^= std::hash<float>{}(width) * 31 + std::hash<float>{}(size) * 17 + (ui::is_light_theme() ? 7 : 3);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    float guessed = -1;
    if (auto it = cache.block_heights.find(key); it != cache.block_heights.end()) {
      const float h = it->second.height;
      if (it->second.guessed ? !near_view(at.y, at.y + h)
                             : !ImGui::IsRectVisible(at, ImVec2(at.x + width, at.y + h))) {
        ImGui::Dummy(ImVec2(width, h));
        g_guessed_blocks += it->second.guessed;
        continue;
      }
      if (it->second.guessed) guessed = h;
    } else if (guess) {
      if (!metrics) metrics = view_metrics(size);
      const float h = estimate_block_extent(blocks[k], *metrics, at.y).height;
      if (g_segment_guessed) guessed = h;
      if (!near_view(at.y, at.y + h)) {
        ImGui::Dummy(ImVec2(width, h));
        if (cache.block_heights.size() > 8192) cache.block_heights.clear();
        cache.block_heights[key] = {h, true};
        ++g_guessed_blocks;
        continue;
      }
    }
    ImGui::PushID("md_block");
    ImGui::PushID(static_cast<int>(k));
    ImGui::BeginGroup();
    draw_commonmark_text(cache, blocks[k], size);
    ImGui::EndGroup();
    ImGui::PopID();
    ImGui::PopID();
    if (cache.block_heights.size() > 8192) cache.block_heights.clear();
    const float measured = ImGui::GetItemRectSize().y;
    cache.block_heights[key] = {measured, false};
    if (guessed >= 0) keep_view_in_place(at.y, guessed, measured);
  }
  clear_markdown_view_overrides();
  // The view never opens a link: what was clicked goes through the policy here.
  if (auto link = std::exchange(cache.clicked_link, std::nullopt))
    route_clicked_link(window_link_prompt(), source, *link);
}

void draw_code_copy_button(std::string_view body, std::uint64_t id_salt, std::size_t segment, float right) {
  ImGui::PushID("md_copy");
  ImGui::PushID(static_cast<int>(id_salt));
  ImGui::PushID(static_cast<int>(segment));
  ImGuiStorage* store = ImGui::GetStateStorage();
  const ImGuiID id = ImGui::GetID("copied_at");
  const double now = ImGui::GetTime();
  const float stored = store->GetFloat(id, -1.0f);
  const bool has = store->GetBool(id + 1, false);
  const bool just = code_just_copied(has ? std::optional<double>(stored) : std::nullopt, now);
  const char* icon = just ? "\u2713" : "\U0001F5D0";
  const ui::Rgba color = just ? ui::themed(ui::rgb(2, 38, 251), ui::rgb(129, 147, 255))
                              : ui::themed(ui::rgb(95, 97, 103), ui::rgb(154, 154, 154));
  ImFont* f = ui::font_for(ui::proportional_font(13));
  if (f) ImGui::PushFont(f);
  const ImVec2 ts = ImGui::CalcTextSize(icon);
  ImGui::SetCursorScreenPos(ImVec2(std::max(ImGui::GetCursorScreenPos().x, right - ts.x), ImGui::GetCursorScreenPos().y));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("btn", ts);
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetTooltip("Copy code");
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (hovered && !just)
    dl->AddRectFilled(ImVec2(at.x - 2, at.y - 2), ImVec2(at.x + ts.x + 2, at.y + ts.y + 2), col(ui::Rgba{42, 42, 42, 6}), 3);
  dl->AddText(at, col(color), icon);
  if (f) ImGui::PopFont();
  if (clicked) {
    ImGui::SetClipboardText(std::string(body).c_str());
    store->SetFloat(id, static_cast<float>(now));
    store->SetBool(id + 1, true);
  }
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace

std::shared_ptr<const std::string> linkified_source(std::string_view source) {
  static TextMemo<std::shared_ptr<const std::string>> memo;
  return memo.get(source, 0, [](std::string_view text) { return linkify_text(text); });
}

void draw_markdown_prose(MarkdownViewCache& cache, std::string_view text, std::uint64_t id_salt, std::size_t segment) {
  if (core::trim(text).empty()) return;
  const auto rewritten = linkified_source(text);
  ImGui::PushID("md_prose");
  ImGui::PushID(static_cast<int>(id_salt));
  ImGui::PushID(static_cast<int>(segment));
  ImGui::BeginGroup();
  draw_markdown_block(cache, *rewritten);
  ImGui::EndGroup();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
}

void draw_code_block(std::string_view language, std::string_view raw_body, std::uint64_t id_salt, std::size_t segment) {
  const std::string_view body = code_block_body(raw_body);
  const float size = agent_text_size().size;
  ImGui::Dummy(ImVec2(0, 2));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = markdown_available_width();
  ImGui::Indent(12);
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::BeginGroup();
  // Header: the language at 11 points, the copy button at the right end.
  if (!language.empty()) {
    ImFont* f = ui::font_for(ui::proportional_font(11));
    if (f) ImGui::PushFont(f);
    ImGui::TextColored(ImColor(col(ui::themed(ui::rgb(95, 97, 103), ui::rgb(154, 154, 154)))), "%.*s",
                       static_cast<int>(language.size()), language.data());
    if (f) ImGui::PopFont();
    ImGui::SameLine();
  }
  draw_code_copy_button(body, id_salt, segment, top.x + width - 12);
  ImGui::Dummy(ImVec2(0, 2));
  // The code never wraps; its area scrolls sideways.
  ImGui::PushID("md_code");
  ImGui::PushID(static_cast<int>(id_salt));
  ImGui::PushID(static_cast<int>(segment));
  static TextMemo<CodeLayout> layouts;
  const std::string_view alias = code_language_alias(language);
  const CodeLayout& code = layouts.get(body, mix(look_stamp(size), std::hash<std::string_view>{}(alias)),
                                       [&](std::string_view text) {
                                         CodeLayout out;
                                         std::vector<const ui::LayoutJob*> jobs;
                                         highlighted_code_pieces(split_code_chunks(text), alias, size, jobs);
                                         for (const auto* job : jobs) {
                                           ui::LayoutJob j = *job;
                                           j.wrap_width = std::numeric_limits<float>::infinity();
                                           out.galleys.push_back(ui::layout_text(j));
                                           out.height += out.galleys.back()->size().y;
                                           out.width = std::max(out.width, out.galleys.back()->size().x);
                                         }
                                         return out;
                                       });
  const auto& galleys = code.galleys;
  const float height = code.height, code_width = code.width;
  const float scrollbar = ImGui::GetStyle().ScrollbarSize;
  ImGui::BeginChild("scroll", ImVec2(width - 24, height + (code_width > width - 24 ? scrollbar : 0) + 2), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
  ImVec2 at = ImGui::GetCursorScreenPos();
  for (const auto& g : galleys) {
    g->paint(ImGui::GetWindowDrawList(), ui::Vec2{at.x, at.y});
    at.y += g->size().y;
  }
  ImGui::Dummy(ImVec2(code_width, height));
  ImGui::EndChild();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0, 10));
  ImGui::Unindent(12);
  const ImVec2 bottom(top.x + width, ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y);
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(top, bottom, col(ui::themed(ui::rgb(236, 238, 241), ui::rgb(18, 18, 18))), 6);
  dl->AddRect(top, bottom, col(ui::themed(ui::rgb(220, 222, 227), ui::rgb(43, 43, 43))), 6, 0, 1);
  dl->ChannelsMerge();
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::Dummy(ImVec2(0, 2));
}

void draw_table_segment(MarkdownViewCache& cache, std::string_view text, std::uint64_t id_salt, std::size_t segment) {
  ImGui::PushID("md_table");
  ImGui::PushID(static_cast<int>(id_salt));
  ImGui::PushID(static_cast<int>(segment));
  // A wide table scrolls inside its own area instead of widening the transcript.
  const float width = markdown_available_width();
  // Built in a kept buffer: the lookup of a known table allocates nothing.
  static std::string key;
  key.assign("md_table/");
  append_number(key, id_salt);
  key.push_back('/');
  append_number(key, segment);
  ScrollCache& h = view_scroll_cache(cache, key);
  ImGui::BeginChild("area", ImVec2(width, h.measured_height > 0 ? h.measured_height : 1), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
  const float y0 = ImGui::GetCursorPosY();
  draw_markdown_prose(cache, text, id_salt, segment);
  const float used = ImGui::GetCursorPosY() - y0 + ImGui::GetStyle().ScrollbarSize + 2;
  ImGui::EndChild();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  h.measured_height = used;
  ImGui::Dummy(ImVec2(0, 8));
}

namespace {

using SegmentLayout = MarkdownViewCache::SegmentLayout;

// The layout of `id` for `text`, split again when the text changed.
SegmentLayout& segment_layout(MarkdownViewCache& cache, std::string_view text, std::uint64_t id, bool normalize) {
  if (cache.segment_layouts.size() > 4096 && !cache.segment_layouts.contains(id)) cache.segment_layouts.clear();
  SegmentLayout& lay = cache.segment_layouts[id];
  const std::size_t hash = std::hash<std::string_view>{}(text);
  if (lay.text_hash == hash && lay.text_size == text.size() && !(lay.segments.empty() && !text.empty())) return lay;
  lay.text_hash = hash;
  lay.text_size = text.size();
  std::string storage;
  std::string_view source = text;
  if (normalize) source = normalize_markdown_source(text, storage);
  lay.normalized = source.data() != text.data();
  lay.source = lay.normalized ? std::move(storage) : std::string();
  if (lay.normalized) source = lay.source;
  // A segment whose text is unchanged keeps the size it took, so a reply that grows does not
  // trade what it measured for guesses.
  std::vector<SegmentLayout::Segment> before = std::move(lay.segments);
  std::unordered_map<std::size_t, std::size_t> before_by_text;
  if (lay.width_key != 0)
    for (std::size_t i = 0; i < before.size(); ++i)
      if (before[i].height >= 0) before_by_text.emplace(before[i].text_hash, i);
  lay.segments.clear();
  for (const MarkdownSegment& seg : split_markdown_segments(source)) {
    SegmentLayout::Segment out;
    out.kind = static_cast<std::uint8_t>(seg.kind);
    out.text_hash = mix(mix(std::hash<std::string_view>{}(seg.text), std::hash<std::string_view>{}(seg.language)), out.kind);
    if (auto it = before_by_text.find(out.text_hash); it != before_by_text.end()) {
      const SegmentLayout::Segment& old = before[it->second];
      if (old.kind == out.kind && old.text_len == seg.text.size()) {
        out.width = old.width;
        out.height = old.height;
        out.guessed = old.guessed;
      }
    }
    out.text_at = static_cast<std::uint32_t>(seg.text.data() - source.data());
    out.text_len = static_cast<std::uint32_t>(seg.text.size());
    if (!seg.language.empty()) {
      out.language_at = static_cast<std::uint32_t>(seg.language.data() - source.data());
      out.language_len = static_cast<std::uint32_t>(seg.language.size());
    }
    lay.segments.push_back(out);
  }
  if (before_by_text.empty()) lay.width_key = 0;  // else the sizes kept hold for the width they took
  return lay;
}

// Segments in order; one whose size is known and that lies outside the visible area only
// takes its place.
MarkdownExtent guess_segment(const SegmentLayout::Segment& seg, std::string_view body, std::string_view language,
                             const MarkdownMetrics& m, float top) {
  switch (static_cast<MarkdownSegment::Kind>(seg.kind)) {
    case MarkdownSegment::Kind::Prose: return estimate_prose_extent(body, m, top);
    case MarkdownSegment::Kind::Table: return estimate_table_extent(body, m, top);
    case MarkdownSegment::Kind::Code: {
      // Code in a language without a grammar is drawn in the style's font.
      const std::string_view alias = code_language_alias(language);
      const bool grammar = !alias.empty() && core::textmate::builtin_grammars().find(alias);
      return estimate_code_extent(body, !language.empty(), grammar ? m.size : ImGui::GetFontSize(), m, top);
    }
  }
  return {};
}

void draw_segments(MarkdownViewCache& cache, SegmentLayout& lay, std::string_view text, std::uint64_t id_salt,
                   bool guess) {
  const std::string_view source = lay.normalized ? std::string_view(lay.source) : text;
  const float width = markdown_available_width();
  const std::size_t width_key = std::hash<float>{}(width) * 31 + std::hash<float>{}(agent_text_size().size) * 17 +
                                (ui::is_light_theme() ? 7 : 3) + 1;
  if (lay.width_key != width_key) {
    lay.width_key = width_key;
    for (auto& seg : lay.segments) seg.height = -1;
  }
  std::optional<MarkdownMetrics> metrics;
  for (std::size_t i = 0; i < lay.segments.size(); ++i) {
    SegmentLayout::Segment& planned = lay.segments[i];
    const ImVec2 at = ImGui::GetCursorScreenPos();
    float guessed = -1;
    if (planned.height >= 0) {
      if (planned.guessed ? !near_view(at.y, at.y + planned.height)
                          : !ImGui::IsRectVisible(at, ImVec2(at.x + std::max(planned.width, 1.0f), at.y + planned.height))) {
        ImGui::Dummy(ImVec2(planned.width, planned.height));
        continue;
      }
      if (planned.guessed) guessed = planned.height;
    }
    const std::string_view body = source.substr(planned.text_at, planned.text_len);
    const std::string_view language = source.substr(planned.language_at, planned.language_len);
    if (planned.height < 0 && guess) {
      if (!metrics) {
        metrics = view_metrics(agent_text_size().size);
        metrics->label_height = text_line_height(ui::proportional_font(11));
        metrics->copy_icon_height = text_line_height(ui::proportional_font(13));
      }
      const MarkdownExtent e = guess_segment(planned, body, language, *metrics, at.y);
      if (!near_view(at.y, at.y + e.height)) {
        ImGui::Dummy(ImVec2(e.width, e.height));
        planned.width = e.width;
        planned.height = e.height;
        planned.guessed = true;
        continue;
      }
    }
    const float kept_before = g_kept_back;
    const std::size_t guessed_before = g_guessed_blocks;
    ImGui::BeginGroup();
    const bool guess_blocks = std::exchange(g_guess_blocks, guess);
    const bool segment_guessed = std::exchange(g_segment_guessed, guessed >= 0);
    switch (static_cast<MarkdownSegment::Kind>(planned.kind)) {
      case MarkdownSegment::Kind::Prose: draw_markdown_prose(cache, body, id_salt, i); break;
      case MarkdownSegment::Kind::Table:
        g_guess_blocks = false;
        draw_table_segment(cache, body, id_salt, i);
        break;
      case MarkdownSegment::Kind::Code: draw_code_block(language, body, id_salt, i); break;
    }
    g_guess_blocks = guess_blocks;
    g_segment_guessed = segment_guessed;
    ImGui::EndGroup();
    const ImVec2 size = ImGui::GetItemRectSize();
    planned.width = size.x;
    planned.height = size.y + (g_kept_back - kept_before);  // the next frame draws it whole
    planned.guessed = g_guessed_blocks != guessed_before;
    // Prose keeps the view in place block by block.
    if (guessed >= 0 && static_cast<MarkdownSegment::Kind>(planned.kind) != MarkdownSegment::Kind::Prose)
      keep_view_in_place(at.y, guessed, size.y);
  }
}

}  // namespace

void draw_markdown_table(MarkdownViewCache& cache, std::string_view text, std::uint64_t id_salt) {
  draw_segments(cache, segment_layout(cache, text, id_salt, false), text, id_salt, false);
}

void draw_assistant_markdown(std::string_view text, std::uint64_t conversation_salt, std::size_t item_index,
                             MarkdownViewCache& cache) {
  const float width = std::max(40.0f, markdown_available_width() - 22);
  MarkdownWidthLimit limit(width);
  ImGui::BeginGroup();
  markdown_spacing();
  const std::uint64_t id = item_index + 1000 * conversation_salt;
  draw_segments(cache, segment_layout(cache, text, id, true), text, id, true);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
}

}  // namespace drav::agent
