/*
 * Keeps a window frame that throws from ending the program. run_guarded_frame runs the frame and
 * catches its exception, passes renderer faults on to panic, and hands the others to
 * note_frame_failure, which counts them and posts a notice or trips the breaker. Once tripped,
 * frame_firewall_window can offer the user a choice, and try_frame_again resets the counts. The
 * state between frames lives in FrameFirewall; the test hook is shared by the process behind a
 * mutex.
 */
#include "app/window/firewall.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <mutex>

#include "drav/core/panic.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"
#include "logsink/events.h"
#include "startup/crash.h"
#include "startup/renderer_choice.h"

namespace drav::app {

namespace {

constexpr auto kWindow = std::chrono::seconds(30);

// Stays at the largest value, so a long run of failures cannot bring a count back to 0.
std::uint32_t saturating_add(std::uint32_t v) { return v == UINT32_MAX ? v : v + 1; }

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}
std::function<void()>& fault_hook() {
  static std::function<void()> hook;
  return hook;
}

// Restores the thread's frame flag however the frame ends.
struct FrameFlag {
  // The earlier value is put back rather than false, so a nested guard does not clear the outer
  // one's flag.
  bool previous;
  FrameFlag() : previous(frame_flag_cell()) { frame_flag_cell() = true; }
  ~FrameFlag() { frame_flag_cell() = previous; }
};

}  // namespace

void set_frame_fault_hook_for_tests(std::function<void()> hook) {
  std::lock_guard lock(hook_mutex());
  fault_hook() = std::move(hook);
}

void run_frame_fault_hook() {
  // The hook is copied under the lock and called after its release, since a hook that sets another
  // hook would otherwise lock the same mutex twice.
  std::function<void()> hook;
  {
    std::lock_guard lock(hook_mutex());
    hook = fault_hook();
  }
  if (hook) hook();
}

// Failures more than 30 seconds old leave the list first. The burst count restarts just when none
// remain, so it can exceed the list: failures at 0, 20 and 40 seconds leave two entries but a
// burst of 3.
FirewallOutcome note_frame_failure(FrameFirewall& f, NotificationCenter& centre, const std::optional<LastPanic>& report,
                                   NotifyClock::time_point now) {
  while (!f.recent.empty() && now - f.recent.front() > kWindow) f.recent.pop_front();
  const bool earlier_in_burst = !f.recent.empty();
  if (!earlier_in_burst) f.burst_count = 0;
  f.recent.push_back(now);
  f.burst_count = saturating_add(f.burst_count);
  f.process_count = saturating_add(f.process_count);
  const bool noted = report && report->note_written;
  const std::optional<std::uint64_t> note_secs = noted ? std::optional(report->seconds) : std::nullopt;
  const std::string location = report ? report->site : std::string();
  // The sixth failure still inside the window trips it, for instance at 0, 5, 10, 15, 20 and 25
  // seconds. This path returns before any notice is posted.
  if (f.recent.size() > 5) {
    f.tripped = true;
    logsink::log_frame_panic_event("tripped", note_secs, location, f.recent.size(), f.process_count);
    f.crash_notes_text = crash_notes_dir().string();
    return FirewallOutcome::Tripped;
  }
  logsink::log_frame_panic_event("recovered", note_secs, location, f.recent.size(), f.process_count);
  std::string text;
  if (f.burst_count >= 2) text = "Recovered " + std::to_string(f.burst_count) + " times. Nothing was closed.";
  else if (noted) text = "Nothing was closed. A crash note was saved.";
  else text = "Nothing was closed. No crash note was saved.";
  // Within a burst the existing notice gets the new text, so repeated failures do not pile up. A
  // new burst, or a notice that can no longer be refreshed, gets a fresh one.
  if (!(f.notice_posted && earlier_in_burst && refresh_notification(centre, f.notice_id, text, now))) {
    f.notice_id = push_app_notification(centre, kFirewallHeadline, text, now);
    f.notice_posted = true;
  }
  return FirewallOutcome::Recovered;
}

