// Screenshots of one pane drawn from a fixture state: the empty pane (with and without its
// help rows), a prompt showing a ghost suggestion under the block caret, and a block list
// loaded from a block fixture (one card selected, failed ones as their exit codes say).
//   pane-shot --empty [--no-help-block] | --ghost | --blocks F.json [--select ID]
//             [--theme light|dark] --out F.png
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drav/ui/color.h"
#include "pane/pane_draw.h"
#include "support/block_fixture.h"
#include "ui_shot.h"

namespace {

using drav::pane::Pane;

// Stands in for the real host of a pane: a cell is 8 pixels wide whatever the font, and both
// repaint requests are dropped, so a scene gets no more frames by asking for them.
struct ShotUi final : drav::pane::PaneUi {
  float terminal_char_width() const override { return 8.0f; }
  void request_repaint() override {}
  void request_repaint_after(std::chrono::milliseconds) override {}
};

drav::pane::PaneDrawEnv fixture_env(bool help, drav::settings::CursorShape caret) {
  drav::pane::PaneDrawEnv env;
  env.prompt.font_size = 15;
  env.prompt.cursor = caret;
  // Answers with the whole command, not just the missing tail, and only for a non-empty, strictly
  // shorter prefix of it. "git st" gives "git status --short", while an empty prompt, "ls" or the
  // full command gives nothing.
  env.prompt.suggest = [](const Pane& p) -> std::optional<std::string> {
    const std::string full = "git status --short";
    if (!p.prompt_text.empty() && p.prompt_text.size() < full.size() && full.compare(0, p.prompt_text.size(), p.prompt_text) == 0)
      return full;
    return std::nullopt;
  };
  env.hints.last_conversation = [] { return std::optional<drav::pane::ConversationRef>(); };
  // Captures help by value because the callback runs after fixture_env has returned, when its
  // parameter is gone.
  env.zero_state = [help] {
    drav::pane::ZeroStateEnv z;
    z.settings.show_help_block = help;
    z.update = [](const auto&) {};
    return z;
  };
  return env;
}

// Covers the whole display with an unpadded, borderless window at (0, 0), so pane coordinates
// equal screen coordinates and the marks can be worked out from the display size alone.
void draw_fixture(drav::shot::ShotContext& ctx, Pane& pane, const drav::pane::PaneDrawEnv& env) {
  static ShotUi ui;
  const auto& io = ImGui::GetIO();
  const float w = io.DisplaySize.x, h = io.DisplaySize.y;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground);
  // Popped straight after Begin, so only this window loses its padding and border and the pane's
  // own windows keep the normal style. The count must match the two pushes above.
  ImGui::PopStyleVar(2);
  drav::pane::draw_pane_view(pane, drav::ui::Rect{{0, 0}, {w, h}}, drav::ui::accent_color(), true, ui, env);
  ImGui::End();
  // Uses the same font size as the env, so the prompt_area mark stays 4 pixels below the output
  // area if that size changes.
  const float out_h = drav::pane::output_area_height(h, env.prompt.font_size);
  ctx.mark("pane_fill", 20, 20);
  ctx.mark("prompt_area", w * 0.5f, out_h + 4);
}

Pane base_pane() {
  Pane p;
  p.id = 1;
  p.cwd = "/home/user/project";
  return p;
}

// The pane is built on the first frame and kept, so state that drawing changes carries over to
// later frames. Both empty scenes share it; only the env, rebuilt on each call, differs in the
// help flag.
void empty_scene(drav::shot::ShotContext& ctx, bool help) {
  static Pane pane = base_pane();
  draw_fixture(ctx, pane, fixture_env(help, drav::settings::CursorShape::Bar));
}

void ghost_scene(drav::shot::ShotContext& ctx) {
  static Pane pane = [] {
    Pane p = base_pane();
    drav::shell::CommandBlock b = drav::shell::block_new(0, "git status --short", p.cwd.string());
    drav::shell::block_finish(b, 0);
    p.blocks.push_back(b);
    // The block above took id 0, so 1 is the next free id.
    p.next_block_id = 1;
    // Must stay a proper prefix of the text in fixture_env's suggest callback, or no ghost text is
    // offered.
    p.prompt_text = "git st";
    p.focus_prompt_request = true;
    return p;
  }();
  draw_fixture(ctx, pane, fixture_env(true, drav::settings::CursorShape::Block));
}

