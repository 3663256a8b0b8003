/*
 * Lets a stretch of ImGui drawing be replayed from the previous frame when nothing it depends on
 * has changed. begin() snapshots the context, window and draw list and compares them with the kept
 * start; on a match it appends the saved geometry, restores the saved layout and returns true, so
 * the stretch need not be drawn. Otherwise it returns false and starts recording, and end()
 * decides whether the result may be kept. Both calls take the caller's state hash, which has to
 * cover whatever the stretch shows that the snapshot does not hold.
 */
#include "drav/ui/draw_reuse.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <vector>

#include "drav/ui/font_atlas.h"
#include "drav/ui/repaint.h"
#include "kept_geometry.h"

namespace drav::ui {

namespace reuse_detail {
// Multiplication carries a changed bit only upwards, so the shift afterwards brings the high bits
// back down. The result depends on the order in which words are folded.
std::uint64_t fold(std::uint64_t h, std::uint64_t w) {
  h = (h ^ w) * 0x9e3779b97f4a7c15ull;
  return h ^ (h >> 31);
}
}  // namespace reuse_detail

StateHash& StateHash::add(std::string_view bytes) {
  // Eight bytes at a time: the page hashes a few kilobytes each frame.
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, bytes.data() + i, 8);
    h_ = reuse_detail::fold(h_, w);
  }
  // The last one to seven bytes are padded with zeros, so "a" and "a" followed by a zero byte give
  // the same tail; only the length folded in afterwards tells them apart.
  std::uint64_t tail = 0;
  if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  // The length ends the field, so adjacent fields cannot trade bytes.
  h_ = reuse_detail::fold(h_, tail);
  return add_u64(bytes.size());
}

StateHash& StateHash::add_u64(std::uint64_t v) {
  h_ = reuse_detail::fold(h_, v);
  return *this;
}

StateHash& StateHash::add_f32(float v) {
  std::uint32_t bits = 0;
  // Hashes the bit pattern, not the value: 0.0 and -0.0 differ, while a NaN matches another with
  // the same bits.
  std::memcpy(&bits, &v, sizeof bits);
  return add_u64(bits);
}

