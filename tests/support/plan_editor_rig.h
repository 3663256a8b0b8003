#pragma once
// The plan block editor drawn frame by frame in the headless toolkit, 500 wide at (10, 10),
// with the keys, text and focus the plan editor tests drive it by.
#include <imgui.h>

#include <cstddef>
#include <string>

#include "agent/ui/markdown_view/markdown_view.h"
#include "agent/ui/plan_editor/plan_editor.h"
#include "support/ui_harness.h"

namespace drav::test {

struct PlanEditorRig {
  UiHarness h;
  agent::PlanEditorState state;
  std::string markdown;
  agent::PlanEditResult last;
  // Frames in which the editor handed the Markdown back.
  int handed_back = 0;
  float width = 500;
  agent::MarkdownViewCache* tables = nullptr;
  std::string opened;
  void frames(int n = 1) {
    h.run(n, [&] {
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      ImGui::BeginChild("plan", ImVec2(width, 700), false);
      last = agent::draw_plan_editor(state, markdown, true, 9, tables);
      if (last.open_embed) opened = *last.open_embed;
      ImGui::EndChild();
      if (last.markdown) {
        markdown = *last.markdown;
        ++handed_back;
      }
    });
  }
  void settle() { frames(h.pending_steps() + 3); }
  void focus(std::size_t block, std::size_t at) {
    state.focus_request = agent::PlanFocusRequest{state.blocks.at(block).id, at, at};
    frames(3);
  }
  void key(int chord) {
    h.chord(chord);
    settle();
  }
  void type(const std::string& s) {
    h.type_text(s);
    settle();
  }
  std::size_t active_index() const {
    for (std::size_t i = 0; i < state.blocks.size(); ++i)
      if (state.active_block == state.blocks[i].id) return i;
    return 999;
  }
};

}  // namespace drav::test
