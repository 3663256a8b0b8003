#pragma once
// The install flow in the window: the worker that downloads and verifies on its own thread,
// its messages, and the modal dialog that follows it to "Close & update".
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "drav/core/channel.h"
#include "drav/update/apply.h"

namespace drav::app {

struct InstallFinished {
  std::filesystem::path installer;
};
struct InstallFailed {
  std::string text;
};
using InstallMessage = std::variant<update::ApplyProgress, InstallFinished, InstallFailed>;

struct PhaseDownloading {
  std::uint64_t done = 0;
  std::optional<std::uint64_t> total;
};
struct PhaseVerifying {};
struct PhaseApplying {};
struct PhaseReady {};
struct PhaseFailed {
  std::string text;
};
using UpdatePhase = std::variant<PhaseDownloading, PhaseVerifying, PhaseApplying, PhaseReady, PhaseFailed>;

struct UpdateDialog {
  std::optional<core::Receiver<InstallMessage>> rx;
  std::optional<std::filesystem::path> installer;
  UpdatePhase phase;
  std::string version;
  std::string release_page;
};

struct RunInstaller {
  std::filesystem::path installer;
};
struct OpenReleasePage {
  std::string url;
};
struct CloseDialog {};
using DialogAction = std::variant<std::monostate, RunInstaller, OpenReleasePage, CloseDialog>;

// One message applied in arrival order.
void apply_install_message(UpdateDialog& dialog, InstallMessage message);
// Every message waiting, without blocking; true while the flow is still in flight.
bool receive_install_messages(UpdateDialog& dialog);

// "Downloading… 5.0 MB / 10.0 MB", "Verifying checksum…", ...; empty for Ready and Failed.
std::string update_phase_line(const UpdatePhase& phase);
// The bar's fill, 0 to 1.
float update_phase_fraction(const UpdatePhase& phase);

// Starts the install worker (detached, unnamed); `repaint` is asked for after every message.
core::Receiver<InstallMessage> spawn_update_apply(update::UpdateChannel channel, std::function<void()> repaint);

// Draws the backdrop and the dialog for this frame and answers what was pressed.
DialogAction draw_update_dialog(const UpdateDialog& dialog);

}  // namespace drav::app
