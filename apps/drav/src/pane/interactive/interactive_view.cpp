#include "pane/interactive/interactive_view.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "drav/shell/pty_session.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/primary_selection.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"
#include "pane/interactive/belt.h"
#include "settings/settings_store.h"

namespace drav::pane {

using ui::Rgba;
using ui::rgb;

namespace {

struct AgentLook {
  std::string_view name;
  Rgba light, dark;
};
constexpr std::array<AgentLook, 7> kAgents = {{
    {"Codex", rgb(42, 44, 49), rgb(232, 232, 232)},
    {"Claude Code", rgb(143, 66, 20), rgb(217, 122, 78)},
    {"OpenCode", rgb(85, 88, 95), rgb(154, 160, 172)},
    {"Copilot", rgb(26, 95, 208), rgb(193, 227, 254)},
    {"AMP", rgb(20, 118, 47), rgb(214, 252, 185)},
    {"Droid", rgb(16, 117, 109), rgb(229, 230, 254)},
    {"Gemini", rgb(123, 59, 168), rgb(255, 143, 253)},
}};

const AgentLook& look(CliAgent a) {
  const auto i = std::size_t(a);
  return kAgents[i < kAgents.size() ? i : 0];
}

}  // namespace

std::string_view agent_display_name(CliAgent agent) { return look(agent).name; }
Rgba agent_badge_color(CliAgent agent) { return ui::themed(look(agent).light, look(agent).dark); }

std::string starting_name(const SessionKind& kind) {
  if (const auto* a = std::get_if<AgentKind>(&kind.value)) return std::string(agent_display_name(a->agent));
  if (kind.is_remote()) return "remote session";
  return "session";
}

std::optional<MeltRequest> melt_request_for(const SessionKind& kind) {
  const auto* r = std::get_if<RemoteKind>(&kind.value);
  if (!r || r->host.empty()) return std::nullopt;
  return MeltRequest{r->user.empty() ? r->host : r->user + "@" + r->host, r->ssh_args};
}

TerminalModes read_terminal_modes(shell::PtySession& session) {
  TerminalModes modes;
  if (!session.terminal) return modes;
  std::lock_guard g(session.terminal->lock);
  modes.app_cursor_keys = session.terminal->terminal.grid.app_cursor_keys;
  modes.bracketed_paste = session.terminal->terminal.grid.bracketed_paste;
  modes.mouse_tracking = session.terminal->terminal.grid.mouse_tracking;
  modes.mouse_sgr = session.terminal->terminal.grid.mouse_sgr;
  modes.alt_screen = session.terminal->terminal.grid.alt_screen;
  return modes;
}

void forward_keys_to_terminal(shell::PtySession& session, std::span<const InputEvent> events) {
  if (events.empty()) return;
  const std::string bytes = encode_terminal_input(events, read_terminal_modes(session));
  if (!bytes.empty()) shell::write_input(session, bytes);
}

CellMetrics cell_metrics() {
  const auto snap = settings::settings_snapshot();
  const ui::FontId font = ui::monospace_font(cell_font_size(snap->font_size));
  float advance = font.size * 0.6f;
  float row = font.size;
  if (ImFont* f = ui::font_for(font)) {
    const ImVec2 m = f->CalcTextSizeA(font.size, FLT_MAX, 0.0f, "M");
    advance = m.x;
    row = m.y;
  }
  return cell_metrics_from(font, advance, row);
}

bool apply_grid_size(InteractiveSession& inter, GridSize size) {
  if (size.cols == inter.cols && size.rows == inter.rows) return false;
  shell::resize_session(inter.session, std::uint16_t(std::min<std::uint64_t>(size.rows, 65535)),
                        std::uint16_t(std::min<std::uint64_t>(size.cols, 65535)));
  inter.cols = size.cols;
  inter.rows = size.rows;
  return true;
}

bool grid_has_content(shell::PtySession& session) {
  if (!session.terminal) return false;
  std::lock_guard g(session.terminal->lock);
  return screen_has_content(session.terminal->terminal.grid);
}

bool cursor_blink_visible() {
  const BlinkPhase phase = cursor_blink_phase(settings::settings_snapshot()->cursor_blink, ImGui::GetTime());
  // A blink may wait for a spinner's frame due within a quarter second, so a pane beside a
  // running command does not add frames of its own.
  if (phase.next_change > 0)
    ui::request_repaint_within(std::chrono::milliseconds(std::max(1L, std::lround(phase.next_change * 1000.0f))),
                               std::chrono::milliseconds(250));
  return phase.visible;
}

void paint_terminal_grid(const CellMetrics& metrics, shell::PtySession& session, ui::Painter& painter,
                         ui::Rect grid_rect, bool focused) {
  if (!session.terminal) return;
  const auto shape = settings::settings_snapshot()->cursor_type;
  // The blink check may ask for a repaint; do it before the grid lock is taken.
  const bool show_cursor = focused && cursor_blink_visible();
  std::lock_guard g(session.terminal->lock);
  paint_grid_cells(painter, session.terminal->terminal.grid, grid_rect, metrics, &ui::text_width, show_cursor,
                   shape);
}

void draw_starting_overlay(double time, ui::Painter& painter, ui::Rect rect, const SessionKind& kind) {
  const ui::Vec2 c = rect.center();
  for (const SpinnerDot& d : spinner_dots(time, c)) painter.circle(d.center, kSpinnerDotRadius, d.color, {});
  painter.text(c, "Starting " + starting_name(kind) + "\u2026", ui::proportional_font(13.0f), ui::muted_text_color());
  ui::request_repaint_after(std::chrono::milliseconds(33));
}

ViewRegions view_regions(ui::Rect rect, bool agent, bool compose_open) {
  ViewRegions out;
  float bottom = rect.max.y;
  if (agent) {
    out.belt = ui::Rect{{rect.min.x, bottom - kBeltHeight}, {rect.max.x, bottom}};
    bottom -= kBeltHeight;
  }
  if (compose_open) {
    out.compose = ui::Rect{{rect.min.x, bottom - kComposeHeight}, {rect.max.x, bottom}};
    bottom -= kComposeHeight;
  }
  out.grid = ui::Rect{rect.min, {rect.max.x, bottom}};
  return out;
}

namespace {

// Takes every held keyboard key for the view, so no widget or keyboard navigation acts on
// what goes to the program. Mouse buttons stay free for the belt.
void own_keyboard(ImGuiID owner) {
  for (int k = ImGuiKey_Keyboard_BEGIN; k < ImGuiKey_Keyboard_END; ++k)
    if (ImGui::IsKeyDown(ImGuiKey(k))) ImGui::SetKeyOwner(ImGuiKey(k), owner);
}

bool ctrl_enter_pressed(std::span<const InputEvent> events) {
  for (const InputEvent& e : events)
    if (!e.consumed && e.is_press() && e.key == Key::Enter && e.mods.ctrl) return true;
  return false;
}

// Takes Ctrl+G out of the events; true when it was pressed.
bool take_ctrl_g(std::vector<InputEvent>& events) {
  bool taken = false;
  for (InputEvent& e : events) {
    if (e.consumed || e.kind != InputEventKind::Key || e.key != Key::G || !e.mods.ctrl || e.mods.shift) continue;
    e.consumed = true;
    taken |= e.pressed;
  }
  return taken;
}

// The wheel over the grid goes to the program: reports when it asked for the mouse, arrows on
// the alternate screen. Part steps of a touchpad add up to whole notches.
void send_wheel(InteractiveSession& inter, ui::Rect grid, const CellMetrics& metrics) {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseWheel == 0.0f || !ImGui::IsMousePosValid()) return;
  if (!ImGui::IsMouseHoveringRect(ImVec2(grid.min.x, grid.min.y), ImVec2(grid.max.x, grid.max.y), false)) return;
  if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) return;
  inter.wheel_rest += io.MouseWheel;
  const int notches = static_cast<int>(inter.wheel_rest);
  if (notches == 0) return;
  inter.wheel_rest -= static_cast<float>(notches);
  const float fx = (io.MousePos.x - grid.min.x - 6.0f) / std::max(metrics.cell_width, 1.0f);
  const float fy = (io.MousePos.y - grid.min.y - 4.0f) / std::max(metrics.line_height, 1.0f);
  const auto col = static_cast<std::uint32_t>(std::clamp(fx, 0.0f, static_cast<float>(std::max<std::uint64_t>(inter.cols, 1) - 1)));
  const auto row = static_cast<std::uint32_t>(std::clamp(fy, 0.0f, static_cast<float>(std::max<std::uint64_t>(inter.rows, 1) - 1)));
  const std::string bytes = encode_wheel(notches, col, row, read_terminal_modes(inter.session));
  if (!bytes.empty()) shell::write_input(inter.session, bytes);
}

