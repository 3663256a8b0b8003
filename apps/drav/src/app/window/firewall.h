#pragma once
// The frame firewall: a failure inside a frame is caught, the half-drawn frame is thrown away
// and announced; more than five within thirty seconds stop the window's frame code and show a
// recovery window instead.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "app/window/notifications.h"

namespace drav::app {

struct LastPanic;

struct FrameFirewall {
  bool notice_posted = false;
  std::uint64_t notice_id = 0;
  std::deque<NotifyClock::time_point> recent;
  std::optional<std::string> crash_notes_text;
  std::uint32_t burst_count = 0;
  std::uint32_t process_count = 0;
  bool tripped = false;
};

inline constexpr const char* kFirewallHeadline = "Drav's window recovered from an error";

enum class FirewallOutcome : std::uint8_t { Recovered, Tripped };

// Records one caught failure at `now` and posts or refreshes the notice, or trips.
FirewallOutcome note_frame_failure(FrameFirewall& f, NotificationCenter& centre, const std::optional<LastPanic>& report,
                                   NotifyClock::time_point now);

// Runs `frame` with the thread's frame flag set. A failure that is not the renderer's is
// recorded and true is returned; a renderer failure goes on (re-thrown).
bool run_guarded_frame(FrameFirewall& f, NotificationCenter& centre, const std::function<void()>& frame);

enum class RecoveryAction : std::uint8_t { None, SaveAndQuit, TryAgain };

// The recovery window over the whole screen; its buttons' action.
RecoveryAction frame_firewall_window(const FrameFirewall& f);
// Try again: a new burst, the window's frame code runs again.
void try_frame_again(FrameFirewall& f);

// Everything painted so far this frame goes; the toolkit's stacks are unwound.
void discard_frame_shapes();

// Tests make a frame fail through this hook; it runs inside every guarded frame.
void set_frame_fault_hook_for_tests(std::function<void()> hook);
void run_frame_fault_hook();

}  // namespace drav::app
