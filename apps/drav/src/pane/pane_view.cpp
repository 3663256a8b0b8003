#include "pane/pane_view.h"

#include <algorithm>
#include <chrono>

#include <imgui.h>

#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"
#include "pane/pane_draw.h"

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

namespace {

// The toolkit's side of what pane logic asks for.
struct ToolkitPaneUi final : PaneUi {
  float char_width = 8.0f;
  float terminal_char_width() const override { return char_width; }
  void request_repaint() override { ui::request_repaint_after(std::chrono::milliseconds(0)); }
  void request_repaint_after(std::chrono::milliseconds delay) override { ui::request_repaint_after(delay); }
  void request_repaint_within(std::chrono::milliseconds delay, std::chrono::milliseconds slack) override {
    ui::request_repaint_within(delay, slack);
  }
};

}  // namespace

std::optional<std::uint64_t> draw_pane(Pane& pane, const Rect& rect, std::uint32_t accent, bool focused,
                                     const PaneDrawEnv& env) {
  if (pane.start_command) {
    auto command = std::move(*pane.start_command);
    pane.start_command.reset();
    pane.queued_command = std::move(command);
  }
  ToolkitPaneUi tui;
  tui.char_width = ui::text_width("M", ui::monospace_font(std::clamp(env.prompt.font_size, 12.0f, 20.0f)));
  const ui::Rgba accent_rgba{std::uint8_t(accent & 0xFF), std::uint8_t((accent >> 8) & 0xFF),
                             std::uint8_t((accent >> 16) & 0xFF), std::uint8_t(accent >> 24)};
  const ui::Rect r{{rect.min_x, rect.min_y}, {rect.max_x, rect.max_y}};
  if (draw_pane_view(pane, r, accent_rgba, focused, tui, env)) return pane.id;
  return std::nullopt;
}

}  // namespace drav::pane
