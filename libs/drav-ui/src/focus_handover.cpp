#include "drav/ui/focus_handover.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <utility>

namespace drav::ui {
namespace {

struct Handover {
  bool waiting = false;
  bool next_field = false;      // the next text_field() asks for the keyboard
  ImGuiID field = 0;            // the field that asked, once one has
  int frame = 0;                // the toolkit's frame of the opening input
  std::chrono::steady_clock::time_point since{};
  ImVector<ImGuiInputEvent> held;  // the toolkit's queued keys and characters, kept back
};

Handover& handover() {
  static Handover h;
  return h;
}

bool is_typing(const ImGuiInputEvent& e) {
  return e.Type == ImGuiInputEventType_Key || e.Type == ImGuiInputEventType_Text;
}

// Keys and characters the toolkit has queued but not taken leave its queue; pointer and
// window events stay.
void keep_back_queued_keys(Handover& h) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx) return;
  ImVector<ImGuiInputEvent>& q = ctx->InputEventsQueue;
  int out = 0;
  for (int i = 0; i < q.Size; ++i) {
    if (is_typing(q[i])) h.held.push_back(q[i]);
    else q[out++] = q[i];
  }
  q.resize(out);
}

void begin_wait(Handover& h) {
  if (!h.waiting) {
    h.waiting = true;
    h.field = 0;
    h.frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
    h.since = std::chrono::steady_clock::now();
  }
  keep_back_queued_keys(h);
}

// The kept-back keys go first: everything queued since came after them.
void end_wait(Handover& h) {
  h.waiting = false;
  h.field = 0;
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (ctx && !h.held.empty()) {
    ImVector<ImGuiInputEvent>& q = ctx->InputEventsQueue;
    ImVector<ImGuiInputEvent> later;
    later.swap(q);
    for (const ImGuiInputEvent& e : h.held) q.push_back(e);
    for (const ImGuiInputEvent& e : later) q.push_back(e);
  }
  h.held.resize(0);
}

bool clicked_since_opening(const Handover& h) {
  if (ImGui::GetFrameCount() <= h.frame) return false;
  const ImGuiIO& io = ImGui::GetIO();
  for (bool c : io.MouseClicked)
    if (c) return true;
  return false;
}

}  // namespace

void hand_keys_to_coming_field() { begin_wait(handover()); }

void focus_next_text_field() {
  Handover& h = handover();
  begin_wait(h);
  h.next_field = true;
}

bool field_asks_for_keyboard(unsigned field_id) {
  Handover& h = handover();
  if (std::exchange(h.next_field, false)) return true;
  return h.waiting && h.field == field_id && ImGui::GetActiveID() != field_id;
}

void focus_field(unsigned field_id) {
  Handover& h = handover();
  h.next_field = false;
  begin_wait(h);
  h.field = field_id;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.ActiveId == field_id) return;
  // Activated as it draws, as a keyboard focus request would be a frame or two later (and
  // never in a window outside keyboard navigation).
  g.NavActivateId = field_id;
  g.NavActivateFlags = ImGuiActivateFlags_PreferInput | ImGuiActivateFlags_TryToPreserveState;
}

void field_drawn(unsigned field_id, bool holds_keyboard) {
  Handover& h = handover();
  if (h.waiting && h.field == field_id && holds_keyboard) end_wait(h);
}

bool keys_wait_for_field(std::chrono::steady_clock::time_point now) {
  Handover& h = handover();
  // A request is for the field drawn next in its own frame.
  h.next_field = false;
  if (!h.waiting) return false;
  if (!ImGui::GetCurrentContext()) {
    end_wait(h);
    return false;
  }
  const bool held = h.field != 0 && ImGui::GetActiveID() == h.field;
  const bool gave_up = now - h.since >= kFieldWait && ImGui::GetFrameCount() >= h.frame + 10;
  if (held || gave_up || clicked_since_opening(h)) {
    end_wait(h);
    return false;
  }
  return true;
}

