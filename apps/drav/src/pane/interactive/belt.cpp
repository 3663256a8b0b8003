/*
 * Draws the control belt of an interactive session and its compose box, painting and hit-testing
 * in the same pass of each frame. The belt is laid out by a running x that a control reads as its
 * left edge and then moves past itself. draw_pane_belt only reports clicks as flags for its
 * caller, while compose_editor carries out its box's answer by writing to the session. Widget ids
 * have to stay the same from frame to frame, or presses and focus are lost.
 */
#include "pane/interactive/belt.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "agent/ui/composer/composer.h"
#include "drav/shell/pty_session.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/repaint.h"
#include "drav/ui/text_editor.h"
#include "drav/ui/widgets.h"
#include "feature_info/feature_info.h"
#include "voice/mod.h"

namespace drav::pane {

using ui::Rgba;
using ui::rgb;
using ui::Stroke;
using ui::Vec2;

namespace {

constexpr float kBeltTextSize = 11.5f;

// Painter text is centred on its point, so the left edge is shifted by half the measured width: x
// 100 with a 40 wide text is drawn at 120.
void text_left(ui::Painter& p, float x, float cy, std::string_view text, ui::FontId font, Rgba color) {
  const float w = ui::text_width(text, font);
  p.text({x + w * 0.5f, cy}, text, font, color);
}

bool sense_click(ImGuiID id, ui::Rect r, bool* hovered) {
  const ImRect bb(r.min.x, r.min.y, r.max.x, r.max.y);
  // A clipped item never reaches ButtonBehavior, so hovered has to be set here for callers that
  // read it.
  if (!ImGui::ItemAdd(bb, id)) {
    *hovered = false;
    return false;
  }
  bool held = false;
  return ImGui::ButtonBehavior(bb, id, hovered, &held);
}

}  // namespace

// There is no hour part: 75 gives "1:15" and 3600 gives "60:00".
std::string elapsed_text(std::uint64_t secs) { return fmt::format("{}:{:02}", secs / 60, secs % 60); }

// --- glyphs ---

void paint_agent_badge(ui::Painter& p, Vec2 c, CliAgent agent) {
  const Rgba full = agent_badge_color(agent);
  p.rect({{c.x - 7.5f, c.y - 7.5f}, {c.x + 7.5f, c.y + 7.5f}}, 4.0f, full.faded(0.22f), Stroke{1.0f, full});
  const std::string_view name = agent_display_name(agent);
  // Takes one byte, which is a whole letter only for a name that starts with an ASCII character.
  p.text(c, name.substr(0, 1), ui::proportional_font(10.0f), full);
}

std::array<Vec2, 11> mic_arc_points(Vec2 c) {
  std::array<Vec2, 11> pts;
  for (int i = 0; i <= 10; ++i) {
    // The angle runs from 0 to pi and y grows downwards, so this is the lower half of an ellipse:
    // from (c.x + 5, c.y + 1) through (c.x, c.y + 5) to (c.x - 5, c.y + 1). The microphone's stem
    // starts at that lowest point.
    const double a = double(i) / 10.0 * std::numbers::pi;
    pts[std::size_t(i)] = {c.x + 5.0f * float(std::cos(a)), c.y + 1.0f + 4.0f * float(std::sin(a))};
  }
  return pts;
}

void paint_belt_mic_glyph(ui::Painter& p, Vec2 c, Rgba color) {
  p.rect({{c.x - 2.5f, c.y - 6.0f}, {c.x + 2.5f, c.y + 2.0f}}, 2.5f, color, {});
  const auto arc = mic_arc_points(c);
  p.polyline(arc, false, Stroke{1.2f, color});
  p.line({c.x, c.y + 5.0f}, {c.x, c.y + 7.0f}, Stroke{1.2f, color});
}

// Fixes the colour so that the glyph fits belt_button, which passes only a painter and a centre.
void voice_glyph_muted(ui::Painter& p, Vec2 c) { paint_belt_mic_glyph(p, c, ui::muted_text_color()); }

void paint_changes_glyph(ui::Painter& p, Vec2 c) {
  p.text(c, "\u00b1", ui::proportional_font(13.0f), ui::muted_text_color());
}

void paint_belt_folder_glyph(ui::Painter& p, Vec2 c) {
  const Stroke s{1.2f, ui::accent_color()};
  p.rect({{c.x - 6.5f, c.y - 3.0f}, {c.x + 6.5f, c.y + 5.0f}}, 2.0f, ui::kNoFill, s);
  p.line({c.x - 6.5f, c.y - 3.0f}, {c.x - 1.5f, c.y - 3.0f}, s);
  p.line({c.x - 1.5f, c.y - 3.0f}, {c.x + 0.5f, c.y - 5.0f}, s);
}

void paint_compose_glyph(ui::Painter& p, Vec2 c) {
  p.rect({{c.x - 6.5f, c.y - 5.5f}, {c.x + 6.5f, c.y + 5.5f}}, 2.0f, ui::kNoFill, Stroke{1.2f, ui::accent_color()});
  const Rgba line = ui::is_light_theme() ? ui::premultiplied(2, 30, 201, 204) : ui::premultiplied(103, 118, 204, 204);
  p.line({c.x - 3.5f, c.y - 1.5f}, {c.x + 3.5f, c.y - 1.5f}, Stroke{1.0f, line});
  p.line({c.x - 3.5f, c.y + 2.0f}, {c.x + 3.5f, c.y + 2.0f}, Stroke{1.0f, line});
}

// --- small shared widgets ---

float belt_button_width(std::string_view label, std::optional<std::string_view> shortcut) {
  // Has to agree with the offsets in belt_button: 20 for the glyph before the label and 12 after
  // it. A label 40 wide with a shortcut 20 wide gives 104, with the key box drawn from 66 to 94.
  float w = ui::text_width(label, ui::proportional_font(kBeltTextSize)) + 20.0f + 12.0f;
  if (shortcut) w += ui::text_width(*shortcut, ui::monospace_font(9.0f)) + 12.0f;
  return w;
}

bool belt_button(ui::Painter& p, float& x, float cy, BeltGlyph glyph, std::string_view label,
                 std::optional<std::string_view> shortcut, std::string_view feature_id, float belt_left) {
  const float w = belt_button_width(label, shortcut);
  const ui::Rect r{{x, cy - 11.0f}, {x + w, cy + 11.0f}};
  ImGui::PushID("beltbtn");
  // Passes the end as well, since a string_view need not be null-terminated. The label is part of
  // the id, so a button whose label changes becomes a new item to ImGui.
  ImGui::PushID(label.data(), label.data() + label.size());
  ImGui::PushID(int(belt_left));
  const ImGuiID id = ImGui::GetID("button");
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  bool hovered = false;
  const bool clicked = sense_click(id, r, &hovered);
  // Painted before the glyph and the label, which would otherwise be covered by the fill.
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    p.rect(r, 5.0f, ui::control_fill_color(), {});
  }
  feature_info::feature_info_hover(id, r, hovered, feature_id);
  glyph(p, {x + 11.0f, cy});
  const ui::FontId label_font = ui::proportional_font(kBeltTextSize);
  const float lw = ui::text_width(label, label_font);
  text_left(p, x + 20.0f, cy, label, label_font, ui::strong_text_color());
  if (shortcut) {
    const ui::FontId key_font = ui::monospace_font(9.0f);
    const float sw = ui::text_width(*shortcut, key_font);
    const float kx = x + 26.0f + lw;
    p.rect({{kx, cy - 8.0f}, {x + 34.0f + lw + sw, cy + 8.0f}}, 3.0f, ui::control_fill_color(),
           Stroke{1.0f, ui::control_border_color()});
    text_left(p, kx + 4.0f, cy, *shortcut, key_font, ui::muted_text_color());
  }
  // x is the caller's: it moves past the button and a gap of 4, ready for the next control.
  x += w + 4.0f;
  return clicked;
}

