#pragma once
// The per-frame step of one pane: moves what the background threads produced into the pane
// without ever blocking.
#include <chrono>
#include <cstdint>
#include <functional>

#include "drav/core/clock.h"
#include "pane/pane.h"
#include "pane/pane_ui.h"

namespace drav::pane {

inline constexpr std::chrono::milliseconds kProbeWaitRepaint{120};
inline constexpr std::chrono::milliseconds kProbeInterval{3000};
// The probe's frames wait this long for another frame to ride on (a spinner step, a blink).
inline constexpr std::chrono::milliseconds kProbeSlack{250};

struct PaneFrame {
  PaneUi& ui;
  const core::Clock& clock = core::system_clock();
  bool panes_on_screen = true;
  bool maximized = false;
  std::uint64_t maximized_pane = 0;
};

// Starts the context probe thread; tests replace it to see what a probe was given.
using ProbeStarter = std::function<void(core::Sender<PaneContext>, std::filesystem::path,
                                        std::optional<std::string>, std::optional<PaneContext>)>;
ProbeStarter set_probe_starter(ProbeStarter starter);

void poll_pane(PaneFrame& frame, Pane& pane);

}  // namespace drav::pane