namespace {

constexpr ImGuiID kRingOwner = 0x52494e47u;  // "RING"

// What the frame before scored for a move by the arrow keys: the candidates the toolkit picks
// its result from as the next frame starts, and whether each is a text field.
struct RingMove {
  int popups = 0;  // the toolkit's open popups as the frame began
  bool directional = false;
  ImGuiID candidates[3] = {};
  bool inputable[3] = {};
};

void note_scored_move(ImGuiContext* ctx, ImGuiContextHook* hook) {
  const ImGuiContext& g = *ctx;
  RingMove& m = *static_cast<RingMove*>(hook->UserData);
  m = RingMove{};
  m.popups = g.OpenPopupStack.Size;
  if (!g.NavMoveSubmitted || (g.NavMoveFlags & ImGuiNavMoveFlags_IsTabbing)) return;
  m.directional = true;
  const ImGuiNavItemData* scored[3] = {&g.NavMoveResultLocal, &g.NavMoveResultOther, &g.NavMoveResultLocalVisible};
  for (int i = 0; i < 3; ++i) {
    m.candidates[i] = scored[i]->ID;
    m.inputable[i] = (scored[i]->InFlags & ImGuiItemFlags_Inputable) != 0;
  }
}

// After the toolkit's navigation step: the ring landed on the move's result this frame.
void activate_landed_field(ImGuiContext* ctx, ImGuiContextHook* hook) {
  ImGuiContext& g = *ctx;
  const RingMove& m = *static_cast<const RingMove*>(hook->UserData);
  // An Escape that closed the toolkit's topmost popup as the frame began is spent: nothing
  // drawn under the popup sees it in this frame (a pane would take it as its own Escape).
  if (g.OpenPopupStack.Size < m.popups && ImGui::IsKeyPressed(ImGuiKey_Escape, false))
    ImGui::SetKeyOwner(ImGuiKey_Escape, kRingOwner, ImGuiInputFlags_LockThisFrame);
  const ImGuiID landed = g.NavJustMovedToId;
  if (!m.directional || landed == 0 || g.ActiveId == landed || g.NavNextActivateId != 0) return;
  for (int i = 0; i < 3; ++i)
    if (m.candidates[i] == landed && m.inputable[i]) {
      // As Tab would: the field activates as it draws in this frame.
      g.NavActivateId = landed;
      g.NavActivateFlags = ImGuiActivateFlags_PreferInput | ImGuiActivateFlags_TryToPreserveState;
      return;
    }
}

}  // namespace

void keyboard_follows_focus_ring(ImGuiContext* ctx) {
  for (const ImGuiContextHook& h : ctx->Hooks)
    if (h.Owner == kRingOwner) return;
  auto* move = new RingMove;
  ImGuiContextHook pre;
  pre.Type = ImGuiContextHookType_NewFramePre;
  pre.Owner = kRingOwner;
  pre.Callback = note_scored_move;
  pre.UserData = move;
  ImGui::AddContextHook(ctx, &pre);
  ImGuiContextHook post = pre;
  post.Type = ImGuiContextHookType_NewFramePost;
  post.Callback = activate_landed_field;
  ImGui::AddContextHook(ctx, &post);
  ImGuiContextHook free_it = pre;
  free_it.Type = ImGuiContextHookType_Shutdown;
  free_it.Callback = [](ImGuiContext*, ImGuiContextHook* h) { delete static_cast<RingMove*>(h->UserData); };
  ImGui::AddContextHook(ctx, &free_it);
}

void keyboard_starts_afresh() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx) return;
  ImGuiContext& g = *ctx;
  // The ids each window keeps to bring its ring back when it gets the focus again.
  if (ImGuiWindow* w = g.NavWindow) {
    for (ImGuiWindow* at = w; at; at = at->ParentWindow) {
      at->NavLastIds[0] = 0;
      at->NavLastChildNavWindow = nullptr;
    }
    // The toolkit's Escape out of a list leaves no focus scope, and Tab then stops only on the
    // controls of none.
    g.NavFocusScopeId = w->NavRootFocusScopeId;
  }
  if (g.NavId != 0 && g.NavId != g.ActiveId) {
    g.NavId = 0;
    g.NavIdIsAlive = false;
  }
  g.NavDisableHighlight = true;
  g.NavDisableMouseHover = false;
}

void draw_area_focus_ring() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* w = g.CurrentWindow;
  if (!w || !(w->Flags & ImGuiWindowFlags_ChildWindow) || g.NavDisableHighlight || g.NavId == 0 ||
      g.NavId != w->ChildId)
    return;
  ImDrawList* dl = w->DrawList;
  dl->PushClipRect(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y), false);
  dl->AddRect(ImVec2(w->Pos.x + 1, w->Pos.y + 1), ImVec2(w->Pos.x + w->Size.x - 1, w->Pos.y + w->Size.y - 1),
              ImGui::GetColorU32(ImGuiCol_NavHighlight), g.Style.FrameRounding, 0, 2.0f);
  dl->PopClipRect();
}

bool last_item_shows_focus_ring() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  return g.NavId != 0 && g.NavId == g.LastItemData.ID && !g.NavDisableHighlight;
}

}  // namespace drav::ui
