// The chip row under the prompt box: attach, send/stop, model and gauge on the right; folder,
// branch, autonomy, plan mode, memory, preview and tasks on the left; the folder picker and
// the tasks popover.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "agent/agent_session.h"
#include "agent/context/image_attachment.h"
#include "agent/state/transcript_requests.h"
#include "agent/ui/composer/composer.h"
#include "agent/session/composer_rules.h"
#include "agent/ui/composer/dialogs.h"
#include "chips/choice.h"
#include "chips/dir_picker.h"
#include "drav/core/unicode.h"
#include "drav/platform/opener.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/pane_utils.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/tooltips.h"
#include "agent/ui/helpers/provider_mark.h"
#include "agent/state/model_table.h"
#include "agent/ui_menu/model_panel.h"
#include "drav/core/thread.h"
#include "drav/platform/command.h"
#include "drav/shell/login_env.h"
#include "drav/ui/color.h"
#include "drav/ui/hover_item.h"
#include "drav/ui/repaint.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"
#include "feature_info/feature_info.h"
#include "agent/ui/helpers/palette.h"

namespace drav::agent {

namespace {

// Height of the chips and side of the square ones. The rows are built as 10 points above and below
// their centre line, so the two must change together.
constexpr float kChipH = 20.0f;
// In these pairs the first colour is for the light theme and the second for the dark one.
ui::Rgba highlight() { return ui::themed(ui::rgb(2, 38, 251), ui::rgb(201, 209, 255)); }
ui::Rgba icon_colour() { return ui::themed(ui::rgb(102, 104, 110), ui::rgb(88, 88, 88)); }
ui::Rgba rest_fill() { return ui::themed(ui::rgb(237, 237, 239), ui::rgb(17, 17, 17)); }
ui::Rgba on_fill() { return ui::themed(ui::rgb(228, 232, 255), ui::rgb(30, 30, 30)); }

// Blends channel by channel, alpha included: 100 towards 200 at t = 0.25 gives 125. The difference
// is computed as int, so it may be negative; t has to stay within 0 to 1 or the result may not fit
// a byte.
ui::Rgba mix(ui::Rgba a, ui::Rgba b, float t) {
  auto m = [t](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * t)); };
  return ui::Rgba{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

struct Hit {
  bool clicked = false;
  bool hovered = false;
};
// A chip's click target; with a card key its feature card comes up after a dwell.
Hit chip_button(const char* id, ui::Rect r, std::string_view card = {}, bool card_on = true) {
  // The button is placed by moving the layout cursor to the chip, so the order of calls does not
  // decide where chips stand. ImGui refuses a button of zero size, hence the minimum of 1 point.
  ImGui::SetCursorScreenPos(ImVec2(r.min.x, r.min.y));
  Hit h;
  h.clicked = ImGui::InvisibleButton(id, ImVec2(std::max(r.width(), 1.0f), std::max(r.height(), 1.0f)));
  h.hovered = ImGui::IsItemHovered();
  if (h.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // With card_on false the card is told there is no hover, while the caller still gets the true
  // hover state for its colours.
  if (!card.empty()) feature_info::feature_info_hover(ImGui::GetItemID(), r, h.hovered && card_on, card);
  return h;
}

float hover_anim(const char* id, bool on) {
  return ImGui::GetCurrentContext() ? [&] {
    ImGuiStorage* st = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(id);
    float v = st->GetFloat(key, 0.0f);
    const float step = ImGui::GetIO().DeltaTime / 0.12f;
    const float nv = on ? std::min(1.0f, v + step) : std::max(0.0f, v - step);
    if (nv != v) {
      st->SetFloat(key, nv);
      ui::request_repaint_after(std::chrono::milliseconds(16));
    }
    return nv;
  }()
                                    : 0.0f;
}

void paint_plus(ui::Painter& p, ui::Vec2 c, ui::Rgba colour) {
  const ui::Stroke st{1.4f, colour};
  p.line({c.x - 4.5f, c.y}, {c.x + 4.5f, c.y}, st);
  p.line({c.x, c.y - 4.5f}, {c.x, c.y + 4.5f}, st);
}

void paint_stop_disc(ui::Painter& p, ui::Vec2 c, float r, bool hovered) {
  // At rest the disc is blended 35 percent towards the chip fill; on hover it takes the full
  // danger colour.
  p.circle(c, r, hovered ? danger_colour() : mix(danger_colour(), rest_fill(), 0.35f), ui::Stroke{});
  p.rect({{c.x - 3.5f, c.y - 3.5f}, {c.x + 3.5f, c.y + 3.5f}}, 1.0f, ui::rgb(255, 255, 255), ui::Stroke{});
}

void paint_folder_icon(ui::Painter& p, ui::Rgba colour, ui::Vec2 c) {
  const ui::Stroke st{1.5f, colour};
  // The six points run round the tab and the body, and the closing flag draws the left side.
  p.polyline(std::array<ui::Vec2, 6>{{{c.x - 6, c.y - 4}, {c.x - 2, c.y - 4}, {c.x - 0.5f, c.y - 2.5f}, {c.x + 6, c.y - 2.5f},
                                      {c.x + 6, c.y + 4.5f}, {c.x - 6, c.y + 4.5f}}},
             true, st);
}

void paint_branch_icon(ui::Painter& p, ui::Rgba colour, ui::Vec2 c) {
  const ui::Stroke st{1.3f, colour};
  p.circle({c.x - 3, c.y - 4.5f}, 1.6f, ui::kNoFill, st);
  p.circle({c.x - 3, c.y + 4.5f}, 1.6f, ui::kNoFill, st);
  p.circle({c.x + 3.5f, c.y - 2.5f}, 1.6f, ui::kNoFill, st);
  // The lines stop at the rims of the circles: 4.5 minus the radius of 1.6 is 2.9, and 2.5 minus
  // 1.6 is 0.9.
  p.line({c.x - 3, c.y - 2.9f}, {c.x - 3, c.y + 2.9f}, st);
  p.line({c.x + 3.5f, c.y - 0.9f}, {c.x - 2.0f, c.y + 3.2f}, st);
}

void paint_send_arrow(ui::Painter& p, ui::Vec2 c, ui::Rgba colour) {
  const ui::Stroke st{1.8f, colour};
  p.line({c.x, c.y + 5.5f}, {c.x, c.y - 5.0f}, st);
  p.line({c.x - 4.5f, c.y - 0.8f}, {c.x, c.y - 5.3f}, st);
  p.line({c.x + 4.5f, c.y - 0.8f}, {c.x, c.y - 5.3f}, st);
}

// A microphone: a capsule, the cradle arc under it and a short stand.
void paint_mic_icon(ui::Painter& p, ui::Rgba colour, ui::Vec2 c) {
  p.rect({{c.x - 2.5f, c.y - 6.0f}, {c.x + 2.5f, c.y + 2.0f}}, 2.5f, colour, ui::Stroke{});
  std::array<ui::Vec2, 11> arc{};
  // Eleven points from angle 0 to pi. Since y grows downwards this is the lower half of the
  // ellipse; its lowest point is 5 below the centre, where the stand begins.
  for (int i = 0; i <= 10; ++i) {
    const float a = float(i) / 10.0f * std::numbers::pi_v<float>;
    arc[std::size_t(i)] = {c.x + 5.0f * std::cos(a), c.y + 1.0f + 4.0f * std::sin(a)};
  }
  p.polyline(arc, false, ui::Stroke{1.2f, colour});
  p.line({c.x, c.y + 5.0f}, {c.x, c.y + 7.0f}, ui::Stroke{1.2f, colour});
}

void paint_right_aligned(ui::Painter& p, float right, float cy, std::string_view text, ui::FontId font, ui::Rgba colour) {
  // The painter centres text on the given point, so half its width is taken off to make it end at
  // `right`.
  p.text({right - ui::text_width(text, font) / 2, cy}, text, font, colour);
}

std::uint8_t mark_of_model(std::string_view id) {
  for (const auto& row : MODEL_SPECS)
    if (row.id == id) return row.provider_mark;
  // 255 marks an id that the table does not hold.
  return 255;
}

bool waiting_card(const AgentSession& s) { return s.pending_approval || s.pending_spawn || s.question_item; }

// The values are filled in by position, so their order must follow the fields of BlockFacts.
BlockFacts block_facts(const AgentSession& s) {
  return {s.ssh_host.has_value(), s.cli_session != nullptr || s.composer.interactive_request.has_value(),
          s.turn_running, s.shell_run.has_value(), waiting_card(s)};
}

// Runs the action at once, or stores the reason it is blocked with the current time;
// draw_composer_chips shows that notice at the folder chip for 3 seconds.
void block_or(AgentSession& s, const std::function<void()>& run) {
  if (auto why = blocker_reason(block_facts(s))) {
    s.composer.chip_notice = ChipNotice{std::string(*why), ImGui::GetTime()};
    return;
  }
  run();
}

// The folder list's state lives only while the list is open.
std::uint32_t dir_picker_key(const AgentSession& s) {
  // Hashing the session key into the id gives separate sessions separate list states.
  return ImHashData(&s.session_key, sizeof s.session_key, ImHashStr("agent_dir_picker"));
}
// The pane's chip bar seeds its popups with the pane's id; the composer's never meet those.
std::uint64_t dir_picker_seed(const AgentSession& s) { return s.session_key | (std::uint64_t(1) << 63); }

// Starts from a fresh state, so a search typed in an earlier opening is gone. Popup number 6 is
// the folder list, here and in the tests below.
void open_folder_list(AgentSession& s, const std::filesystem::path& folder) {
  chips::DirPickerState& st = ui::temp_set(dir_picker_key(s), chips::DirPickerState{});
  st.query.clear();
  chips::open_dir_picker(st, folder);
  s.composer.open_popup = 6;
}

void close_folder_list(AgentSession& s) {
  // The list's search held the keyboard; typing goes on in the prompt box.
  if (s.composer.open_popup == 6) s.focus_input = true;
  s.composer.open_popup = 0;
  chips::forget_temp_entry<chips::DirPickerState>(dir_picker_key(s));
}

// The shared folder picker at the chip; every outcome but Nothing closes it here.
void draw_folder_list(AgentSession& s, ui::Rect chip, const std::filesystem::path& folder) {
  chips::DirPickerState& st = ui::temp_get_or_insert(dir_picker_key(s), chips::DirPickerState{});
  // Running a command can change the folder while the list is open, so a stale listing is read
  // again before it is drawn.
  if (chips::dir_listing_is_stale(st, folder)) chips::open_dir_picker(st, folder);
  const chips::DirPickerOutcome o = chips::draw_dir_picker_list(dir_picker_seed(s), chip, folder, st);
  using Kind = chips::DirPickerOutcome::Kind;
  if (o.kind == Kind::Nothing) return;
  const std::string name = o.name;
  // This drops the stored state that st refers to, so st must not be used below; the name was
  // copied beforehand.
  close_folder_list(s);
  switch (o.kind) {
    case Kind::Nothing:
    case Kind::Closed: break;
    case Kind::Parent: s.run_as_shell_command("cd ..", "cd ..", folder); break;
    case Kind::Folder: {
      auto [shown, line] = chips::cd_command_for_folder(name);
      s.run_as_shell_command(std::move(shown), std::move(line), folder);
      break;
    }
    case Kind::Reveal: platform::reveal_in_file_manager(folder); break;
    // The dialog answers in a later frame; draw_composer_chips polls it and then runs the command.
    case Kind::ChooseWithDialog: s.composer.folder_dialog = spawn_pick_folder_dialog(folder); break;
  }
}

}  // namespace

void attach_click(AgentSession& s) {
  // While an earlier attachment job is still held, another click does nothing.
  if (s.attach_job) return;
  if (s.attachments.size() >= kImagesPerMessage) {
    s.set_status_line(0, "At most 10 images per message \xE2\x80\x94 remove one first");
    return;
  }
  // Documents are offered for "auto" and for a model whose table row allows them; a model missing
  // from the table gets images alone.
  bool pdf = s.model == "auto";
  if (!pdf) {
    for (const auto& row : MODEL_SPECS)
      if (row.id == s.model) pdf = row.documents;
  }
  std::uint64_t used = 0;
  // An attachment with encoded data counts at that size, about a third more than its raw bytes,
  // and otherwise at its raw size.
  for (const auto& a : s.attachments) used += a.data_b64.empty() ? a.bytes.size() : a.data_b64.size();
  // The subtraction is unsigned and would wrap to a huge budget when the limit is already passed,
  // so that case gives 0.
  const std::uint64_t budget = used > kMessageAttachmentBudget ? 0 : kMessageAttachmentBudget - used;
  // The count left is at least 1, because a full message returned above: with a limit of 10 and 7
  // attached, 3 may be added.
  s.attach_job = start_attachment_dialog(pdf, kImagesPerMessage - s.attachments.size(), budget);
}

// The right-hand group comes first because its width decides how much room the left-hand chips
// get. Clicks act where a chip is drawn or set a request flag in the composer's state. The popups
// come last, once the rectangles of the chips they hang on are known.
void draw_composer_chips(AgentSession& s, ui::Rect r, const std::filesystem::path& folder,
                         const std::optional<std::string>& branch, const DictationState& dictation) {
  ComposerState& c = s.composer;
  auto p = ui::window_painter();
  const float cy = r.min.y + 16.5f;
  const ui::FontId font12 = ui::proportional_font(12.0f);
  // ---- right-hand group ----
  const float line2 = c.two_row_chips ? 27.0f : 0.0f;
  const float ry = cy + line2;
  const ui::FontId f105 = ui::proportional_font(10.5f);
  // State 0 shows the running time, so 75 seconds read "1:15"; state 1 shows the transcribing
  // text; otherwise the chip is at rest and has no text.
  const std::string busy_text = !dictation.available ? std::string()
                                : dictation.state == 0
                                    ? fmt::format("{}:{:02}", dictation.elapsed_secs / 60, dictation.elapsed_secs % 60)
                                : dictation.state == 1 ? std::string("Transcribing\u2026")
                                                       : std::string();
  const float tw = busy_text.empty() ? 0.0f : ui::text_width(busy_text, f105);
  // While recording, the chip holds the 20-point square, a gap of 12, the text, a gap of 6, the
  // 20-point meter and 4 at the end: a text of 20 makes 82 in all.
  const float mic_w = kChipH + (dictation.state == 0 ? 12 + tw + 6 + 20 + 4 : dictation.state == 1 ? 12 + tw + 4 : 0);
  // In the two-row layout this reads the group width left by the previous frame, since the new one
  // depends on the label that is about to be cut. The label gets 30 percent of the row, with a
  // floor of 70 points.
  const float row_w = (c.two_row_chips ? r.min.x + 16 + c.right_group_width : r.max.x - 16) - r.min.x;
  const std::string model_label = one_line_truncated(s.model_label(), font12, std::max(0.3f * row_w, 70.0f));
  const float lw = ui::text_width(model_label, font12);
  // The gauge stands 44 pt left of the model chip and is 20 wide.
  constexpr float kGaugeReach = 44 + 10;
  struct Shown {
    bool attach = true, mic = true, send = true, model = true, gauge = true;
  } shown;
  shown.mic = dictation.available;
  // Gaps of 4 count between chips and not before the first. With a label of 80 and the microphone
  // at rest, the chips take 20 + 24 + 24 + 128 = 196, and the gauge makes it 250.
  auto group_width = [&](const Shown& on) {
    float w = 0;
    int n = 0;
    for (const auto& [is, cw] : {std::pair{on.attach, kChipH}, std::pair{on.mic, mic_w}, std::pair{on.send, kChipH},
                                 std::pair{on.model, lw + 44}})
      if (is) w += cw + (n++ > 0 ? 4.0f : 0.0f);
    return w + (on.gauge ? kGaugeReach : 0.0f);
  };
  // The next frame's two-line decision is taken on the whole group.
  c.right_group_width = group_width(shown);
  // A row too narrow for the whole group leaves out the gauge, then the model chip, then the
  // dictation chip and the attach chip (a busy dictation chip, with its stop, after the attach
  // chip), and the send chip last.
  const float room = r.width() - 32;
  // The width is checked before each removal, so the loop stops at the first set that fits. For a
  // group of 250 in a room of 200 the gauge goes, and the remaining 196 fit. Switching off a chip
  // that is already absent changes nothing.
  for (bool* off : {&shown.gauge, &shown.model, dictation.state == 2 ? &shown.mic : &shown.attach,
                    dictation.state == 2 ? &shown.attach : &shown.mic, &shown.send}) {
    if (group_width(shown) <= room) break;
    *off = false;
  }
  // x is the right edge of the next chip and moves left. In the two-row layout it starts one group
  // width in, so the group begins at the row's left inset.
  float x = c.two_row_chips ? r.min.x + 16 + group_width(shown) : r.max.x - 16;
  // Hands out horizontal extents from right to left, so the calls below have to follow the order
  // on screen, the rightmost chip first. The vertical range is left at zero for at_row to fill in.
  auto take = [&x](float w) {
    const ui::Rect rect{{x - w, 0}, {x, 0}};
    x -= w + 4;
    return rect;
  };
  auto at_row = [ry](ui::Rect rect) { return ui::Rect{{rect.min.x, ry - 10}, {rect.max.x, ry + 10}}; };
  // Attach.
  if (shown.attach) {
    const ui::Rect chip = at_row(take(kChipH));
    const Hit h = chip_button("agent_img", chip, "agent.attach");
    const float t = hover_anim("agent_img_wash", h.hovered);
    p.rect(chip, 4.0f, mix(rest_fill(), hover_wash_colour(), t), ui::Stroke{1.0f, outline_colour()});
    // The plus takes the accent colour while something is attached, ahead of the hover colour.
    paint_plus(p, chip.center(), !s.attachments.empty() ? accent_colour() : h.hovered ? primary_text_color() : secondary_text_color());
    if (h.clicked) attach_click(s);
  }
  // Dictation: a microphone at rest; while busy the chip grows leftwards over its text.
  if (shown.mic) {
    const ui::Rect chip = at_row(take(mic_w));
    const ui::Rect square{{chip.max.x - kChipH, chip.min.y}, chip.max};
    const Hit h = chip_button("agent_mic", chip, "agent.voice", dictation.state == 2);
    const float t = hover_anim("agent_mic_wash", h.hovered);
    if (dictation.state == 0) {
      paint_stop_disc(p, square.center(), 10.0f, h.hovered);
      paint_right_aligned(p, chip.max.x - 32, ry, busy_text, f105, secondary_text_color());
      // The meter ends 6 points left of the text, which in turn ends 32 from the chip's right: the
      // square's 20 and a gap of 12. These offsets must match the sum in mic_w.
      const float meter_right = chip.max.x - 32 - tw - 6;
      paint_level_meter(p, {{meter_right - 20, ry - 6}, {meter_right, ry + 6}}, accent_colour(), dictation.level);
      if (h.hovered) show_tooltip_above(chip, "Stop dictation");
    } else if (dictation.state == 1) {
      // Swings between 0 and 1 about every 1.6 seconds, so the halo's radius runs from 8 to 11
      // points.
      const float pulse = 0.5f + 0.5f * std::sin(4.0f * float(ImGui::GetTime()));
      p.circle(square.center(), 8.0f + 3.0f * pulse, accent_colour().faded(64.0f / 255.0f), ui::Stroke{});
      p.circle(square.center(), 5.0f, accent_colour(), ui::Stroke{});
      paint_right_aligned(p, chip.max.x - 32, ry, busy_text, f105, secondary_text_color());
    } else {
      p.rect(chip, 4.0f, mix(rest_fill(), hover_wash_colour(), t), ui::Stroke{1.0f, outline_colour()});
      paint_mic_icon(p, h.hovered ? primary_text_color() : secondary_text_color(), chip.center());
    }
    // The clock, the meter and the pulse move without any input, so a busy chip asks for about 30
    // frames a second.
    if (dictation.state != 2) ui::request_repaint_after(std::chrono::milliseconds(33));
    if (h.clicked) s.dictation_toggle_requested = true;
  }
  // Send / stop.
  if (shown.send) {
    const ui::Rect chip = at_row(take(kChipH));
    const Hit h = chip_button("agent_send", chip, "agent.send", !s.turn_running);
    // The same chip stops a running turn and sends otherwise; its feature card is held back while
    // it means stop.
    if (s.turn_running) {
      paint_stop_disc(p, chip.center(), 10.0f, h.hovered);
      if (h.hovered) show_tooltip_above(chip, "Stop");
      if (h.clicked) {
        s.end_turn_stopped();
      }
    } else {
      // Blank text does not count as a message, but an attachment without text does. A click on
      // the greyed chip has no effect.
      const bool sendable = !core::trim(s.input_text).empty() || !s.attachments.empty();
      const float t = hover_anim("agent_send_hover", h.hovered);
      if (sendable) {
        p.rect(chip, 4.0f, mix(ui::rgb(2, 34, 226), ui::rgb(2, 38, 251), t), ui::Stroke{1.0f, accent_colour().faded(0.5f)});
        paint_send_arrow(p, chip.center(), ui::rgb(255, 255, 255));
        if (h.clicked) c.send_requested = true;
      } else {
        p.rect(chip, 4.0f, rest_fill(), ui::Stroke{1.0f, outline_colour()});
        paint_send_arrow(p, chip.center(), secondary_text_color());
      }
    }
  }
  // Model chip.
  if (shown.model) {
    const std::string& label = model_label;
    const ui::Rect chip = at_row(take(lw + 44));
    const bool open = s.model_menu.has_value();
    const Hit h = chip_button("agent_model_chip", chip, "agent.model", !open);
    // The wash stays on while the menu is open, even when the pointer has moved into the menu.
    const float t = hover_anim("agent_model_chip_hover", h.hovered || open);
    const ui::Rgba fill = ui::is_light_theme() ? ui::rgb(237, 237, 239) : mix(ui::rgb(17, 17, 17), ui::rgb(42, 42, 42), t);
    const ui::Rgba line = ui::is_light_theme() ? mix(ui::rgb(213, 214, 218), ui::rgb(1, 23, 151), t)
                                               : mix(ui::rgb(42, 42, 42), ui::rgb(77, 88, 153), t);
    p.rect(chip, 4.0f, fill, ui::Stroke{1.0f, line});
    paint_provider_mark(p, mark_of_model(s.model), {chip.min.x + 11, ry}, 12.0f);
    p.text({chip.min.x + 21 + lw / 2, ry}, label, font12, secondary_text_color());
    // The chevron turns from right to down as the picker opens.
    ImGuiStorage* st = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("agent_model_chevron");
    // The default follows the current state, so the chevron does not turn when it is first drawn.
    float turn = st->GetFloat(key, open ? 1.0f : 0.0f);
    const float step = ImGui::GetIO().DeltaTime / 0.16f;
    const float next = open ? std::min(1.0f, turn + step) : std::max(0.0f, turn - step);
    if (next != turn) {
      st->SetFloat(key, next);
      ui::request_repaint_after(std::chrono::milliseconds(16));
    }
    const float a = next * std::numbers::pi_v<float> / 2;
    const ui::Vec2 cc{chip.max.x - 11, ry};
    auto rot = [&](float px, float py) {
      return ui::Vec2{cc.x + px * std::cos(a) - py * std::sin(a), cc.y + px * std::sin(a) + py * std::cos(a)};
    };
    const ui::Stroke cs{1.6f, secondary_text_color()};
    p.line(rot(-1.98f, -3.6f), rot(1.98f, 0), cs);
    p.line(rot(1.98f, 0), rot(-1.98f, 3.6f), cs);
    if (h.clicked) {
      // The chip works as a toggle: a click while the menu is open closes it.
      if (open) s.model_menu.reset();
      else open_model_menu(s);
    }
  }
  // Gauge, 44 pt left of the model chip's left edge.
  if (shown.gauge) {
    // x already lies one gap left of the last chip, so x + 4 is that chip's left edge. The gauge
    // runs from 54 to 34 points left of it, which puts its centre at 44.
    const ui::Rect g{{x + 4 - kGaugeReach, ry - 10}, {x + 4 - kGaugeReach + 20, ry + 10}};
    paint_chip_frame(p, g);
    const ImGuiID gauge_id = ImGui::GetID("agent_gauge");
    // The gauge has no button, so its area is registered for hover alone and a click on it does
    // nothing here.
    feature_info::feature_info_hover(gauge_id, g, ui::add_hover_item(g, gauge_id).hovered, "agent.context_gauge");
    const float f = s.context_fill();
    const GaugeFace face = gauge_face(f);
    p.circle(g.center(), 5.5f, ui::kNoFill, ui::Stroke{1.5f, ui::themed(ui::rgb(198, 202, 214), ui::rgb(49, 49, 49))});
    const ui::Rgba arc = face.danger ? danger_colour() : secondary_text_color();
    if (face.arc) {
      const int n = int(face.segments);
      // The ring stops at a full circle when the fill goes above 1, while gauge_face was given the
      // uncapped value.
      const auto pts = ring_arc_points(g.center(), std::min(f, 1.0f), n, 0, n);
      p.polyline(pts, false, ui::Stroke{1.5f, arc});
    }
    if (face.percent) {
      const ui::FontId f11 = ui::proportional_font(11.0f);
      p.text({g.max.x + 4 + ui::text_width(*face.percent, f11) / 2, ry}, *face.percent, f11, arc);
    }
  }
  // Uses the width of the whole group even when some of its chips were left out, so the left-hand
  // limit does not jump when one disappears.
  const float gauge_left = r.max.x - 16 - c.right_group_width;
  // ---- left-hand group ----
  const bool plan_on = flag_set(s.plan_flag);
  const std::optional<std::size_t> tasks_index = s.current_tasks_item;
  // The remembered index may lie beyond the current list, so it is checked before use. An item
  // that holds no tasks, or an empty list, is treated as having no tasks.
  const chat::Tasks* tasks = tasks_index && *tasks_index < s.items.size() ? s.items[*tasks_index].as<chat::Tasks>() : nullptr;
  if (tasks && tasks->items.empty()) tasks = nullptr;
  std::size_t done = 0;
  if (tasks)
    for (const auto& t : tasks->items) done += t.state == kTaskDone;
  const std::string task_label = tasks ? fmt::format("{}/{}", done, tasks->items.size()) : std::string();
  const char* home = std::getenv("HOME");
  const std::string_view folder_text =
      home && folder.native() == home ? std::string_view("~") : std::string_view(shell::shown_path(folder.native()));
  // A long path may ask for at most 38 percent of the row, or 90 points if that is more: a row of
  // 600 gives 228.
  const float W = std::min(ui::text_width(folder_text, font12), std::max(0.38f * r.width(), 90.0f));
  const float B = branch ? ui::text_width(*branch, font12) : 0.0f;
  const std::string preview_label = s.preview.url ? preview_chip_label(*s.preview.url) : std::string();
  const float P = s.preview.url ? std::min(ui::text_width(preview_label, font12), 200.0f) : 0.0f;
  // The part that cannot shrink. The 79 are the folder chip's 27 around its text and the two
  // 20-point chips for autonomy and memory, with a gap of 4 after each of the three. The other
  // terms likewise hold a chip's padding and its gap, such as 27 + 4 = 31 for the branch.
  float fixed = 79 + (plan_on ? ui::text_width("Plan mode", font12) + 31 : 0) +
                (tasks ? ui::text_width(task_label, font12) + 34 : 0) + (branch ? 31 : 0) + (s.preview.url ? 24 : 0);
  // In the two-row layout the left-hand chips may use the whole first row; otherwise they end 4
  // points before the right-hand group.
  ChipFitInput in{r.min.x, r.max.x, c.two_row_chips ? r.max.x - 16 : gauge_left - 4, W, B, P, fixed};
  const ChipFit fit = fit_left_group(in);
  const bool two = needs_two_rows(r.min.x, r.max.x, fixed, W + B + P, c.right_group_width, c.two_row_chips);
  // The group on the right is already painted, so a change of layout waits for the next frame,
  // which is requested at once. This frame is finished in the old layout.
  if (two != c.two_row_chips) {
    c.two_row_chips = two;
    ui::request_repaint_after(std::chrono::milliseconds(0));
  }
  float lx = r.min.x + 16;
  auto left_chip = [&](float w) {
    const ui::Rect rect{{lx, cy - 10}, {lx + w, cy + 10}};
    lx += w + 4;
    return rect;
  };
  // A chip that would run past the group's end is left out, and every chip after it.
  bool left_full = false;
  // Testing a chip also records the result: after one refusal, smaller chips that follow are
  // refused too, which keeps their order without holes. Absent chips must not be tested, so the
  // callers check for presence first. Half a point of slack absorbs rounding.
  auto left_fits = [&](float w) {
    left_full = left_full || lx + w > in.right_limit + 0.5f;
    return !left_full;
  };
  ui::Rect folder_chip;
  {
    const std::string_view label =
        fit.icons_only ? std::string_view() : remembered_cut(CutKind::Middle, folder_text, font12, fit.folder);
    const float w = fit.icons_only ? kChipH : ui::text_width(label, font12) + 27;
    const bool fits = left_fits(w);
    // The rectangle is taken even when the chip is not drawn, since the folder list and the notice
    // are placed by it further down.
    folder_chip = left_chip(w);
    if (fits) {
      const Hit h = chip_button("agent_cwd_chip", folder_chip, "agent.cwd_chip");
      paint_chip_frame(p, folder_chip);
      paint_folder_icon(p, icon_colour(), fit.icons_only ? folder_chip.center() : ui::Vec2{folder_chip.min.x + 11, cy});
      if (!label.empty())
        p.text({folder_chip.min.x + 21 + ui::text_width(label, font12) / 2, cy}, label, font12, secondary_text_color());
      if (h.clicked) {
        // Closing the open list needs no check, but opening it goes through the blockers and may
        // leave a notice instead.
        if (c.open_popup == 6) close_folder_list(s);
        else block_or(s, [&] { open_folder_list(s, folder); });
      }
    }
  }
  const std::string branch_label = branch && !fit.icons_only ? one_line_truncated(*branch, font12, fit.branch) : std::string();
  if (branch && left_fits(fit.icons_only ? kChipH : ui::text_width(branch_label, font12) + 27)) {
    const std::string& label = branch_label;
    const ui::Rect chip = left_chip(fit.icons_only ? kChipH : ui::text_width(label, font12) + 27);
    (void)chip_button("agent_branch_chip", chip, "agent.branch_chip");  // only its card; a click does nothing
    paint_chip_frame(p, chip);
    paint_branch_icon(p, icon_colour(), fit.icons_only ? chip.center() : ui::Vec2{chip.min.x + 11, cy});
    if (!label.empty()) p.text({chip.min.x + 21 + ui::text_width(label, font12) / 2, cy}, label, font12, secondary_text_color());
  }
  if (left_fits(kChipH)) {
    const ui::Rect chip = left_chip(kChipH);
    const Hit h = chip_button("agent_autonomy", chip, "agent.autonomy");
    p.rect(chip, 4.0f, s.autonomous ? on_fill() : h.hovered ? hover_wash_colour() : rest_fill(), ui::Stroke{1.0f, outline_colour()});
    p.text(chip.center(), "A\xE2\x81\xBA", font12, s.autonomous ? highlight() : secondary_text_color());
    if (h.clicked) s.autonomous = !s.autonomous;
  }
  // The chip exists just while plan mode is on, so a click on it can only leave the mode.
  if (plan_on && left_fits(ui::text_width("Plan mode", font12) + 27)) {
    const ui::Rect chip = left_chip(ui::text_width("Plan mode", font12) + 27);
    const Hit h = chip_button("agent_plan_mode", chip, "agent.plan_mode");
    p.rect(chip, 4.0f, h.hovered ? hover_wash_colour() : on_fill(), ui::Stroke{1.0f, outline_colour()});
    p.text({chip.min.x + 10, cy}, "\xE2\x9C\xA6", ui::proportional_font(11.0f), highlight());
    p.text({chip.min.x + 19 + ui::text_width("Plan mode", font12) / 2, cy}, "Plan mode", font12, highlight());
    if (h.clicked) s.leave_plan_mode(false);
  }
  if (left_fits(kChipH)) {
    const ui::Rect chip = left_chip(kChipH);
    const Hit h = chip_button("agent_memory", chip, "agent.memory_chip");
    p.rect(chip, 4.0f, s.memory_enabled ? on_fill() : h.hovered ? hover_wash_colour() : rest_fill(), ui::Stroke{1.0f, outline_colour()});
    p.text(chip.center(), "\xE2\x97\x88", font12, s.memory_enabled ? highlight() : secondary_text_color());
    if (h.clicked) {
      // A click turns memory on and asks for its view; it does not turn memory off.
      s.memory_enabled = true;
      c.memory_view_requested = true;
    }
  }
  // An empty label covers both icons-only mode and a missing address; with an address present the
  // chip shrinks to a square with an icon.
  const std::string preview_shown =
      s.preview.url && !fit.icons_only ? one_line_truncated(preview_label, font12, fit.preview) : std::string();
  if (s.preview.url && left_fits(preview_shown.empty() ? kChipH : ui::text_width(preview_shown, font12) + 20)) {
    const std::string& label = preview_shown;
    const ui::Rect chip = left_chip(label.empty() ? kChipH : ui::text_width(label, font12) + 20);
    const Hit h = chip_button("agent_preview", chip, "agent.preview_chip");
    p.rect(chip, 4.0f, h.hovered ? hover_wash_colour() : on_fill(), ui::Stroke{1.0f, outline_colour()});
    if (label.empty()) paint_icon(p, 4, highlight(), chip.center().x, cy);
    else p.text({chip.min.x + 10 + ui::text_width(label, font12) / 2, cy}, label, font12, highlight());
    if (h.clicked) c.preview_requested = true;
  }
  if (tasks && left_fits(ui::text_width(task_label, font12) + 30)) {
    const ui::Rect chip = left_chip(ui::text_width(task_label, font12) + 30);
    const Hit h = chip_button("agent_tasks_chip", chip);
    paint_chip_frame(p, chip);
    if (s.tasks_popover_open) p.rect(chip, 4.0f, hover_wash_colour(), ui::Stroke{1.0f, outline_colour()});
    for (float dy : {-3.5f, 0.0f, 3.5f}) p.line({chip.min.x + 10, cy + dy}, {chip.min.x + 19, cy + dy}, ui::Stroke{1.2f, icon_colour()});
    p.text({chip.min.x + 24 + ui::text_width(task_label, font12) / 2, cy}, task_label, font12, secondary_text_color());
    if (h.hovered && !s.tasks_popover_open) show_tooltip_above(chip, "Tasks completed");
    // On the frame of a click the popover is not drawn, so the click that opens it is not also
    // taken as one outside it.
    if (h.clicked) s.tasks_popover_open = !s.tasks_popover_open;
    else if (s.tasks_popover_open) {
      // The popover has to be drawn before the outside test, because its rectangle comes from that
      // call.
      const ui::Rect pop = draw_tasks_popover(s.session_key, {chip.min.x, chip.min.y - 6}, tasks->items, done);
      PressFacts press;
      press.pressed = ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1);
      if (press.pressed) press.pos = std::pair{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
      // The chip counts as inside. A button reports its click on release, so closing on the press
      // would make the release open the popover again.
      if (clicked_outside(press, {pop.min.x, pop.min.y, pop.max.x, pop.max.y}, {chip.min.x, chip.min.y, chip.max.x, chip.max.y}))
        s.tasks_popover_open = false;
    }
  } else {
    // With no tasks, or no room for the chip, the popover is closed for good and does not spring
    // open when the chip comes back.
    s.tasks_popover_open = false;
  }
  // The folder picker and its blockers.
  if (c.open_popup != 0 && blocker_reason(block_facts(s))) close_folder_list(s);
  // The popup number is read again here, so a list opened by a click above is drawn in the same
  // frame, and one just closed by a blocker is not.
  if (c.open_popup == 6) draw_folder_list(s, folder_chip, folder);
  if (c.folder_dialog) {
    if (auto pair = poll_folder_dialog(c.folder_dialog)) {
      // A turn or a shell run may have started while the dialog was open, so the blockers are
      // checked again before the command runs.
      block_or(s, [&] { s.run_as_shell_command(pair->first, pair->second, folder); });
    }
  }
  if (c.chip_notice) {
    // The age is measured from the stored time, so a newer notice starts its own 3 seconds. The
    // repaint every 100 milliseconds lets the notice vanish without any input.
    if (ImGui::GetTime() - c.chip_notice->at >= 3.0) c.chip_notice.reset();
    else {
      show_tooltip_above(folder_chip, c.chip_notice->text);
      ui::request_repaint_after(std::chrono::milliseconds(100));
    }
  }
}

void paint_level_meter(ui::Painter& p, ui::Rect box, ui::Rgba colour, float level) {
  // The square root lifts quiet sounds: a level of 0.01 gives 0.2, 0.09 gives 0.6, and from 0.25
  // upwards the meter is full. Levels of zero or below give 0.
  const float l = level > 0 ? std::min(std::sqrt(4 * level), 1.0f) : 0.0f;
  constexpr float kHeights[5] = {0.4f, 0.55f, 0.70f, 0.85f, 1.0f};
  // A bar lights once the scaled level reaches its threshold: at 0.6 the first three are lit.
  constexpr float kLit[5] = {0.1f, 0.3f, 0.5f, 0.7f, 0.9f};
  auto dim = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * 0.22f)); };
  // The unlit bars: every channel of the (premultiplied) colour, alpha included, times 0.22.
  const ui::Rgba faint = ui::premultiplied(dim(static_cast<std::uint8_t>(std::lround(colour.r * colour.a / 255.0f))),
                                           dim(static_cast<std::uint8_t>(std::lround(colour.g * colour.a / 255.0f))),
                                           dim(static_cast<std::uint8_t>(std::lround(colour.b * colour.a / 255.0f))),
                                           dim(colour.a));
  for (int i = 0; i < 5; ++i) {
    // Five bars of 3 points take 15, and the rest is shared by four gaps. In a box 20 wide the gap
    // is 1.25, so the bars start at 0, 4.25, 8.5, 12.75 and 17, and the last ends on the box's
    // edge.
    const float x = box.min.x + float(i) * ((box.width() - 15) * 0.25f + 3);
    // The bars stand on the bottom edge and grow to the right: in a box 12 high, from 4.8 points
    // to the full 12.
    const float h = kHeights[i] * box.height();
    p.rect({{x, box.max.y - h}, {x + 3, box.max.y}}, 1.0f, l >= kLit[i] ? colour : faint, ui::Stroke{});
  }
}

}  // namespace drav::agent
