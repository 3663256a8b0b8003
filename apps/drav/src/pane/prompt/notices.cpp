#include "pane/prompt/notices.h"

#include <imgui.h>

#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"

namespace drav::pane {
namespace {

// An area on the tooltip layer whose bottom-left corner sits at (x, y).
bool begin_notice(const char* name, std::uint64_t pane_id, float x, float y, ui::Rgba fill, ui::Rgba border) {
  const std::string id = std::string(name) + "##" + std::to_string(pane_id);
  ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0f, 7.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_PopupBg, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_Border, border.packed());
  const ImGuiWindowFlags flags = ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  const bool open = ImGui::Begin(id.c_str(), nullptr, flags);
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
  return open;
}

void label(std::string_view text, float size, ui::Rgba color) {
  ui::FontScope font(ui::proportional_font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, color.packed());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

}  // namespace

std::int64_t elapsed_ms(std::chrono::steady_clock::time_point since, std::chrono::steady_clock::time_point now) {
  if (now <= since) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
}

bool show_drop_hint(Pane& pane, float box_left, float box_top, bool text_changed,
                    std::chrono::steady_clock::time_point now) {
  if (!pane.drop_hint) return false;
  if (elapsed_ms(pane.drop_hint->second, now) > kDropHintShownFor.count() || text_changed) {
    pane.drop_hint.reset();
    return false;
  }
  if (begin_notice("drop_hint", pane.id, box_left, box_top - 6.0f, ui::menu_fill_color(), ui::menu_border_color())) {
    label(pane.drop_hint->first, 11.5f, ui::strong_text_color());
    ImGui::SameLine(0.0f, 14.0f);
    label("Argument", 10.5f, ui::muted_text_color());
    label("File", 10.5f, ui::muted_text_color());
  }
  ImGui::End();
  ui::request_repaint_after(std::chrono::milliseconds(300));
  return true;
}

bool draw_pane_toast(std::uint64_t pane_id, std::optional<PaneNotice>& toast, float anchor_x, float anchor_y,
                     std::chrono::steady_clock::time_point now) {
  if (!toast) return false;
  if (elapsed_ms(toast->set_at, now) / 1000 >= kToastShownFor.count()) {
    toast.reset();
    return false;
  }
  if (begin_notice("pane_toast", pane_id, anchor_x, anchor_y - 6.0f, ui::card_fill_color(), ui::border_color())) {
    label(toast->text, 11.5f, ui::strong_text_color());
  }
  ImGui::End();
  ui::request_repaint_after(std::chrono::milliseconds(250));
  return true;
}

}  // namespace drav::pane