// Named, not anonymous: the library builds as one unit.
namespace reuse_detail {

// Everything the stretch's draw starts from, compared bytewise (built over zeroed bytes).
struct Start {
  const void* ctx;
  const void* window;
  const void* list;
  const void* shared;
  const void* font;
  const void* tex;
  const void* hovered_window;
  const void* nav_window;
  // Kept vertices carry texture coordinates, so a new atlas generation has to rule out a replay.
  std::uint64_t atlas;
  std::uint64_t state;
  int frame;
  int windows_active;
  int popups;
  int disabled;
  int cmds;
  int clip_depth;
  int id_depth;
  int tree_depth;
  std::uint32_t hovered_id, hovered_prev, nav_id, id_seed, list_flags, item_flags, layout, nav_layer;
  std::uint32_t same_line, set_pos, vtx_offset;
  // With the mouse position in the comparison, any movement forces a real draw, and hover effects
  // stay correct.
  float mouse[2];
  float font_size, fringe, circle_error;
  float white[2];
  float clip[4];
  float cursor[2], prev_line_pos[2], max_pos[2], ideal_max[2], curr_line[2], prev_line[2];
  float curr_base, prev_base, indent, columns, group, item_width, wrap_pos;
  float work[4], content[4], win_clip[4];
};
static_assert(sizeof(Start) == 328, "Start is compared bytewise: no padding");

// What the stretch leaves behind for the rest of the frame.
struct End {
  ImVec2 cursor, prev_line_pos, max_pos, ideal_max, curr_line, prev_line;
  float curr_base = 0, prev_base = 0;
  bool same_line = false, set_pos = false, write_accessed = false;
  short nav_layers = 0;
  ImGuiLastItemData last_item{};
};

void put_rect(float* out, const ImRect& r) {
  out[0] = r.Min.x, out[1] = r.Min.y, out[2] = r.Max.x, out[3] = r.Max.y;
}

void put_vec(float* out, ImVec2 v) { out[0] = v.x, out[1] = v.y; }

// Needs a current context and window, which begin() checks first. A field added to Start must be
// filled here, or it stays zero and never blocks a replay.
void take_start(Start& s, std::uint64_t state) {
  std::memset(&s, 0, sizeof s);
  ImGuiContext& g = *GImGui;
  ImGuiWindow* w = g.CurrentWindow;
  ImDrawList* list = w->DrawList;
  s.ctx = &g;
  s.window = w;
  s.list = list;
  s.shared = list->_Data;
  s.font = g.Font;
  s.tex = list->_CmdHeader.TextureId;
  s.hovered_window = g.HoveredWindow;
  s.nav_window = g.NavWindow;
  s.atlas = atlas_generation(&g);
  s.state = state;
  s.frame = g.FrameCount;
  s.windows_active = g.WindowsActiveCount;
  s.popups = g.OpenPopupStack.Size;
  s.disabled = g.DisabledStackSize;
  s.cmds = list->CmdBuffer.Size;
  s.clip_depth = list->_ClipRectStack.Size;
  s.id_depth = w->IDStack.Size;
  s.tree_depth = w->DC.TreeDepth;
  s.hovered_id = g.HoveredId;
  s.hovered_prev = g.HoveredIdPreviousFrame;
  s.nav_id = g.NavId;
  s.id_seed = w->IDStack.back();
  s.list_flags = std::uint32_t(list->Flags);
  s.item_flags = std::uint32_t(g.CurrentItemFlags);
  s.layout = std::uint32_t(w->DC.LayoutType);
  s.nav_layer = std::uint32_t(w->DC.NavLayerCurrent);
  s.same_line = w->DC.IsSameLine;
  s.set_pos = w->DC.IsSetPos;
  s.vtx_offset = list->_CmdHeader.VtxOffset;
  put_vec(s.mouse, g.IO.MousePos);
  s.font_size = g.FontSize;
  s.fringe = list->_FringeScale;
  // Without shared data, circle_error and white keep the zeros from the memset.
  if (list->_Data) {
    s.circle_error = list->_Data->CircleSegmentMaxError;
    put_vec(s.white, list->_Data->TexUvWhitePixel);
  }
  const ImVec4& c = list->_CmdHeader.ClipRect;
  s.clip[0] = c.x, s.clip[1] = c.y, s.clip[2] = c.z, s.clip[3] = c.w;
  put_vec(s.cursor, w->DC.CursorPos);
  put_vec(s.prev_line_pos, w->DC.CursorPosPrevLine);
  put_vec(s.max_pos, w->DC.CursorMaxPos);
  put_vec(s.ideal_max, w->DC.IdealMaxPos);
  put_vec(s.curr_line, w->DC.CurrLineSize);
  put_vec(s.prev_line, w->DC.PrevLineSize);
  s.curr_base = w->DC.CurrLineTextBaseOffset;
  s.prev_base = w->DC.PrevLineTextBaseOffset;
  s.indent = w->DC.Indent.x;
  s.columns = w->DC.ColumnsOffset.x;
  s.group = w->DC.GroupOffset.x;
  s.item_width = w->DC.ItemWidth;
  s.wrap_pos = w->DC.TextWrapPos;
  put_rect(s.work, w->WorkRect);
  put_rect(s.content, w->ContentRegionRect);
  put_rect(s.win_clip, w->ClipRect);
}

void take_end(End& e) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* w = g.CurrentWindow;
  e.cursor = w->DC.CursorPos;
  e.prev_line_pos = w->DC.CursorPosPrevLine;
  e.max_pos = w->DC.CursorMaxPos;
  e.ideal_max = w->DC.IdealMaxPos;
  e.curr_line = w->DC.CurrLineSize;
  e.prev_line = w->DC.PrevLineSize;
  e.curr_base = w->DC.CurrLineTextBaseOffset;
  e.prev_base = w->DC.PrevLineTextBaseOffset;
  e.same_line = w->DC.IsSameLine;
  e.set_pos = w->DC.IsSetPos;
  e.nav_layers = w->DC.NavLayersActiveMaskNext;
  e.write_accessed = w->WriteAccessed;
  e.last_item = g.LastItemData;
}

// Moves the layout on as if the stretch's items had just been submitted, so whatever follows lands
// in the same place as after a real draw.
void put_end(const End& e) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* w = g.CurrentWindow;
  w->DC.CursorPos = e.cursor;
  w->DC.CursorPosPrevLine = e.prev_line_pos;
  w->DC.CursorMaxPos = e.max_pos;
  w->DC.IdealMaxPos = e.ideal_max;
  w->DC.CurrLineSize = e.curr_line;
  w->DC.PrevLineSize = e.prev_line;
  w->DC.CurrLineTextBaseOffset = e.curr_base;
  w->DC.PrevLineTextBaseOffset = e.prev_base;
  w->DC.IsSameLine = e.same_line;
  w->DC.IsSetPos = e.set_pos;
  // Merged rather than assigned, as is WriteAccessed below, so what earlier items set in this
  // frame stays set.
  w->DC.NavLayersActiveMaskNext |= e.nav_layers;
  if (e.write_accessed) w->WriteAccessed = true;
  g.LastItemData = e.last_item;
}