void voice_level_meter(float level, ui::Painter& p, ui::Rect rect, Rgba color) {
  agent::paint_level_meter(p, rect, color, level);
}

void dictation_status_text(double time, float level, ui::Painter& p, ui::Rect rect, bool transcribing,
                           std::uint64_t elapsed_secs) {
  voice::draw_dictation_indicator(p, rect, transcribing, elapsed_secs, time, level);
}

// Repeats the id steps of compose_box, so it gives the editor's id only when called at the same
// level of the ImGui id stack and with the same box id.
std::uint32_t compose_field_id(unsigned box_id) {
  ImGui::PushID(int(box_id));
  const std::uint32_t id = ui::text_editor_id("compose_edit");
  ImGui::PopID();
  return id;
}

// Answers 0 for nothing, 1 for send and 2 for close. The text is never cleared here; that is left
// to the caller.
int compose_box(ui::Painter& p, ui::Rect rect, const ComposeBoxSettings& s, std::string& text, bool& focus_request) {
  ImGui::PushID(int(s.id));
  const ImGuiID box_id = ImGui::GetID("compose_box");
  const std::uint32_t field_id = ui::text_editor_id("compose_edit");
  int answer = 0;

  const ui::Rect frame{{rect.min.x + 8.0f, rect.min.y + 6.0f}, {rect.max.x - 8.0f, rect.max.y - 6.0f}};
  p.rect(frame, 8.0f, ui::card_fill_color(),
         Stroke{1.0f, ui::themed(rgb(216, 217, 220), rgb(48, 48, 48))});

  // Keyboard navigation drops the focused editor when Escape arrives, before any widget runs.
  ImGuiContext& g = *GImGui;
  const bool editing = ui::text_editor_has_focus(field_id) || g.ActiveIdPreviousFrame == field_id;
  if (editing && ImGui::IsKeyPressed(ImGuiKey_Escape, ImGuiKeyOwner_Any, ImGuiInputFlags_None)) {
    // Locks Escape for the rest of the frame, so that the editor below and later widgets do not
    // act on it as well.
    ImGui::SetKeyOwner(ImGuiKey_Escape, box_id, ImGuiInputFlags_LockThisFrame);
    answer = 2;
  }
  if (editing && answer == 0 && !ImGui::GetIO().KeyShift &&
      (ImGui::IsKeyPressed(ImGuiKey_Enter, ImGuiKeyOwner_Any, ImGuiInputFlags_None) ||
       ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, ImGuiKeyOwner_Any, ImGuiInputFlags_None))) {
    // Enter sends; Shift+Enter reaches the editor, which makes it a new line.
    ImGui::SetKeyOwner(ImGuiKey_Enter, box_id, ImGuiInputFlags_LockThisFrame);
    // Without these locks the editor, which turns Enter into a new line, would add one to the text
    // about to be sent.
    ImGui::SetKeyOwner(ImGuiKey_KeypadEnter, box_id, ImGuiInputFlags_LockThisFrame);
    answer = 1;
  }
  // Asked for before the editor runs and cleared at once, so one request moves the focus once and
  // does not hold it there.
  if (focus_request) {
    ui::request_text_editor_focus(field_id);
    focus_request = false;
  }

  const float send_size = 24.0f;
  const float row = 18.0f;
  ui::TextEditorOptions opt;
  opt.id = "compose_edit";
  opt.hint = s.hint;
  opt.format.font = ui::proportional_font(13.0f);
  opt.format.color = ui::strong_text_color();
  opt.format.line_height = row;
  opt.hint_color = ui::muted_text_color();
  opt.caret_color = ui::accent_color();
  opt.selection_color = ui::accent_color().faded(0.35f);
  // Leaves room for the send button: a rect 300 wide has a frame of 284 and an editor of 228. A
  // very narrow pane still gets 40.
  opt.width = std::max(40.0f, frame.width() - send_size - 32.0f);
  // Three rows make 54, unless the frame less 16 is lower; a row count below 1 is taken as 1.
  opt.height = std::min(frame.height() - 16.0f, row * float(std::max(s.rows, 1)));
  opt.enter_inserts_newline = true;
  opt.vertical_keys = true;
  // The box is placed by absolute position, so the cursor is put back at the end and the
  // surrounding layout does not shift.
  const ImVec2 saved = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(frame.min.x + 12.0f, frame.min.y + 10.0f));
  ui::text_editor(text, opt);

  // The send control at the bottom right.
  const Vec2 sc{frame.max.x - 8.0f - send_size * 0.5f, frame.max.y - 8.0f - send_size * 0.5f};
  const ui::Rect send_rect{{sc.x - send_size * 0.5f, sc.y - send_size * 0.5f},
                           {sc.x + send_size * 0.5f, sc.y + send_size * 0.5f}};
  bool send_hovered = false;
  const ImGuiID send_id = ImGui::GetID(s.send_key.data(), s.send_key.data() + s.send_key.size());
  // The hit test stands first so that it runs in every frame and sets send_hovered. An Escape in
  // the same frame wins over the click.
  if (sense_click(send_id, send_rect, &send_hovered) && answer == 0) answer = 1;
  if (send_hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Only the look changes with empty text: a click is still answered with 1, and compose_editor
  // then closes the box without writing anything.
  const Rgba send_fill = ui::accent_color().faded(text.empty() ? 0.4f : 1.0f);
  p.circle(sc, send_size * 0.5f, send_fill, {});
  const std::array<Vec2, 3> arrow = {Vec2{sc.x, sc.y - 6.0f}, Vec2{sc.x + 5.0f, sc.y + 1.0f},
                                     Vec2{sc.x - 5.0f, sc.y + 1.0f}};
  p.polygon(arrow, ui::ink_on_fill_color(), {});
  p.line({sc.x, sc.y}, {sc.x, sc.y + 6.0f}, Stroke{2.0f, ui::ink_on_fill_color()});

  ImGui::SetCursorScreenPos(saved);
  ImGui::PopID();
  return answer;
}

