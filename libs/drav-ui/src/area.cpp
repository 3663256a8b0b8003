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
  // Tooltip-order windows shown this frame and the last, kept in front of foreground areas.
  std::vector<ImGuiID> top_layer;
  int frame = -1;
};

AreaStack& stack() {
  static AreaStack s;
  return s;
}

constexpr ImGuiWindowFlags kAreaFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;

void keep_top_layer_in_front(AreaStack& s) {
  for (ImGuiID id : s.top_layer)
    if (ImGuiWindow* w = ImGui::FindWindowByID(id); w && w->WasActive) ImGui::BringWindowToDisplayFront(w);
}

}  // namespace

void begin_area(const AreaSettings& settings, float opacity) {
  AreaStack& s = stack();
  const int frame = ImGui::GetFrameCount();
  if (s.frame != frame) {
    s.frame = frame;
    // Windows that were not shown in the last frame leave the top layer.
    std::erase_if(s.top_layer, [](ImGuiID id) {
      ImGuiWindow* w = ImGui::FindWindowByID(id);
      return !w || !w->WasActive;
    });
  }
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
  ImGui::BringWindowToDisplayFront(area.window);
  if (settings.order == AreaOrder::Tooltip) {
    if (std::find(s.top_layer.begin(), s.top_layer.end(), area.window->ID) == s.top_layer.end())
      s.top_layer.push_back(area.window->ID);
  } else {
    keep_top_layer_in_front(s);
  }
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
