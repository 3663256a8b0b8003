/*
 * Runs the update's download and install steps on a worker and draws the dialog that follows them.
 * The worker sends messages; receive_install_messages drains them on the drawing side and
 * apply_install_message turns each into the dialog's phase, from which the text, the bar and the
 * buttons are chosen. Drawing changes nothing in the dialog's state: it returns the user's choice
 * as an action for the caller to carry out.
 */
#include "app/updater/update_dialog.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <system_error>

#include "drav/core/http_client.h"
#include "drav/core/thread.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

// Counts in units of 1048576 bytes: 5767168 bytes reads "5.5 MB".
std::string megabytes(std::uint64_t bytes) { return fmt::format("{:.1f} MB", double(bytes) / 1048576.0); }

ImU32 col(ui::Rgba c) { return c.packed(); }
ImVec4 vec(ui::Rgba c) { return ImGui::ColorConvertU32ToFloat4(c.packed()); }

void text_line(std::string_view text, float size, ui::Rgba colour, float wrap = 0) {
  ui::font_text(text, ui::proportional_font(size), colour, wrap);
}

bool button(const char* label, bool primary, ImVec2 min_size) {
  const ui::Rgba muted = ui::themed(ui::rgb(0x5F, 0x61, 0x67), ui::rgb(0x9B, 0x9B, 0x9B));
  const ui::FontScope font(ui::proportional_font(primary ? 12.5f : 12.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 7.0f);
  // Counts the pushed colours for the pop below: four for a primary button, one for the other
  // kind. A further push must raise it, or the ImGui style stack ends up unbalanced.
  int colours = 1;
  if (primary) {
    ImGui::PushStyleColor(ImGuiCol_Text, vec(ui::themed(ui::rgb(255, 255, 255), ui::rgb(5, 5, 5))));
    const ui::Rgba fill = ui::themed(ui::rgb(0x0F, 0x6E, 0x2A), ui::rgb(0xB4, 0xFA, 0x72));
    ImGui::PushStyleColor(ImGuiCol_Button, vec(fill));
    // Hovered and active use the same fill, so ImGui's default colours do not show through on a
    // primary button.
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec(fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, vec(fill));
    colours = 4;
  } else {
    ImGui::PushStyleColor(ImGuiCol_Text, vec(muted));
  }
  // min_size counts only for a primary button; the other kind is 32 high and as wide as its label
  // needs.
  const bool pressed = ImGui::Button(label, primary ? min_size : ImVec2(0, 32));
  ImGui::PopStyleColor(colours);
  ImGui::PopStyleVar();
  return pressed;
}

void progress_bar(float fraction) {
  const float w = ImGui::GetContentRegionAvail().x;
  // The position is read before Dummy, which reserves the room in the layout and moves the cursor
  // on. The bar itself goes through the draw list, which takes no layout space.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, 6));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(at, ImVec2(at.x + w, at.y + 6), col(ui::themed(ui::rgb(0xD8, 0xD9, 0xDC), ui::rgb(0x1E, 0x1E, 0x1E))),
                    3.0f);
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  if (f > 0) dl->AddRectFilled(at, ImVec2(at.x + w * f, at.y + 6), col(ui::rgb(0x02, 0x26, 0xFB)), 3.0f);
}

}  // namespace

// The last kind of progress also leads to PhaseReady but carries no installer; that comes with
// InstallFinished. Between the two the dialog can already show its ready text, which is why the
// button there checks d.installer.
void apply_install_message(UpdateDialog& d, InstallMessage message) {
  if (auto* p = std::get_if<update::ApplyProgress>(&message)) {
    if (std::holds_alternative<update::ApplyStarted>(*p))
      d.phase = PhaseDownloading{0, std::nullopt};
    else if (auto* dl = std::get_if<update::ApplyDownloading>(p))
      d.phase = PhaseDownloading{dl->done, dl->total};
    else if (std::holds_alternative<update::ApplyVerifying>(*p))
      d.phase = PhaseVerifying{};
    else if (std::holds_alternative<update::ApplyApplying>(*p))
      d.phase = PhaseApplying{};
    else
      d.phase = PhaseReady{};
  } else if (auto* f = std::get_if<InstallFinished>(&message)) {
    d.installer = f->installer;
    d.phase = PhaseReady{};
  } else {
    d.phase = PhaseFailed{std::get<InstallFailed>(message).text};
  }
}

// Takes in what has arrived so far without waiting, so several progress messages in one frame
// leave just the newest phase. The result is true while work goes on and false once the phase is
// ready or failed.
bool receive_install_messages(UpdateDialog& d) {
  if (d.rx)
    while (auto m = d.rx->try_recv()) apply_install_message(d, std::move(*m));
  return std::holds_alternative<PhaseDownloading>(d.phase) || std::holds_alternative<PhaseVerifying>(d.phase) ||
         std::holds_alternative<PhaseApplying>(d.phase);
}

std::string update_phase_line(const UpdatePhase& phase) {
  if (auto* d = std::get_if<PhaseDownloading>(&phase)) {
    // Without a total, or with a total of zero, only the amount received is shown. With 1572864 of
    // 3145728 bytes the line ends in "1.5 MB / 3.0 MB".
    if (d->total && *d->total > 0)
      return "Downloading\u2026 " + megabytes(d->done) + " / " + megabytes(*d->total);
    return "Downloading\u2026 " + megabytes(d->done);
  }
  if (std::holds_alternative<PhaseVerifying>(phase)) return "Verifying checksum\u2026";
  if (std::holds_alternative<PhaseApplying>(phase)) return "Applying update\u2026";
  return {};
}