// The fixture's blocks, and the one to select: the given id, else the first that did not fail.
drav::test::BlockFixture g_blocks;
// Like g_blocks, filled in by main before shot_main runs, because blocks_scene copies both into
// its static pane on the first frame and does not read them again.
std::optional<std::uint64_t> g_select;

void blocks_scene(drav::shot::ShotContext& ctx) {
  static Pane pane = [] {
    Pane p = base_pane();
    p.blocks = g_blocks.blocks;
    p.block_filters = g_blocks.filters;
    // Keeps the next id above every loaded one, whatever their order: ids 3, 7 and 5 give 8.
    for (const auto& b : p.blocks) p.next_block_id = std::max(p.next_block_id, b.id + 1);
    p.selected_block = g_select;
    // Runs only when no id was given. If every block failed, the selection stays empty.
    if (!p.selected_block)
      for (const auto& b : p.blocks)
        if (b.state != drav::shell::BlockState::Failed) {
          p.selected_block = b.id;
          break;
        }
    return p;
  }();
  draw_fixture(ctx, pane, fixture_env(true, drav::settings::CursorShape::Bar));
}

}  // namespace

int main(int argc, char** argv) {
  drav::shot::register_scene("empty", [](drav::shot::ShotContext& c) { empty_scene(c, true); });
  drav::shot::register_scene("empty_nohelp", [](drav::shot::ShotContext& c) { empty_scene(c, false); });
  drav::shot::register_scene("ghost", ghost_scene);
  drav::shot::register_scene("blocks", blocks_scene);
  // The tool's own flags name the scene; the rest goes to the shot core.
  bool empty = false, no_help = false, ghost = false, blocks = false;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--blocks") || !std::strcmp(argv[i], "--select")) {
      if (i + 1 >= argc) return std::fprintf(stderr, "pane-shot: %s needs a value\n", argv[i]), 2;
      // The i++ compares the flag and then steps onto its value, so from here on argv[i] is the
      // value for both --select and --blocks.
      if (!std::strcmp(argv[i++], "--select")) {
        char* end = nullptr;
        g_select = std::strtoull(argv[i], &end, 10);
        // Rejects text left after the digits, such as "12x", and an empty value, which strtoull
        // would otherwise turn into 0.
        if (*end || !*argv[i]) return std::fprintf(stderr, "pane-shot: bad block id %s\n", argv[i]), 2;
        continue;
      }
      auto loaded = drav::test::load_block_fixture(argv[i]);
      if (!loaded) return std::fprintf(stderr, "pane-shot: %s\n", loaded.error().message.c_str()), 1;
      g_blocks = std::move(*loaded);
      blocks = true;
    } else if (!std::strcmp(argv[i], "--empty")) empty = true;
    else if (!std::strcmp(argv[i], "--no-help-block")) no_help = true;
    else if (!std::strcmp(argv[i], "--ghost")) ghost = true;
    else rest.push_back(argv[i]);
  }
  std::vector<std::string> args{argv[0]};
  // When several flags are given, blocks wins over ghost, then the pane without help, then the
  // plain empty one. --no-help-block alone is enough to pick a scene. With none of them, no
  // --scene is added here.
  if (blocks || ghost || empty || no_help) {
    args.push_back("--scene");
    args.push_back(blocks ? "blocks" : ghost ? "ghost" : no_help ? "empty_nohelp" : "empty");
  }
  bool has_frames = false;
  // The default of 8 frames is added only when the caller did not pass --frames.
  for (const std::string& a : rest) has_frames = has_frames || a == "--frames";
  if (!has_frames) {
    args.push_back("--frames");
    args.push_back("8");
  }
  args.insert(args.end(), rest.begin(), rest.end());
  std::vector<char*> av;
  // av points into the strings of args, so args must not grow or change after this loop.
  for (std::string& a : args) av.push_back(a.data());
  return drav::shot::shot_main(int(av.size()), av.data(), "pane-shot");
}
