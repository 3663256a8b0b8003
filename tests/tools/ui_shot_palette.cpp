// The keyboard road's scenes of ui-shot: the command palette with nothing typed and with a
// query, the shortcuts window, the quick reference and the what's-new sheet, with marks on the
// fills the checks read.
#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

#include "app/app.h"
#include "app/chrome/shortcuts.h"
#include "app/chrome/whats_new.h"
#include "palette/command_palette.h"
#include "ui_shot.h"

namespace {

using namespace drav::app;

App& palette_app() {
  static App app = App::make();
  return app;
}

void palette(drav::shot::ShotContext& ctx, const char* query) {
  App& app = palette_app();
  if (ctx.frame() == 0) {
    open_command_palette(app, std::nullopt);
    app.palette.query = query;
  }
  (void)show_command_palette(app);
  // The first row is the selected one: its fill is the accent in both themes.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("palette_rows") != std::string_view::npos)
      ctx.mark("selected", w->Pos.x + 300, w->Pos.y + 15);
}

const bool palette_registered = [] {
  drav::shot::register_scene("palette_suggested", [](drav::shot::ShotContext& ctx) { palette(ctx, ""); });
  drav::shot::register_scene("palette_query", [](drav::shot::ShotContext& ctx) { palette(ctx, "spr"); });
  drav::shot::register_scene("shortcuts", [](drav::shot::ShotContext& ctx) {
    static bool open = true;
    static std::string search;
    open = true;
    show_shortcuts_window(open, search, false);
    ctx.mark("veil", 10, ImGui::GetIO().DisplaySize.y - 10);
  });
  drav::shot::register_scene("quick_reference", [](drav::shot::ShotContext& ctx) {
    static bool open = true;
    open = true;
    show_shortcut_reference(open, false);
    ctx.mark("sheet", ImGui::GetIO().DisplaySize.x - 150, ImGui::GetIO().DisplaySize.y - 80);
  });
  drav::shot::register_scene("whats_new", [](drav::shot::ShotContext& ctx) {
    static bool open = true;
    open = true;
    show_whats_new_window(open, false);
    ctx.mark("band", ImGui::GetIO().DisplaySize.x - 40, 35 + 34 + 6);
  });
  return true;
}();

}  // namespace
