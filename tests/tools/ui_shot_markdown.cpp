// The "markdown" scene of ui-shot: an agent reply (--md FILE) drawn as the transcript draws it.
#include <imgui.h>

#include <fstream>
#include <sstream>

#include "agent/ui/markdown_view/markdown.h"
#include "agent/ui/markdown_view/markdown_view.h"
#include "ui_shot.h"

namespace {

void markdown_scene(drav::shot::ShotContext& ctx) {
  static std::string text;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    auto it = ctx.params().find("md");
    if (it != ctx.params().end()) {
      std::ifstream in(it->second, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      text = ss.str();
    } else {
      text = "# No --md file\n\nGive one with `--md FILE`.";
    }
  }
  static drav::agent::MarkdownViewCache cache = drav::agent::load_syntax_assets();
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::Indent(52);
  drav::agent::draw_assistant_markdown(text, 1, 0, cache);
  // A code block of its own under the reply; its fill is checked left of the header.
  const ImVec2 code = ImGui::GetCursorScreenPos();
  drav::agent::draw_code_block("rust", "fn main() {\n    let x = 1;\n}\n", 2, 0);
  ctx.mark("code_fill", code.x + 4.0f, code.y + 22.0f);
  ImGui::Unindent(52);
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  ctx.mark("panel", 4.0f, size.y - 4.0f);
}

const bool markdown_registered = [] {
  drav::shot::register_scene("markdown", markdown_scene);
  return true;
}();

}  // namespace
