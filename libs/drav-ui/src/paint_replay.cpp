/*
 * Keeps the vertices, indices and text widths of one pass and reuses them in the next where the
 * same calls come in the same order. PaintReplayScope starts a pass and makes it current for the
 * thread; painter calls and the text hook then build a Call and try replayed(). On a miss the
 * caller paints between begin_fresh and end_fresh, which overwrites the slot at that position.
 * Widths follow the same scheme with their own cursor. A change of ImGui context or atlas
 * generation invalidates everything kept.
 */
#include "drav/ui/paint_replay.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <text_hook.h>

#include <cstring>
#include <string>
#include <vector>

#include "drav/core/utf8.h"
#include "drav/ui/font_atlas.h"
#include "kept_geometry.h"
#include "paint_replay_calls.h"

namespace drav::ui {
// Named, not anonymous: the library builds as one unit.
namespace replay_detail {

// Everything a call's vertices depend on, compared bytewise: the call itself and the draw
// list's clip, flags and shared data (anti-aliasing, the white pixel, circle segments).
struct Key {
  // A new input that affects a call's vertices has to be added here and filled in key_of, or stale
  // geometry would be replayed after it changes.
  std::uint32_t kind = 0;
  std::uint32_t list_flags = 0;
  const void* font = nullptr;
  const void* shared = nullptr;
  float size = 0, wrap = 0, fringe = 0, circle_error = 0;
  float white[2] = {};
  float geom[8] = {};
  std::uint32_t col[2] = {};
  float clip[4] = {};
  std::uint32_t fine_clip = 0;
  std::uint32_t text_len = 0;
};
static_assert(sizeof(Key) == 112, "Key is compared bytewise: no padding");

Key key_of(const ImDrawList* list, const replay::Call& c) {
  Key k{};
  k.kind = std::uint32_t(c.kind);
  k.list_flags = std::uint32_t(list->Flags);
  k.font = c.font;
  k.shared = list->_Data;
  k.size = c.size;
  k.wrap = c.wrap;
  k.fringe = list->_FringeScale;
  if (list->_Data) {
    k.circle_error = list->_Data->CircleSegmentMaxError;
    k.white[0] = list->_Data->TexUvWhitePixel.x;
    k.white[1] = list->_Data->TexUvWhitePixel.y;
  }
  std::memcpy(k.geom, c.geom, sizeof k.geom);
  k.col[0] = c.col[0];
  k.col[1] = c.col[1];
  const ImVec4& clip = list->_CmdHeader.ClipRect;
  k.clip[0] = clip.x, k.clip[1] = clip.y, k.clip[2] = clip.z, k.clip[3] = clip.w;
  k.fine_clip = c.fine_clip ? 1 : 0;
  // The length is only part of the match; replayed() also compares the text itself.
  k.text_len = std::uint32_t(c.text.size());
  return k;
}

// One slot in drawing order. An invalid run still holds its place in the sequence, so the calls
// after it keep lining up with their own slots.
struct Run {
  Key key;
  std::string text;
  std::vector<ImDrawVert> vtx;
  std::vector<ImDrawIdx> idx;  // as drawn, the run's first vertex at first_idx
  ImDrawIdx first_idx = 0;
  int reserve = 0;
  bool valid = false;
  // The glyph hook has to see the text again when it is replayed.
  bool tell_glyph_hook = false;
  void (*glyph_hook)(const ImFont*, const char*, const char*) = nullptr;
  bool is_text = false;  // a text: the glyph hook matters
};

struct Width {
  const ImFont* font = nullptr;
  float size = 0;
  std::string text;
  float width = 0;
  bool valid = false;
  bool glyphs_wanted = false;
};

thread_local PaintReplay::Impl* t_current = nullptr;

// Whether a code point of the text has no glyph of its own in the font (the atlas's hook asks
// for those each time the text is drawn).
bool lacks_glyphs(const ImFont* font, std::string_view text) {
  // With no font to ask, the answer errs towards telling the hook.
  if (!font) return true;
  for (std::size_t i = 0; i < text.size();) {
    // ASCII bytes are stepped over without a glyph lookup.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const core::DecodedChar d = core::decode_utf8_char(text, i);
    i += d.length;
    if (!font->FindGlyphNoFallback(ImWchar(d.code_point))) return true;
  }
  return false;
}

bool fits(const ImDrawList* list, int reserve) {
  // Near the 16-bit index limit the toolkit may start a new command: drawn afresh there.
  return sizeof(ImDrawIdx) > 2 || list->_VtxCurrentIdx + unsigned(reserve) < (1u << 16);
}

bool on_text_run(ImDrawList* list, const ImFont* font, float size, const ImVec2& pos, unsigned int col,
                 const char* begin, const char* end, float wrap, const ImVec4* clip);

}  // namespace replay_detail
using namespace replay_detail;

struct PaintReplay::Impl {
  std::vector<Run> runs;
  std::size_t next = 0;
  std::vector<Width> widths;
  std::size_t next_width = 0;
  ImGuiContext* ctx = nullptr;
  // Together with the null ctx, this start value makes the first pass take the invalidating
  // branch.
  std::uint64_t atlas = ~std::uint64_t(0);
  int recording = 0;
  Stats stats;