// Whether anything could make this frame's draw differ from a still one: an input event
// handled this frame, a key or button held (repeats come without events), the wheel, typed
// text, something active, moving, dragged, navigated or set up for the next item or window.
bool still_frame() {
  const ImGuiContext& g = *GImGui;
  const ImGuiIO& io = g.IO;
  if (g.InputEventsTrail.Size != 0 || io.InputQueueCharacters.Size != 0) return false;
  if (io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f) return false;
  for (const bool down : io.MouseDown)
    if (down) return false;
  for (const ImGuiKeyData& k : io.KeysData)
    if (k.Down) return false;
  if (g.ActiveId != 0 || g.ActiveIdPreviousFrame != 0 || g.MovingWindow || g.DragDropActive) return false;
  if (g.NavMoveScoringItems || g.NavActivateId != 0 || g.NavInitRequest || g.NavAnyRequest) return false;
  if (g.NextItemData.Flags != 0 || g.NextWindowData.Flags != 0 || g.LogEnabled) return false;
  const ImGuiWindow* w = g.CurrentWindow;
  // While its channels are split, ImDrawList swaps its command and index buffers, so sizes noted
  // in begin() and end() could belong to different buffers.
  return w && !w->SkipItems && w->DrawList && w->DrawList->_Splitter._Count <= 1;
}

}  // namespace reuse_detail

// The members from start to first_kept mean something only while kept is true. Those from now to
// active are filled by begin() for the matching end().
struct DrawReuse::Impl {
  using Start = reuse_detail::Start;
  using End = reuse_detail::End;
  // The last frame's stretch: where it started, what it left and what it drew.
  Start start{};
  ImGuiStyle style;
  End end{};
  std::vector<ImDrawVert> vtx;
  std::vector<ImDrawIdx> idx;  // as drawn, the stretch's first vertex at first_kept
  // Indices in idx count from the same base as this: with first_kept 100, a stored 130 means the
  // stretch's vertex 30.
  unsigned first_kept = 0;
  bool kept = false;
  // The stretch being drawn for real.
  bool recording = false;
  Start now{};
  int vtx_at = 0, idx_at = 0;
  unsigned first_vertex = 0;
  std::uint64_t repaints = 0;
  ImGuiMouseCursor cursor = 0;
  int routes = 0;
  bool nav_alive = false;
  ImGuiID active = 0;
  Stats stats;
};

DrawReuse::DrawReuse() : impl_(std::make_unique<Impl>()) {}
DrawReuse::~DrawReuse() = default;
DrawReuse::DrawReuse(DrawReuse&&) noexcept = default;
DrawReuse& DrawReuse::operator=(DrawReuse&&) noexcept = default;
// A moved-from object has no impl_ and reports empty stats; begin() gives it a new one.
DrawReuse::Stats DrawReuse::stats() const { return impl_ ? impl_->stats : Stats{}; }

bool DrawReuse::begin(std::uint64_t state) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  Impl& r = *impl_;
  ImGuiContext* ctx = GImGui;
  // Still recording here means the previous begin() had no end(), or that two stretches are
  // nested. Both the recording and the kept stretch are dropped, so the pending end() does nothing
  // and the next begin() starts anew.
  if (!ctx || !ctx->CurrentWindow || r.recording) {
    r.recording = false;
    r.kept = false;
    return false;
  }
  reuse_detail::take_start(r.now, state);
  ImGuiContext& g = *ctx;
  ImDrawList* list = g.CurrentWindow->DrawList;
  if (r.kept && reuse_detail::still_frame()) {
    // Taken whole only on the frame straight after the one that left it.
    reuse_detail::Start expected;
    std::memcpy(&expected, &r.now, sizeof expected);
    // The frame number is the one field that has to differ: a stretch kept in frame 41 matches in
    // frame 42 and in no later one.
    expected.frame = r.now.frame - 1;
    const unsigned base = list->_VtxCurrentIdx;
    // With 16-bit indices the appended vertices must remain addressable: base 65000 plus 600 kept
    // vertices makes 65600, past 65536, so the stretch is drawn afresh.
    const bool fits = sizeof(ImDrawIdx) > 2 || base + unsigned(r.vtx.size()) < (1u << 16);
    if (fits && std::memcmp(&expected, &r.start, sizeof expected) == 0 &&
        std::memcmp(&g.Style, &r.style, sizeof r.style) == 0) {
      detail::append_kept_geometry(list, r.vtx, r.idx, r.first_kept);
      reuse_detail::put_end(r.end);
      // Moves the kept start on to this frame. Without it, a second still frame in a row would
      // fail the comparison above.
      r.start.frame = r.now.frame;
      ++r.stats.reused;
      return true;
    }
  }
  // Cleared before the real draw because end() has several early returns, none of which may leave
  // an older stretch marked as kept.
  r.kept = false;
  r.recording = true;
  // Marks for end(): the buffer positions cut the stretch out of the list, and the other values
  // reveal side effects that a replay would not repeat, such as a repaint request, a changed mouse
  // cursor or a new key route.
  r.vtx_at = list->VtxBuffer.Size;
  r.idx_at = list->IdxBuffer.Size;
  r.first_vertex = list->_VtxCurrentIdx;
  r.repaints = repaint_request_count();
  r.cursor = g.MouseCursor;
  r.routes = g.KeysRoutingTable.EntriesNext.Size;
  r.nav_alive = g.NavIdIsAlive;
  r.active = g.ActiveId;
  ++r.stats.drawn;
  return false;
}