float update_phase_fraction(const UpdatePhase& phase) {
  if (auto* d = std::get_if<PhaseDownloading>(&phase)) {
    // Guards the division; the bar stays empty while the size is unknown.
    if (!d->total || *d->total == 0) return 0.0f;
    // More bytes than announced still give a full bar and no more.
    return float(std::min(1.0, double(d->done) / double(*d->total)));
  }
  return std::holds_alternative<PhaseVerifying>(phase) || std::holds_alternative<PhaseApplying>(phase) ? 1.0f : 0.0f;
}

// The repaint function is called on the worker's thread after each message, so it must be fit for
// that; an empty one is skipped.
core::Receiver<InstallMessage> spawn_update_apply(update::UpdateChannel channel, std::function<void()> repaint) {
  auto [tx, rx] = core::make_channel<InstallMessage>(std::nullopt);
  // The sender is copied into the worker, not moved, because the failure branch below still has to
  // send through it.
  const Status started = core::spawn_named("update-apply", [tx, channel, repaint = std::move(repaint)]() mutable {
    auto send = [&](InstallMessage m) {
      (void)tx.send(std::move(m));  // a closed dialog lets its messages go
      if (repaint) repaint();
    };
    // Progress is sent from within this call, and its final result follows as one InstallFinished
    // or InstallFailed.
    auto got = update::start_update_apply(channel, update::native_arm64(),
                                          [&](const update::ApplyProgress& p) { send(p); });
    if (got)
      send(InstallFinished{*got});
    else
      send(InstallFailed{got.error().message});
    core::release_thread_http();
  });
  // The dialog waits for a last word; without a worker this is it.
  if (!started)
    (void)tx.send(
        InstallFailed{"could not start the update: " + std::generic_category().message(started.error().os_code)});
  return std::move(rx);
}

// Called once per frame while the dialog is open. The action stays at its default value unless a
// button was pressed in this frame.
DialogAction draw_update_dialog(const UpdateDialog& d) {
  DialogAction action;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The backdrop is a window of its own over the whole viewport, so it covers the panes and
  // takes their clicks; the dialog is raised above it.
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 150));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##drav_update_backdrop", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoNav);
  // Raised without taking the focus, which would drop a button press under way in the dialog.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
  const ui::Rgba muted = ui::themed(ui::rgb(0x5F, 0x61, 0x67), ui::rgb(0x9B, 0x9B, 0x9B));
  // The pivot of one half puts the dialog's middle, not its corner, at the centre of the viewport,
  // whatever height it takes.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  // The width is 360 of content plus 28 of padding on either side, 416 in all; a height of zero
  // lets the content decide.
  ImGui::SetNextWindowSize(ImVec2(360 + 56, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(28, 24));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, vec(ui::themed(ui::rgb(255, 255, 255), ui::rgb(0x11, 0x11, 0x11))));
  ImGui::PushStyleColor(ImGuiCol_Border, vec(ui::themed(ui::rgb(0xD8, 0xD9, 0xDC), ui::rgb(0x1E, 0x1E, 0x1E))));
  const bool open = ImGui::Begin("##drav_update_dialog", nullptr,
                                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
  // Has to follow the backdrop's own raise above: in the opposite order the backdrop would cover
  // the buttons and take their clicks.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  if (open) {
    text_line("Update to " + d.version, 15.0f, ui::themed(ui::rgb(0x17, 0x18, 0x1B), ui::rgb(0xE6, 0xE6, 0xE6)));
    ImGui::Dummy(ImVec2(0, 14));
    if (std::holds_alternative<PhaseReady>(d.phase)) {
      text_line("Downloaded and verified. Drav will close, update in the background, and reopen by itself.", 12.0f,
                muted, 360);
      ImGui::Dummy(ImVec2(0, 16));
      // A press before the installer is known does nothing, and the dialog stays as it is.
      if (button("Close & update", true, ImVec2(120, 32)) && d.installer) action = RunInstaller{*d.installer};
      ImGui::SameLine();
      if (button("Later", false, ImVec2(0, 32))) action = CloseDialog{};
    } else if (auto* f = std::get_if<PhaseFailed>(&d.phase)) {
      text_line("\u2717 " + f->text, 12.0f, ui::themed(ui::rgb(0xA8, 0x39, 0x3C), ui::rgb(0xD0, 0x6A, 0x6A)), 360);
      ImGui::Dummy(ImVec2(0, 6));
      text_line("Your current install is unchanged.", 11.0f, muted);
      ImGui::Dummy(ImVec2(0, 16));
      if (button("Download manually", true, ImVec2(150, 32))) action = OpenReleasePage{d.release_page};
      ImGui::SameLine();
      if (button("Close", false, ImVec2(0, 32))) action = CloseDialog{};
    } else {
      ImGui::PushItemWidth(360);
      // Holds the content at 360 wide. The window sizes itself to its content while the bar takes
      // the width available, so neither would fix it alone.
      ImGui::Dummy(ImVec2(360, 0));
      progress_bar(update_phase_fraction(d.phase));
      ImGui::Dummy(ImVec2(0, 8));
      text_line(update_phase_line(d.phase), 11.5f, muted);
      ImGui::PopItemWidth();
    }
  }
  // ImGui needs End after Begin even when Begin returned false, so this stands outside the
  // condition. The two pops below match the two colours and three style variables pushed for the
  // dialog.
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  return action;
}

}  // namespace drav::app