  void begin_pass() {
    ImGuiContext* now = ImGui::GetCurrentContext();
    const std::uint64_t generation = atlas_generation(now);
    // Another context or a rebuilt atlas: nothing kept still holds.
    if (now != ctx || generation != atlas) {
      // Slots are marked rather than erased, so their buffers are reused when the calls are drawn
      // again.
      for (Run& r : runs) r.valid = false;
      for (Width& w : widths) w.valid = false;
      ctx = now;
      atlas = generation;
    }
    // Every pass matches from the first slot again.
    next = next_width = 0;
    recording = 0;
    stats = {};
  }
};

PaintReplay::PaintReplay() : impl_(std::make_unique<Impl>()) {}
PaintReplay::~PaintReplay() = default;
PaintReplay::PaintReplay(PaintReplay&&) noexcept = default;
PaintReplay& PaintReplay::operator=(PaintReplay&&) noexcept = default;
// A moved-from PaintReplay has no impl_; it reports empty stats here and gets a new impl_ when a
// scope is opened on it.
PaintReplay::Stats PaintReplay::stats() const { return impl_ ? impl_->stats : Stats{}; }

// t_current holds a bare pointer, so the PaintReplay must outlive the scope and not be moved from
// or assigned to while it runs. Nested scopes must end in reverse order, each restoring the pass
// before it.
PaintReplayScope::PaintReplayScope(PaintReplay& replay) : previous_(t_current) {
  if (!replay.impl_) replay.impl_ = std::make_unique<PaintReplay::Impl>();
  replay.impl_->begin_pass();
  t_current = replay.impl_.get();
  // The hook stays installed after the scope ends; with no current pass it returns false.
  drav_text_run_hook = on_text_run;
}
PaintReplayScope::~PaintReplayScope() { t_current = previous_; }

namespace replay {

PaintReplay::Impl* current() {
  PaintReplay::Impl* r = t_current;
  // A call being recorded may draw through other hooked calls. Returning null while recording is
  // non-zero keeps those from taking slots of their own, and the context check keeps the pass to
  // the context it began under.
  return r && r->recording == 0 && GImGui == r->ctx ? r : nullptr;
}

// Matches only the slot at the cursor. If the last pass drew A, B, C and this one draws A, X, B,
// C, then A replays, X overwrites B's slot, and B and C are drawn afresh; the next identical pass
// replays all four. A miss leaves the cursor alone for end_fresh to use.
bool replayed(PaintReplay::Impl& r, ImDrawList* list, const Call& call) {
  if (r.next >= r.runs.size()) return false;
  Run& run = r.runs[r.next];
  if (!run.valid || !fits(list, run.reserve)) return false;
  const Key k = key_of(list, call);
  if (std::memcmp(&k, &run.key, sizeof k) != 0 || std::string_view(run.text) != call.text) return false;
  // A text drawn while another glyph hook listened is drawn again for this one to see.
  if (run.is_text && run.glyph_hook != drav_text_drawn_hook) return false;
  ++r.next;
  ++r.stats.replayed;
  detail::append_kept_geometry(list, run.vtx, run.idx, run.first_idx);
  if (run.tell_glyph_hook && drav_text_drawn_hook)
    drav_text_drawn_hook(call.font, call.text.data(), call.text.data() + call.text.size());
  return true;
}

// Notes the buffer sizes from which end_fresh works out what was added. Each call needs its
// matching end_fresh, or recording stays above zero and current() returns null for the rest of the
// pass.
Fresh begin_fresh(PaintReplay::Impl& r, ImDrawList* list) {
  ++r.recording;
  return {list->VtxBuffer.Size, list->IdxBuffer.Size, list->CmdBuffer.Size, list->_VtxCurrentIdx,
          list->_CmdHeader.VtxOffset};
}

void end_fresh(PaintReplay::Impl& r, ImDrawList* list, const Call& call, const Fresh& f, int reserve) {
  --r.recording;
  ++r.stats.drawn;
  if (r.next >= r.runs.size()) r.runs.emplace_back();
  Run& run = r.runs[r.next++];
  run.key = key_of(list, call);
  run.text.assign(call.text);
  const int nv = list->VtxBuffer.Size - f.vtx, ni = list->IdxBuffer.Size - f.idx;
  // This bound is what fits() tests before a replay.
  run.reserve = reserve < 0 ? nv : reserve;
  // Kept only when it added to the same command, in one block of vertices and its own indices.
  run.valid = list->CmdBuffer.Size == f.cmds && list->_CmdHeader.VtxOffset == f.vtx_offset && nv >= 0 && ni >= 0 &&
              list->_VtxCurrentIdx - f.current_idx == unsigned(nv) && nv <= run.reserve;
  if (run.valid) {
    run.first_idx = ImDrawIdx(f.current_idx);
    run.vtx.assign(list->VtxBuffer.Data + f.vtx, list->VtxBuffer.Data + f.vtx + nv);
    run.idx.resize(std::size_t(ni));
    for (int i = 0; i < ni; ++i) {
      // With current_idx 100 and 4 new vertices, indices 100 to 103 are accepted. 104 gives 4 and
      // 99 wraps to a huge unsigned value, so both make the run invalid: shifting such an index on
      // replay would point it at the wrong vertex.
      const unsigned v = unsigned(list->IdxBuffer.Data[f.idx + i]) - f.current_idx;
      if (v >= unsigned(nv)) run.valid = false;
      run.idx[std::size_t(i)] = list->IdxBuffer.Data[f.idx + i];
    }
  }
  run.glyph_hook = drav_text_drawn_hook;
  run.is_text = call.kind == Kind::ToolkitText || call.kind == Kind::PainterText;
  // The atlas's own hook is told again only about text with missing glyphs; any other hook is told
  // about every replayed text.
  run.tell_glyph_hook = (call.kind == Kind::ToolkitText || call.kind == Kind::PainterText) && drav_text_drawn_hook &&
                        (drav_text_drawn_hook != atlas_text_hook() || lacks_glyphs(call.font, call.text));
}

// A miss leaves next_width in place, so the caller should measure and call keep_width, which fills
// that same slot.
std::optional<float> kept_width(PaintReplay::Impl& r, const ImFont* font, float size, std::string_view text) {
  if (r.next_width >= r.widths.size()) return std::nullopt;
  Width& w = r.widths[r.next_width];
  if (!w.valid || w.font != font || std::memcmp(&w.size, &size, sizeof size) != 0 || std::string_view(w.text) != text)
    return std::nullopt;
  ++r.next_width;
  ++r.stats.widths_reused;
  // The text is not measured again, so its missing glyphs are requested here instead.
  if (w.glyphs_wanted) want_missing_glyphs(const_cast<ImFont*>(font), text);
  return w.width;
}

void keep_width(PaintReplay::Impl& r, const ImFont* font, float size, std::string_view text, float width) {
  ++r.stats.widths_measured;
  if (r.next_width >= r.widths.size()) r.widths.emplace_back();
  Width& w = r.widths[r.next_width++];
  w.font = font;
  w.size = size;
  w.text.assign(text);
  w.width = width;
  w.valid = true;
  w.glyphs_wanted = lacks_glyphs(font, text);
}

}  // namespace replay

namespace replay_detail {

// Returns true once the text is in the list, replayed or fresh, and false to leave the drawing to
// the caller.
bool on_text_run(ImDrawList* list, const ImFont* font, float size, const ImVec2& pos, unsigned int col,
                 const char* begin, const char* end, float wrap, const ImVec4* clip) {
  PaintReplay::Impl* r = replay::current();
  if (!r || !begin || !list->_Data) return false;
  if (!end) end = begin + std::strlen(begin);
  replay::Call call;
  call.kind = replay::Kind::ToolkitText;
  // Defaults are resolved before the key is built, so a change of the list's default font or size
  // is seen as a different call.
  call.font = font ? font : list->_Data->Font;
  call.size = size != 0.0f ? size : list->_Data->FontSize;
  call.wrap = wrap;
  call.geom[0] = pos.x;
  call.geom[1] = pos.y;
  if (clip) call.geom[2] = clip->x, call.geom[3] = clip->y, call.geom[4] = clip->z, call.geom[5] = clip->w;
  call.fine_clip = clip != nullptr;
  call.col[0] = col;
  call.text = std::string_view(begin, std::size_t(end - begin));
  if (!call.font) return false;
  if (replay::replayed(*r, list, call)) return true;
  const replay::Fresh f = replay::begin_fresh(*r, list);
  // Should AddText reach this hook again, current() is null during recording and the hook
  // declines, which stops the recursion.
  list->AddText(font, size, pos, col, begin, end, wrap, clip);
  // Four vertices per byte is an upper bound, as a glyph is one quad and takes at least one byte:
  // 10 bytes reserve 40.
  replay::end_fresh(*r, list, call, f, int(call.text.size()) * 4);
  return true;
}

}  // namespace replay_detail
}  // namespace drav::ui