void DrawReuse::end(std::uint64_t state) {
  // After a begin() that returned true nothing is being recorded, so calling end() then has no
  // effect.
  if (!impl_ || !impl_->recording) return;
  Impl& r = *impl_;
  r.recording = false;
  ImGuiContext* ctx = GImGui;
  const reuse_detail::Start& s = r.now;
  // The noted positions belong to the list of the window begin() saw, so a different context or
  // window at this point means nothing is kept.
  if (!ctx || ctx != s.ctx || ctx->CurrentWindow != s.window) return;
  ImGuiContext& g = *ctx;
  ImGuiWindow* w = g.CurrentWindow;
  ImDrawList* list = w->DrawList;
  const ImVec4& clip = list->_CmdHeader.ClipRect;
  // Kept only when the draw stayed in one command and touched nothing the toolkit carries on.
  bool ok = state == s.state && list == s.list && list->CmdBuffer.Size == s.cmds &&
            list->_CmdHeader.TextureId == s.tex && list->_CmdHeader.VtxOffset == s.vtx_offset &&
            clip.x == s.clip[0] && clip.y == s.clip[1] && clip.z == s.clip[2] && clip.w == s.clip[3] &&
            list->_ClipRectStack.Size == s.clip_depth && w->IDStack.Size == s.id_depth &&
            w->DC.TreeDepth == s.tree_depth && g.HoveredId == s.hovered_id && g.ActiveId == r.active &&
            g.ActiveId == 0 && g.NavIdIsAlive == r.nav_alive && g.MouseCursor == r.cursor &&
            g.KeysRoutingTable.EntriesNext.Size == r.routes && g.WindowsActiveCount == s.windows_active &&
            g.OpenPopupStack.Size == s.popups && g.NextItemData.Flags == 0 && g.NextWindowData.Flags == 0 &&
            repaint_request_count() == r.repaints && reuse_detail::still_frame();
  const int nv = list->VtxBuffer.Size - r.vtx_at, ni = list->IdxBuffer.Size - r.idx_at;
  // The buffer and the running index must have grown alike. If the list started a new vertex
  // offset midway, the index restarts and the two disagree.
  ok = ok && nv >= 0 && ni >= 0 && list->_VtxCurrentIdx - r.first_vertex == unsigned(nv);
  if (!ok) return;
  r.vtx.assign(list->VtxBuffer.Data + r.vtx_at, list->VtxBuffer.Data + r.vtx_at + nv);
  r.idx.resize(std::size_t(ni));
  for (int i = 0; i < ni; ++i) {
    const ImDrawIdx drawn = list->IdxBuffer.Data[r.idx_at + i];
    // Refuses indices to vertices outside the stretch, which a replay could not place. The
    // unsigned subtraction covers both sides: with first_vertex 100 and nv 20, index 99 wraps to a
    // huge number and index 120 gives 20, so both fail.
    if (unsigned(drawn) - r.first_vertex >= unsigned(nv)) return;
    r.idx[std::size_t(i)] = drawn;
  }
  r.first_kept = r.first_vertex;
  // Copied as raw bytes, padding included, because begin() compares both with memcmp. The kept
  // flag is set only after everything else is in place, since the loop above can return with vtx
  // and idx half replaced.
  std::memcpy(&r.start, &s, sizeof s);
  std::memcpy(&r.style, &g.Style, sizeof r.style);
  reuse_detail::take_end(r.end);
  r.kept = true;
  ++r.stats.kept;
}

}  // namespace drav::ui