// --- belt and compose ---

BeltFlags draw_pane_belt(InteractiveSession& inter, ui::Painter& p, ui::Rect belt, const VoiceBeltState& voice) {
  BeltFlags flags;
  // Controls are placed to the right without checking the belt's width; the clip cuts off the
  // painting that does not fit.
  p.push_clip(belt);
  p.rect(belt, 0.0f, ui::card_fill_color(), {});
  p.line(belt.min, {belt.max.x, belt.min.y}, Stroke{1.0f, ui::border_color()});
  ImGui::PushID("pane_belt");
  // The session's address keeps the ids of belts for different sessions apart.
  ImGui::PushID(static_cast<const void*>(&inter));
  float x = belt.min.x + 10.0f;
  const float cy = belt.center().y;

  if (const auto* a = std::get_if<AgentKind>(&inter.kind.value)) {
    paint_agent_badge(p, {x + 9.0f, cy}, a->agent);
    x += 22.0f;
    const ui::FontId font = ui::proportional_font(kBeltTextSize);
    const std::string_view name = agent_display_name(a->agent);
    text_left(p, x, cy, name, font, ui::strong_text_color());
    x += ui::text_width(name, font) + 14.0f;
  }

  if (voice.voice_enabled) {
    // A phase outside these cases draws nothing and leaves x where it was.
    switch (voice.phase) {
      case voice_phase::kIdle:
        if (belt_button(p, x, cy, voice_glyph_muted, "Voice", std::nullopt, "belt.voice", belt.min.x)) flags.toggle_voice = true;
        break;
      case voice_phase::kRecording: {
        const ui::FontId font = ui::monospace_font(10.0f);
        const std::string time = elapsed_text(voice.elapsed_secs);
        const float tw = ui::text_width(time, font);
        // The time starts at 54, after the microphone and the meter, and has 10 behind it: a time
        // 20 wide makes a control 84 wide.
        const ui::Rect r{{x, cy - 11.0f}, {x + tw + 64.0f, cy + 11.0f}};
        ImGui::PushID("beltbtn");
        // A fixed name and not the time text, which changes every second: a press held across that
        // change would otherwise lose its click.
        const ImGuiID id = ImGui::GetID("voice_stop");
        ImGui::PopID();
        bool hovered = false;
        if (sense_click(id, r, &hovered)) flags.toggle_voice = true;
        if (hovered) {
          ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
          p.rect(r, 5.0f, ui::control_fill_color(), {});
          show_tooltip_above(r, "Stop dictation");
        }
        ui::paint_mic_glyph(p, hovered, {x + 11.0f, cy}, 9.0f);
        voice_level_meter(voice.level, p, {{x + 28.0f, cy - 6.0f}, {x + 48.0f, cy + 6.0f}}, ui::accent_color());
        text_left(p, x + 54.0f, cy, time, font, ui::strong_text_color());
        x += r.width() + 4.0f;
        break;
      }
      case voice_phase::kTranscribing: {
        // Swings between 0 and 1 about every 1.6 seconds, taking the halo's radius from 6 to 8.
        // This phase has no hit test, so a transcription cannot be toggled from the belt.
        const float pulse = 0.5f + 0.5f * float(std::sin(4.0 * ImGui::GetTime()));
        const Rgba halo = ui::is_light_theme() ? ui::premultiplied(1, 10, 63, 64) : ui::premultiplied(32, 37, 64, 64);
        p.circle({x + 9.0f, cy}, 6.0f + 2.0f * pulse, halo, {});
        p.circle({x + 9.0f, cy}, 3.5f, ui::accent_color(), {});
        const ui::FontId font = ui::proportional_font(kBeltTextSize);
        const std::string_view text = "Transcribing\u2026";
        text_left(p, x + 20.0f, cy, text, font, ui::muted_text_color());
        x += ui::text_width(text, font) + 34.0f;
        break;
      }
    }
  }

  // Each call moves x on, so the order of these calls is the order on screen.
  if (belt_button(p, x, cy, paint_belt_folder_glyph, "File explorer", std::nullopt, "belt.explorer", belt.min.x))
    flags.open_explorer = true;
  if (belt_button(p, x, cy, paint_changes_glyph, "View changes", "Ctrl+Shift+=", "belt.changes", belt.min.x))
    flags.view_changes = true;
  if (belt_button(p, x, cy, paint_compose_glyph, inter.compose_open ? "Hide composer" : "Compose", "^G",
                  "belt.compose", belt.min.x))
    flags.toggle_compose = true;

  ImGui::PopID();
  ImGui::PopID();
  p.pop_clip();
  return flags;
}

