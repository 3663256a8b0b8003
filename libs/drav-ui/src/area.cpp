#include "drav/ui/area.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace drav::ui {
namespace {

struct OpenArea {
  ImGuiWindow* window = nullptr;
  float opacity = 1.0f;
  int pushed_styles = 0;
};

struct AreaStack {
  std::vector<OpenArea> open;
};

AreaStack& stack() {
  static AreaStack s;
  return s;
}

constexpr ImGuiWindowFlags kAreaFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;

// The layers of one toolkit context: each placed window's layer (+ 1, so 0 is "never placed")
// and the scratch lists of the reordering, kept so that a frame allocates nothing.
struct Layers {
  ImGuiStorage of;
  ImVector<ImGuiWindow*> blocks, lower, tooltip, popups, debug, sorted;
};
constexpr ImGuiID kLayersOwner = 0x6c617972;  // "layr"

int layer_of(const Layers& l, const ImGuiWindow* w) { return l.of.GetInt(w->ID, 0) - 1; }

// The window and the active child windows that follow it in the toolkit's list (the list
// keeps children after their parents once the frame has ended).
int block_end(const ImVector<ImGuiWindow*>& ws, int i) {
  int j = i + 1;
  while (j < ws.Size && ws[j]->Active && (ws[j]->Flags & ImGuiWindowFlags_ChildWindow)) ++j;
  return j;
}

// Before the frame's draw lists are gathered: top-level windows sorted by layer, stable, so the
// order the toolkit keeps (raising) still decides within a layer. Windows never placed keep
// the slots they hold among the lower layers.
void order_by_layer(ImGuiContext* ctx, ImGuiContextHook* hook) {
  ImGuiContext& g = *ctx;
  Layers& l = *static_cast<Layers*>(hook->UserData);
  l.blocks.resize(0);
  l.lower.resize(0);
  l.tooltip.resize(0);
  l.popups.resize(0);
  l.debug.resize(0);
  bool any = false;
  for (int i = 0; i < g.Windows.Size; i = block_end(g.Windows, i)) {
    ImGuiWindow* w = g.Windows[i];
    const int layer = layer_of(l, w);
    any |= layer >= 0;
    if (layer == int(AreaOrder::Debug)) l.debug.push_back(w);
    else if (layer == int(AreaOrder::Tooltip)) l.tooltip.push_back(w);
    else if (layer < 0 && (w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip))) l.popups.push_back(w);
    else l.lower.push_back(w);
  }
  if (!any) return;
  // The placed windows of the lower layers, sorted among their own slots.
  l.blocks.resize(0);
  for (ImGuiWindow* w : l.lower)
    if (layer_of(l, w) >= 0) l.blocks.push_back(w);
  // Insertion sort: stable, few windows, and no buffer to allocate.
  for (int i = 1; i < l.blocks.Size; ++i)
    for (int j = i; j > 0 && layer_of(l, l.blocks[j]) < layer_of(l, l.blocks[j - 1]); --j)
      std::swap(l.blocks[j], l.blocks[j - 1]);
  for (int i = 0, k = 0; i < l.lower.Size; ++i)
    if (layer_of(l, l.lower[i]) >= 0) l.lower[i] = l.blocks[k++];
  l.sorted.resize(0);
  auto add = [&](const ImVector<ImGuiWindow*>& list) {
    for (ImGuiWindow* w : list) {
      int i = g.Windows.index_from_ptr(std::find(g.Windows.begin(), g.Windows.end(), w));
      for (const int end = block_end(g.Windows, i); i < end; ++i) l.sorted.push_back(g.Windows[i]);
    }
  };
  add(l.lower);
  add(l.tooltip);
  add(l.popups);
  add(l.debug);
  if (l.sorted.Size == g.Windows.Size) g.Windows.swap(l.sorted);
}

Layers& context_layers() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  for (const ImGuiContextHook& h : g.Hooks)
    if (h.Owner == kLayersOwner && h.Type == ImGuiContextHookType_RenderPre) return *static_cast<Layers*>(h.UserData);
  auto* layers = new Layers;
  ImGuiContextHook order;
  order.Type = ImGuiContextHookType_RenderPre;
  order.Owner = kLayersOwner;
  order.Callback = order_by_layer;
  order.UserData = layers;
  ImGui::AddContextHook(&g, &order);
  ImGuiContextHook free_it;
  free_it.Type = ImGuiContextHookType_Shutdown;
  free_it.Owner = kLayersOwner;
  free_it.Callback = [](ImGuiContext*, ImGuiContextHook* h) { delete static_cast<Layers*>(h->UserData); };
  free_it.UserData = layers;
  ImGui::AddContextHook(&g, &free_it);
  return *layers;
}

}  // namespace

void place_current_window_in(AreaOrder layer) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (!w || (w->Flags & ImGuiWindowFlags_ChildWindow)) return;
  context_layers().of.SetInt(w->ID, int(layer) + 1);
}

void begin_area(const AreaSettings& settings, float opacity) {
  AreaStack& s = stack();
  char name[160];
  std::snprintf(name, sizeof name, "##area_%.*s_%llx", int(std::min<std::size_t>(settings.name.size(), 100)),
                settings.name.data(), static_cast<unsigned long long>(settings.salt));
  ImGui::SetNextWindowPos(ImVec2(settings.position.x, settings.position.y), ImGuiCond_Always,
                          ImVec2(settings.pivot.x, settings.pivot.y));
  if (settings.size.x > 0 && settings.size.y > 0)
    ImGui::SetNextWindowSize(ImVec2(settings.size.x, settings.size.y), ImGuiCond_Always);
  OpenArea area;
  area.opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * area.opacity);
  area.pushed_styles = 4;
  ImGuiWindowFlags flags = kAreaFlags;
  if (!(settings.size.x > 0 && settings.size.y > 0)) flags |= ImGuiWindowFlags_AlwaysAutoResize;
  if (!settings.interactable) flags |= ImGuiWindowFlags_NoInputs;
  ImGui::Begin(name, nullptr, flags);
  area.window = ImGui::GetCurrentWindow();
  // Shown this frame: on top within its layer.
  ImGui::BringWindowToDisplayFront(area.window);
  place_current_window_in(settings.order);
  s.open.push_back(area);
}

AreaResponse end_area() {
  AreaStack& s = stack();
  AreaResponse out;
  if (s.open.empty()) return out;
  OpenArea area = s.open.back();
  s.open.pop_back();
  ImGuiWindow* w = area.window;
  out.rect = Rect{{w->Pos.x, w->Pos.y}, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}};
  out.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  out.clicked = out.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  ImGui::End();
  ImGui::PopStyleVar(area.pushed_styles);
  return out;
}

float current_area_opacity() {
  const AreaStack& s = stack();
  if (s.open.empty()) return 1.0f;
  // Only the area's own window is faded, not a window opened inside it.
  if (ImGui::GetCurrentContext() && ImGui::GetCurrentWindowRead() &&
      ImGui::GetCurrentWindowRead()->RootWindow != s.open.back().window)
    return 1.0f;
  return s.open.back().opacity;
}

}  // namespace drav::ui
