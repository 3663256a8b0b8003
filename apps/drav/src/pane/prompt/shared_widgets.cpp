#include "pane/prompt/shared_widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "drav/ui/widgets.h"

namespace drav::pane {

std::string format_relative_age(std::chrono::system_clock::time_point stamp, std::chrono::system_clock::time_point now) {
  if (stamp > now) return "just now";
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - stamp).count();
  if (elapsed < 60) return "just now";
  auto piece = [](long long n, const char* unit, bool plural) {
    return std::to_string(n) + " " + unit + (plural ? "s" : "") + " ago";
  };
  if (elapsed < 3600) return piece(elapsed / 60, "min", elapsed >= 120);
  if (elapsed < 86400) return piece(elapsed / 3600, "hr", elapsed >= 7200);
  if (elapsed < 1209600) return piece(elapsed / 86400, "day", elapsed >= 172800);
  return piece(elapsed / 604800, "week", true);
}

std::optional<std::string> pluralized_count_text(const OutsideConversationCounts& c, bool signed_in) {
  const std::uint64_t e = c.total();
  if (e == 0) return std::nullopt;
  std::vector<std::string> parts;
  if (c.other_accounts_conversations != 0)
    parts.push_back(std::to_string(c.other_accounts_conversations) + " in " + std::to_string(c.other_accounts) +
                    " other account" + (c.other_accounts == 1 ? "" : "s") + " signed in on this device");
  if (c.signed_out != 0) parts.push_back(std::to_string(c.signed_out) + " saved while signed out");
  if (c.legacy != 0) parts.push_back(std::to_string(c.legacy) + " still in Drav's older, pre-account folder");
  const bool one = e == 1;
  std::string head = std::to_string(e) + " saved conversation" + (one ? "" : "s") + " on this device ";
  head += signed_in ? std::string(one ? "is" : "are") + " not part of this account"
                    : std::string(one ? "belongs" : "belong") + " to accounts you are not signed in to";
  std::string out = head + " — ";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out + ".";
}

void show_text_tooltip(const ui::Rect& rect, std::string_view text) {
  if (!ImGui::IsMouseHoveringRect(ImVec2(rect.min.x, rect.min.y), ImVec2(rect.max.x, rect.max.y))) return;
  if (ImGui::BeginTooltip()) {
    ui::FontScope font(ui::proportional_font(12.0f));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
  }
}

bool backdrop_area(std::string_view id) {
  ImGuiViewport* vp = ImGui::GetMainViewport();
  const std::string name = std::string(id) + "##backdrop";
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::SetNextWindowBgAlpha(0.0f);
  ImGui::Begin(name.c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::SetCursorScreenPos(vp->Pos);
  ImGui::InvisibleButton("##area", ImVec2(std::max(1.0f, vp->Size.x), std::max(1.0f, vp->Size.y)));
  const bool hit = ImGui::IsItemClicked() || (ImGui::IsItemHovered() && ImGui::IsMouseDown(ImGuiMouseButton_Left));
  ImGui::End();
  return hit;
}

void dropdown_option_list(const std::vector<std::pair<std::string, std::string>>& choices, std::string& current) {
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const auto& [value, label] = choices[i];
    ImGui::PushID(int(i));
    const bool selected = value == current;
    const bool clicked = ImGui::Selectable(label.c_str(), selected);
    if (clicked || (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left))) current = value;
    ImGui::PopID();
  }
}

void labeled_dropdown(std::string_view label, std::string_view current_text, const std::function<void()>& body) {
  const std::string l(label), c(current_text);
  ImGui::TextUnformatted(l.c_str());
  ImGui::SameLine();
  if (ImGui::BeginCombo(("##" + l).c_str(), c.c_str())) {
    if (body) body();
    ImGui::EndCombo();
  }
}

}  // namespace drav::pane