// Returns true when the frame failed. An exception not derived from FrameFault or std::exception
// passes through to the caller.
bool run_guarded_frame(FrameFirewall& f, NotificationCenter& centre, const std::function<void()>& frame) {
  std::string message;
  try {
    FrameFlag flag;
    run_frame_fault_hook();
    frame();
    return false;
  } catch (const FrameFault& e) {
    message = e.what();
  } catch (const std::exception& e) {
    message = e.what();
  }
  std::optional<LastPanic> report = take_last_panic();
  // The panic's own report decides when there is one; otherwise the exception's message is
  // examined.
  const bool renderer = report ? report->renderer_fault : is_renderer_fault(message, "").has_value();
  // The graphics stack's failures go on to the renderer's own crash handling.
  if (renderer) panic("renderer fault in a frame: " + message);
  (void)note_frame_failure(f, centre, report, NotifyClock::now());
  // Asks for the next frame at once instead of leaving the window waiting for input.
  ui::request_repaint_after(std::chrono::milliseconds(0));
  return true;
}

void discard_frame_shapes() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx || !ctx->WithinFrameScope) return;
  // Closes windows and style pushes the broken frame left open, which must happen before EndFrame
  // checks that they balance. The draw lists are then emptied so its half-built shapes are not
  // shown.
  ImGui::ErrorCheckEndFrameRecover(nullptr, nullptr);
  for (ImGuiWindow* w : ctx->Windows)
    if (w->DrawList) w->DrawList->_ResetForNewFrame();
  ImGui::EndFrame();
}

void try_frame_again(FrameFirewall& f) {
  logsink::log_frame_breaker_event("try_again");
  f.recent.clear();
  // process_count is kept, as it covers the whole run. Clearing notice_posted makes the next
  // failure post a new notice.
  f.burst_count = 0;
  f.tripped = false;
  f.notice_posted = false;
  ui::request_repaint_after(std::chrono::milliseconds(0));
}

// Covers the whole viewport and reports the button pressed; the state is const here, so acting on
// the answer is the caller's job.
RecoveryAction frame_firewall_window(const FrameFirewall& f) {
  RecoveryAction action = RecoveryAction::None;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin("##frame_firewall", nullptr, kFlags)) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float width = std::min(460.0f, avail.x);
    const float top = std::max(16.0f, avail.y * 0.25f);
    // Centres a column of at most 460: an area of 1000 by 600 puts it 270 in and 150 down.
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + (avail.x - width) / 2, ImGui::GetCursorPosY() + top));
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    {
      ui::FontScope big(ui::proportional_font(18));
      ImGui::PushStyleColor(ImGuiCol_Text, ui::themed(ui::rgb(173, 33, 102), ui::rgb(244, 114, 182)).packed());
      ImGui::TextUnformatted("\u26a0");
      ImGui::PopStyleColor();
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
      ImGui::TextUnformatted("Drav keeps hitting an error in its window");
      ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::TextWrapped(
        "It has stopped redrawing the window so the error cannot repeat. Your conversations are saved up to their "
        "last completed step, and Save and quit saves every open one before Drav closes. Try again redraws the window.");
    if (f.crash_notes_text) {
      ImGui::Dummy(ImVec2(0, 6));
      ImGui::TextWrapped("Crash notes: %s", f.crash_notes_text->c_str());
    }
    ImGui::Dummy(ImVec2(0, 14));
    if (ImGui::Button("Save and quit##firewall")) action = RecoveryAction::SaveAndQuit;
    ImGui::SameLine();
    if (ImGui::Button("Try again##firewall")) action = RecoveryAction::TryAgain;
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
  }
  // ImGui needs End after Begin even when Begin returned false.
  ImGui::End();
  return action;
}

}  // namespace drav::app
