#include "agent/ui/composer/dialogs.h"

#include <imgui.h>

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "agent/agent_session.h"
#include "agent/context/image_attachment.h"
#include "agent/session/composer_rules.h"
#include "chips/attach_dialog.h"
#include "drav/core/log.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/platform/command.h"
#include "drav/platform/opener.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

core::Receiver<AttachmentRead> start_attachment_dialog(bool pdf_allowed, std::size_t remaining, std::uint64_t budget) {
  auto [tx, rx] = core::make_channel<AttachmentRead>(std::size_t{1});
  core::spawn_named_or_log("drav-attach", [tx = std::move(tx), pdf_allowed, remaining, budget]() mutable {
    chips::pick_attachments_dialog(std::move(tx), remaining, budget, pdf_allowed);
  });
  return std::move(rx);
}

void push_popover_style() {
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::themed(ui::rgb(255, 255, 255), ui::rgb(22, 22, 22)).packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::themed(ui::rgb(198, 202, 214), ui::rgb(49, 49, 49)).packed());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 10));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
}

void pop_popover_style() {
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

bool popover_button(const char* label, ui::Rgba text, ui::Rgba fill) {
  ImGui::PushStyleColor(ImGuiCol_Text, text.packed());
  ImGui::PushStyleColor(ImGuiCol_Button, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill.packed());
  const bool clicked = ImGui::Button(label);
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImGui::PopStyleColor(4);
  return clicked;
}

ui::Rect draw_tasks_popover(std::uint64_t salt, ui::Vec2 bottom_left, const std::vector<TaskEntry>& tasks,
                            std::size_t done) {
  char id[48];
  std::snprintf(id, sizeof id, "tasks_popover##%llx", static_cast<unsigned long long>(salt));
  ImGui::SetNextWindowPos(ImVec2(bottom_left.x, bottom_left.y), ImGuiCond_Always, ImVec2(0, 1));
  push_popover_style();
  ImGui::SetNextWindowSize(ImVec2(268 + 20, 0));
  ImGui::Begin(id, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  const ui::Rgba typed = ui::themed(ui::rgb(23, 24, 27), ui::rgb(230, 230, 230));
  const ui::Rgba second = ui::themed(ui::rgb(95, 97, 103), ui::rgb(155, 155, 155));
  {
    ui::FontScope f(ui::bold_font(14.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, typed.packed());
    ImGui::TextUnformatted("Tasks ");
    ImGui::PopStyleColor();
  }
  ImGui::SameLine(0, 0);
  {
    ui::FontScope f(ui::proportional_font(14.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, second.packed());
    ImGui::TextUnformatted(fmt::format("{}/{}", done, tasks.size()).c_str());
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 10));
  auto p = ui::window_painter();
  ui::FontScope f(ui::proportional_font(13.0f));
  for (const auto& t : tasks) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const ui::Vec2 mark{top.x + 8, top.y + 14.5f - 6};
    if (t.state == kTaskDone) {
      const ui::Stroke st{1.6f, ui::themed(ui::rgb(15, 110, 42), ui::rgb(180, 250, 114))};
      p.line({mark.x - 4, mark.y}, {mark.x - 1, mark.y + 3}, st);
      p.line({mark.x - 1, mark.y + 3}, {mark.x + 4.5f, mark.y - 3.5f}, st);
    } else if (t.state == kTaskInProgress) {
      p.circle(mark, 4.0f, ui::themed(ui::rgb(123, 59, 168), ui::rgb(201, 142, 242)), ui::Stroke{});
    } else {
      const ui::Stroke st{1.2f, ui::themed(ui::rgb(180, 182, 187), ui::rgb(85, 85, 85))};
      for (int k = 0; k < 8; ++k) {
        const float a0 = k * std::numbers::pi_v<float> / 4, a1 = a0 + 0.42f;
        p.line({mark.x + 5.3f * std::cos(a0), mark.y + 5.3f * std::sin(a0)},
               {mark.x + 5.3f * std::cos(a1), mark.y + 5.3f * std::sin(a1)}, st);
      }
    }
    ImGui::SetCursorScreenPos(ImVec2(top.x + 25, top.y));
    // In the popover's own coordinates, not the screen's.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(268.0f - 25.0f, 24.0f) - 25.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, (t.state == kTaskInProgress ? typed : second).packed());
    ImGui::TextUnformatted(t.text.c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 12 - ImGui::GetStyle().ItemSpacing.y));
  }
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  ImGui::End();
  pop_popover_style();
  return {{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}};
}

}  // namespace drav::agent
