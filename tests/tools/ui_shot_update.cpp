// The update dialog's phases as scenes of ui-shot: half downloaded, of an unknown size,
// verifying, applying, ready for "Close & update", and failed. Marks: the dialog's corners.
#include <imgui.h>
#include <imgui_internal.h>

#include "app/updater/update_dialog.h"
#include "ui_shot.h"

namespace {

using namespace drav::app;

// Draws the update dialog in one fixed phase per scene, so that each look can be shot without any
// download taking place. The registrations at the bottom pair a scene name with a phase value, and
// this function builds a new dialog around that value on each call, draws it and then marks its
// two opposite corners. No state passes from one frame to the next here.
void dialog_scene(drav::shot::ShotContext& ctx, UpdatePhase phase) {
  UpdateDialog d;
  d.version = "0.2.0";
  d.release_page = "https://example.invalid/releases/tag/v0.2.0";
  // Only the ready phase gets an installer path. The phase is inspected before the next statement
  // moves it into the dialog.
  if (std::holds_alternative<PhaseReady>(phase)) d.installer = "/tmp/drav-update-1-a/app-windows-x64-setup.exe";
  d.phase = std::move(phase);
  (void)draw_update_dialog(d);
  // The lookup comes after the draw because a window that was never begun is not found; in that
  // case no marks are set.
  if (const ImGuiWindow* w = ImGui::FindWindowByName("##drav_update_dialog")) {
    ctx.mark("dialog", w->Pos.x, w->Pos.y);
    ctx.mark("dialog_end", w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
  }
}

const bool update_scenes_registered = [] {
  // With this unit the first scene stands at 5242880 of 10485760 bytes, exactly half.
  constexpr std::uint64_t kMb = 1048576;
  drav::shot::register_scene("update_downloading",
                             [](auto& ctx) { dialog_scene(ctx, PhaseDownloading{5 * kMb, 10 * kMb}); });
  drav::shot::register_scene("update_downloading_unsized",
                             [](auto& ctx) { dialog_scene(ctx, PhaseDownloading{3 * kMb, std::nullopt}); });
  drav::shot::register_scene("update_verifying", [](auto& ctx) { dialog_scene(ctx, PhaseVerifying{}); });
  drav::shot::register_scene("update_applying", [](auto& ctx) { dialog_scene(ctx, PhaseApplying{}); });
  drav::shot::register_scene("update_ready", [](auto& ctx) { dialog_scene(ctx, PhaseReady{}); });
  drav::shot::register_scene("update_failed", [](auto& ctx) {
    dialog_scene(ctx, PhaseFailed{"checksum mismatch \u2014 refusing to apply a corrupt download"});
  });
  return true;
}();

}  // namespace
