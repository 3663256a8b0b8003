#include "pane/pane_view.h"

#include <imgui.h>

#include "drav/shell/login_env.h"

namespace drav::pane {

void run_pane_command(Pane& pane, const std::string& command) {
  shell::CommandBlock block;
  block.id = pane.next_block_id++;
  block.command = command;
  block.cwd = pane.cwd.string();
  pane.selected_block.reset();
  auto session = shell::spawn_session(command, pane.cwd.string(), 80, 24);
  if (!session) {
    block.output = session.error().message;
    pane.blocks.push_back(std::move(block));
    return;
  }
  pane.running_block_id = block.id;
  pane.blocks.push_back(std::move(block));
  pane.session = std::move(*session);
}

std::optional<std::uint64_t> draw_pane(Pane& pane, const Rect& rect, std::uint32_t accent, bool focused) {
  pane.rect = rect;
  if (pane.start_command) {
    auto command = std::move(*pane.start_command);
    pane.start_command.reset();
    run_pane_command(pane, command);
  }
  auto* dl = ImGui::GetWindowDrawList();
  if (focused) dl->AddRect(ImVec2(rect.min_x, rect.min_y), ImVec2(rect.max_x, rect.max_y), accent);
  dl->AddText(ImVec2(rect.min_x + 8, rect.min_y + 8), ImGui::GetColorU32(ImGuiCol_Text),
              shell::display_path(pane.cwd.string()).c_str());
  const auto& io = ImGui::GetIO();
  bool inside = io.MousePos.x >= rect.min_x && io.MousePos.x <= rect.max_x && io.MousePos.y >= rect.min_y &&
                io.MousePos.y <= rect.max_y;
  if (inside && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::IsWindowHovered()) return pane.id;
  return std::nullopt;
}

}  // namespace drav::pane
