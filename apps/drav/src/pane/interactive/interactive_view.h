#pragma once
// The pane's interactive mode: the live screen of a full-screen program, CLI agent or SSH
// session, with key forwarding, the belt and the compose box.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drav/ui/painter.h"
#include "pane/interactive/grid_paint.h"
#include "pane/interactive/terminal_input.h"
#include "pane/dictation.h"
#include "pane/pane.h"
#include "pane/pane_draw.h"

namespace drav::pane {

// The `phase` values of VoiceBeltState.
namespace voice_phase {
inline constexpr std::uint8_t kRecording = 0;
inline constexpr std::uint8_t kTranscribing = 1;
inline constexpr std::uint8_t kIdle = 2;
}  // namespace voice_phase

// What one frame of the view hands back to the pane (the pane drawing's record).
using InteractiveOutcome = InteractiveViewResult;

// Names and badge colours of the known agent CLIs.
std::string_view agent_display_name(CliAgent agent);
ui::Rgba agent_badge_color(CliAgent agent);
// What the starting spinner calls the session: the agent's name, "remote session", "session".
std::string starting_name(const SessionKind& kind);

// The melt target of an SSH session, when the session can be melted (it has a host).
std::optional<MeltRequest> melt_request_for(const SessionKind& kind);

// The grid's two input modes; a session without a screen counts as both off.
TerminalModes read_terminal_modes(shell::PtySession& session);
// Encodes the events and writes them to the session with one write.
void forward_keys_to_terminal(shell::PtySession& session, std::span<const InputEvent> events);

// The cell font and metrics for the current `font_size` setting (a frame must be running).
CellMetrics cell_metrics();
// Resizes the session when the size differs from the last one sent; true when it did.
bool apply_grid_size(InteractiveSession& inter, GridSize size);

// True when the screen holds anything; a session without a screen has nothing.
bool grid_has_content(shell::PtySession& session);
// The cursor's blink phase for the settings, asking for a repaint when it next changes.
bool cursor_blink_visible();

void paint_terminal_grid(const CellMetrics& metrics, shell::PtySession& session, ui::Painter& painter,
                         ui::Rect grid_rect, bool focused);
void draw_starting_overlay(double time, ui::Painter& painter, ui::Rect rect, const SessionKind& kind);

// Where the view's parts go inside the pane.
struct ViewRegions {
  ui::Rect grid;
  std::optional<ui::Rect> compose;
  std::optional<ui::Rect> belt;
};
inline constexpr float kBeltHeight = 34.0f;
inline constexpr float kComposeHeight = 116.0f;
ViewRegions view_regions(ui::Rect rect, bool agent, bool compose_open);

// Draws one frame of the view. `painter` defaults to the current window's; `input` is the
// frame's input that the window left, which a focused view forwards to the program after
// taking its own Ctrl+G out of its copy.
InteractiveOutcome draw_interactive_session(InteractiveSession& inter, ui::Rect rect, bool focused,
                                            const VoiceBeltState& voice, ui::Painter* painter = nullptr,
                                            std::span<const InputEvent> input = {});

// Makes the pane drawing show interactive sessions through this view.
void install_interactive_view();

}  // namespace drav::pane