unsigned compose_widget_id(std::uint64_t session_id) {
  const ImGuiID seed = ImHashStr("compose_edit");
  const ImGuiID id = ImHashData(&session_id, sizeof session_id, seed);
  // Hashes 0 and 1 both become 1, so the id is never 0. The same session gives the same id in each
  // frame, which the editor's focus depends on.
  return id < 2 ? 1u : unsigned(id);
}

std::string compose_send_bytes(std::string_view text, bool bracketed) {
  // Blank text gives no bytes at all, which the caller takes as nothing to write.
  if (text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos) return {};
  return paste_bytes(text, bracketed);
}

void compose_editor(InteractiveSession& inter, ui::Painter& p, ui::Rect rect) {
  const ComposeBoxSettings settings{compose_widget_id(inter.id), "Type text, Markdown, or / to insert content", "send",
                                    3};
  const int answer = compose_box(p, rect, settings, inter.compose_text, inter.compose_focus_pending);
  if (answer == 2) {
    // The text stays in the session, so a box opened again still shows the draft.
    inter.compose_open = false;
  } else if (answer == 1) {
    const std::string text = std::move(inter.compose_text);
    // A moved-from string has an unspecified value, so it is cleared to make sure that the next
    // draft starts empty.
    inter.compose_text.clear();
    inter.compose_open = false;
    // The modes are read at the moment of sending, because a running program can switch bracketed
    // paste on or off while the user types.
    const std::string bytes = compose_send_bytes(text, read_terminal_modes(inter.session).bracketed_paste);
    if (!bytes.empty()) shell::write_input(inter.session, bytes);
  }
}

}  // namespace drav::pane