// A middle click over the grid pastes the X PRIMARY selection into the program, as the
// paste key would, once the selection's owner has answered.
void paste_primary_on_middle_click(InteractiveSession& inter, ui::Rect grid) {
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Middle) &&
      ImGui::IsMouseHoveringRect(ImVec2(grid.min.x, grid.min.y), ImVec2(grid.max.x, grid.max.y), false) &&
      ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
    inter.primary_paste = ui::read_primary_selection();
  if (!inter.primary_paste) return;
  if (!inter.primary_paste->answered()) {
    ui::request_repaint_after(std::chrono::milliseconds(30));
    return;
  }
  const std::string text = inter.primary_paste->take();
  inter.primary_paste.reset();
  if (!text.empty())
    shell::write_input(inter.session, paste_bytes(text, read_terminal_modes(inter.session).bracketed_paste));
}

}  // namespace

InteractiveOutcome draw_interactive_session(InteractiveSession& inter, ui::Rect rect, bool focused,
                                            const VoiceBeltState& voice, ui::Painter* painter,
                                            std::span<const InputEvent> input) {
  InteractiveOutcome outcome;
  ui::DrawListPainter window = ui::window_painter();
  ui::Painter& p = painter ? *painter : static_cast<ui::Painter&>(window);
  // A copy: the view takes its chords out of it, and the window's list stays as it was.
  std::vector<InputEvent> events;
  if (focused) events = terminal_events(input);
  const ImGuiID view_id = ImGui::GetID("interactive_view");

  // Background.
  p.rect(rect, 0.0f, terminal_background(), {});

  // Ctrl+G opens and closes the compose box of an agent CLI.
  const bool agent = inter.kind.is_agent();
  if (agent && focused && take_ctrl_g(events)) {
    ImGui::SetKeyOwner(ImGuiKey_G, view_id, ImGuiInputFlags_LockThisFrame);
    inter.compose_open = !inter.compose_open;
    inter.compose_focus_pending = inter.compose_open;
  }

  // Regions, metrics and the session size.
  const ViewRegions regions = view_regions(rect, agent, inter.compose_open);
  const CellMetrics metrics = cell_metrics();
  // A stand-in font measures a little differently from the one baked for the next frame;
  // waiting for it keeps a font change to a single resize.
  if (ui::font_baked(metrics.font))
    apply_grid_size(inter, grid_size_for(regions.grid.width(), regions.grid.height(), metrics.cell_width,
                                       metrics.line_height));

  // The screen, or the spinner until the program has drawn something.
  if (!inter.has_output && grid_has_content(inter.session)) inter.has_output = true;
  paint_terminal_grid(metrics, inter.session, p, regions.grid, focused);
  if (!inter.has_output) draw_starting_overlay(ImGui::GetTime(), p, regions.grid, inter.kind);

  // Keys go to the program unless the compose box has them.
  if (focused && !inter.compose_open) {
    if (settings::settings_snapshot()->ssh_melt && ctrl_enter_pressed(events))
      outcome.melt = melt_request_for(inter.kind);
    own_keyboard(view_id);
    forward_keys_to_terminal(inter.session, events);
  }

  send_wheel(inter, regions.grid, metrics);
  paste_primary_on_middle_click(inter, regions.grid);

  // Compose box and belt.
  if (inter.compose_open && regions.compose) compose_editor(inter, p, *regions.compose);
  if (agent && regions.belt) {
    const BeltFlags flags = draw_pane_belt(inter, p, *regions.belt, voice);
    if (flags.toggle_compose) {
      inter.compose_open = !inter.compose_open;
      inter.compose_focus_pending = inter.compose_open;
    }
    outcome.open_explorer = flags.open_explorer;
    outcome.view_changes = flags.view_changes;
    outcome.toggle_voice = flags.toggle_voice;
  }

  // Dictation indicator.
  if (voice.phase != voice_phase::kIdle)
    dictation_status_text(ImGui::GetTime(), voice.level, p, regions.grid, voice.phase == voice_phase::kTranscribing,
                          voice.elapsed_secs);

  // The program's output wakes the window through its session; nothing to poll for here.
  return outcome;
}

void install_interactive_view() {
  set_interactive_view([](Pane& pane, const ui::Rect& rect, bool focused, std::span<const InputEvent> input) {
    if (!pane.interactive) return InteractiveOutcome{};
    return draw_interactive_session(*pane.interactive, rect, focused, voice_belt_state(pane), nullptr, input);
  });
}

}  // namespace drav::pane
