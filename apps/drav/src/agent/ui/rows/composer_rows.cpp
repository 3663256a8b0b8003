/*
 * Lays out, paints and handles the rows around the composer: the queued message, the shell hint,
 * the attachments with their notice, and the rule and plan split. Each frame reads the session,
 * places invisible ImGui buttons at fixed screen positions, and paints over them according to
 * hover. Clicks are gathered while drawing and change the session's message or attachment list
 * only after the row is painted, so nothing is erased while still in use. The layout helpers are
 * kept apart from the painting so that sizes can be worked out without drawing.
 */
#include "agent/ui/rows/composer_rows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstdio>
#include <fmt/format.h>

#include "agent/agent_session.h"
#include "agent/context/classify.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/tooltips.h"
#include "drav/core/unicode.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/shortcuts.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/textures.h"
#include "drav/ui/widgets.h"
#include "settings/settings_store.h"
#include "agent/ui/helpers/palette.h"

namespace drav::agent {

namespace {

ui::Rgba card_fill() { return ui::themed(ui::rgb(0xFF, 0xFF, 0xFF), ui::rgb(0x16, 0x16, 0x16)); }

// Hashes the key with the name's hash as seed, so panes with different sessions animate the same
// wash separately.
std::uint32_t salted(std::string_view name, std::uint64_t key) {
  return ImHashData(&key, sizeof key, ImHashStr(name.data(), name.size()));
}

// The painter centres text on a point, so half the measured width is added to start it at left.
void text_left(ui::Painter& p, float left, float cy, std::string_view text, ui::FontId font, ui::Rgba c) {
  p.text({left + measure_text_width(font, text) / 2, cy}, text, font, c);
}

// A click-sensing rectangle at a fixed place of the pane.
struct Hit {
  bool clicked = false;
  bool hovered = false;
};
Hit sense(ui::Rect r, const char* id, int index = -1) {
  // Moves ImGui's cursor and doesn't restore it, so whatever is laid out next must set its own
  // position. An index of 0 or more is pushed as an extra ID, letting the items of a row share one
  // id string; the sizes are held to at least 1 because ImGui asserts on zero.
  ImGui::SetCursorScreenPos(ImVec2(r.min.x, r.min.y));
  if (index >= 0) ImGui::PushID(index);
  Hit h;
  h.clicked = ImGui::InvisibleButton(id, ImVec2(std::max(r.width(), 1.0f), std::max(r.height(), 1.0f)));
  h.hovered = ImGui::IsItemHovered();
  if (index >= 0) ImGui::PopID();
  return h;
}

// A pill button with its hover wash; returns what the pointer did.
Hit wash_pill(ui::Rect r, const char* id, std::uint64_t key, const char* wash_name) {
  Hit h = sense(r, id);
  if (h.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Only the fill fades with t; the border stays, so the pill is visible at rest.
  const float t = ui::animate_bool(salted(wash_name, key), h.hovered, 0.12f);
  auto p = ui::window_painter();
  p.rect(r, 7.0f, ui::themed(ui::rgb(0xED, 0xED, 0xEF), ui::rgb(0x2A, 0x2A, 0x2A)).faded(t),
         ui::Stroke{1.0f, ui::themed(ui::rgb(0xD5, 0xD6, 0xDA), ui::rgb(0x2A, 0x2A, 0x2A))});
  return h;
}

// A chip's remove button around c: sensed before the chip (whose hover would otherwise keep
// the pointer from it), painted after it.
Hit sense_remove_button(ui::Vec2 c, std::uint64_t key, std::size_t i) {
  // Folds the 64-bit key into ImGui's int ID by mixing both halves: 0x0000000100000002 gives 1 ^ 2
  // = 3. Taking the low half alone would make keys that differ only in the high half clash.
  ImGui::PushID(static_cast<int>(key ^ (key >> 32)));
  const Hit h = sense({{c.x - 7.5f, c.y - 7.5f}, {c.x + 7.5f, c.y + 7.5f}}, "attach_x", static_cast<int>(i));
  ImGui::PopID();
  if (h.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return h;
}

void paint_remove_button(ui::Painter& p, ui::Vec2 c, bool hovered) {
  p.circle(c, 7.0f,
           hovered ? ui::themed(ui::rgb(0xA8, 0x1F, 0x26), ui::rgb(0xD9, 0x53, 0x53))
                   : ui::themed(ui::rgb(0xE4, 0xE5, 0xE8), ui::rgb(0x2A, 0x2A, 0x2A)),
           ui::Stroke{});
  ui::paint_x_glyph(p, primary_text_color(), c.x, c.y, 2.6325f, 1.1f);
}

// One divider for the whole process, empty until set_split_divider fills it; draw_plan_split then
// leaves the divider out.
SplitDivider& divider_slot() {
  static SplitDivider d;
  return d;
}

}  // namespace

// ---- queued-message banner ----

SendNowLayout layout_send_now_button(float right, float centre_y) {
  SendNowLayout l;
  l.label_width = measure_text_width(ui::proportional_font(11.0f), "Send now");
  const float r = right - 6.0f;
  // The label plus 8 points on both sides, 22 high, ending 6 left of the given edge: with right at
  // 500 and a 50-point label it spans 428 to 494.
  l.rect = {{r - l.label_width - 16.0f, centre_y - 11.0f}, {r, centre_y + 11.0f}};
  return l;
}

float queued_text_room(float send_now_left, float badge_right) {
  // Takes off the 10-point gap after the badge and 12 before the button: 400 and 100 leave 278.
  // The floor of 60 keeps some text in a narrow pane.
  return std::max(send_now_left - (badge_right + 10.0f) - 12.0f, 60.0f);
}

std::string queued_banner_line(std::string_view queued, float room) {
  std::string flat(queued);
  // Line breaks become spaces before measuring, since the banner has one line only.
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  return one_line_truncated(flat, ui::proportional_font(12.0f), room);
}

void draw_queued_banner(AgentSession& s, float row_top, float row_height, float left, float right) {
  if (row_height <= 0 || !s.turn_running || !s.queued_message) return;
  const std::string queued = *s.queued_message;
  const float y = row_top + 12.0f;
  auto p = ui::window_painter();
  const ui::Rgba accent = accent_colour();
  // Badge.
  const ui::FontId badge_font = ui::bold_font(9.5f);
  const float bw = measure_text_width(badge_font, "QUEUED");
  const ui::Rect badge{{left + 16.0f, y - 9.0f}, {left + 16.0f + bw + 14.0f, y + 9.0f}};
  p.rect(badge, 5.0f, ui::themed(ui::rgb(0xE4, 0xE8, 0xFF), ui::rgb(0x07, 0x0C, 0x2C)),
         ui::Stroke{1.0f, ui::is_light_theme() ? ui::premultiplied(0x01, 0x13, 0x7E, 0x80)
                                               : ui::premultiplied(0x41, 0x4A, 0x80, 0x80)});
  text_left(p, badge.min.x + 7.0f, y, "QUEUED", badge_font, accent);
  // Buttons.
  const ui::FontId label_font = ui::proportional_font(11.0f);
  const float cw = measure_text_width(label_font, "Cancel");
  // Placed from the right: Cancel first, then "Send now" against its left edge, and the text gets
  // what remains up to the badge.
  const ui::Rect cancel{{right - 22.0f - cw - 16.0f, y - 11.0f}, {right - 22.0f, y + 11.0f}};
  const SendNowLayout send = layout_send_now_button(cancel.min.x, y);
  // The text, one line, cut in the middle.
  const ui::FontId text_font = ui::proportional_font(12.0f);
  const std::string shown = queued_banner_line(queued, queued_text_room(send.rect.min.x, badge.max.x));
  text_left(p, badge.max.x + 10.0f, y, shown, text_font, ui::themed(ui::rgb(0x33, 0x35, 0x3B), ui::rgb(0xC8, 0xC8, 0xC8)));
  const Hit c = wash_pill(cancel, "queued_cancel", s.session_key, "queued_cancel_wash");
  p.text(cancel.center(), "Cancel", label_font, c.hovered ? primary_text_color() : secondary_text_color());
  const Hit n = wash_pill(send.rect, "queued_send_now", s.session_key, "queued_send_now_wash");
  p.text(send.rect.center(), "Send now", label_font, accent);
  if (n.hovered)
    show_tooltip_above(send.rect, "Joins the running turn at its next step  " +
                                      ui::shortcut_label("\xE2\x86\xB5", true, false, false));
  // Acted on after all painting, because both branches can use up the queued message; the else
  // lets one click do one thing only.
  if (n.clicked) {
    s.send_queued_now();
  } else if (c.clicked) {
    // Cancelling doesn't discard the message: it goes back to the input, which takes the focus.
    std::string text = std::move(*s.queued_message);
    s.queued_message.reset();
    s.restore_input(std::move(text));
    s.focus_input = true;
  }
}

// ---- shell-mode hint ----

std::uint8_t shell_hint_kind(std::string_view input, bool autodetect, bool shell_override) {
  const std::string_view t = core::trim(input);
  // A leading "!" wins over the classifier and the override; trimming first lets "  !ls" count
  // too.
  if (!t.empty() && t.front() == '!') return 1;
  const bool for_agent = autodetect ? classify_prompt(t) : true;
  // The override flips the classifier's answer. Text for the agent without override gives 0, and
  // with it 2; a detected command without override gives 2, and with it 0. With autodetection off
  // all text counts as the agent's, so only the override brings up the hint.
  return for_agent == shell_override ? 2 : 0;
}

void draw_shell_hint(AgentSession& s, float row_top, float row_height, float left) {
  if (row_height <= 0 || s.turn_running) return;
  const float y = row_top + 12.0f;
  const std::uint8_t kind =
      shell_hint_kind(s.input_text, settings::settings_snapshot()->autodetect_shell_in_agent, s.shell_override);
  if (kind == 0) return;
  auto p = ui::window_painter();
  const ui::FontId font = ui::proportional_font(10.5f);
  if (kind == 1) {
    text_left(p, left + 14.0f, y, "!  run command \xE2\x80\x94 shell mode", font, secondary_text_color());
    return;
  }
  text_left(p, left + 14.0f, y, "autodetected shell command", font, secondary_text_color());
  // The offset is fixed, not measured, so a longer first text would run into this one.
  text_left(p, left + 168.0f, y, ui::ctrl_shortcut_label("I", false, false) + " to override", font,
            ui::themed(ui::rgb(0x56, 0x5B, 0x66), ui::rgb(0x93, 0x93, 0x93)));
}

// ---- attachment chips and status line ----

std::string attachment_size_text(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  if (bytes < 1'048'576) {
    char buf[64];
    // Writes the shortest digits that read back as the same number, so 2048 bytes show as "2 KB"
    // and 1536 as "1.5 KB"; the buffer holds any double in that form, so the error code needs no
    // check.
    const auto r = std::to_chars(buf, buf + sizeof buf, double(bytes) / 1024.0);
    return std::string(buf, r.ptr) + " KB";
  }
  return fmt::format("{:.1f} MB", double(bytes) / 1'048'576.0);
}

// Scales the image down to 44 points high but never up, and keeps the chip at least 24 wide for
// its remove button: 880 × 440 gives 88, 20 × 440 gives 24.
float image_chip_width(float tw, float th) { return std::max(tw * std::min(44.0f / th, 1.0f), 24.0f); }

void remove_attachment(AgentSession& s, std::size_t i) {
  if (i >= s.attachments.size()) return;
  // The texture is handed on, not freed: draw_attachment_row has already put it into this frame's
  // drawing when it calls here.
  if (s.attachments[i].thumbnail) s.retired_textures.push_back(*s.attachments[i].thumbnail);
  s.attachments.erase(s.attachments.begin() + std::ptrdiff_t(i));
  // The notice goes with the last attachment.
  if (s.attachments.empty()) s.composer_notice.reset();
}

namespace {
ui::FontId file_chip_font() { return ui::proportional_font(11.0f); }

// A file chip's label, laid out into storage kept from the last frame, so a row at rest
// allocates nothing.
std::string_view file_chip_label(const ComposerAttachment& a) {
  // The returned view is overwritten by the next call on the same thread, so use it before asking
  // for another label.
  static thread_local std::string label;
  label.clear();
  fmt::format_to(std::back_inserter(label), "{}  \xC2\xB7  {}", a.name, attachment_size_text(a.size));
  return label;
}
}  // namespace

NoticePlace attach_notice_place(float left, float right, std::optional<float> chips_end) {
  // The close button takes 20 points after the text, the row keeps 18 from the right edge.
  const auto wrap_from = [&](float x) { return right - 18.0f - x - 20.0f; };
  NoticePlace out;
  if (chips_end) {
    out.x = *chips_end + 4.0f;
    out.wrap = wrap_from(out.x);
    // Beside the chips if enough width is left. For left 0, right 600 and chips ending at 200, x
    // is 204 and the wrap 358; if that is too little, the notice moves below, to x 20 with a wrap
    // of 542.
    if (out.wrap >= kNoticeRoomBeside) return out;
    out.below = true;
  }
  out.x = left + 20.0f;
  out.wrap = std::max(wrap_from(out.x), 80.0f);
  return out;
}

float attachment_chips_end(const AgentSession& s, float left) {
  float x = left + 16.0f;
  // Adds up the widths and 12-point gaps that draw_attachment_row uses, so change both together.
  // From left 0, one 880 × 440 image ends at 16 + 88 + 12 = 116.
  for (const ComposerAttachment& a : s.attachments) {
    if (!a.file) x += image_chip_width(float(a.width), float(a.height)) + 12.0f;
    else x += measure_text_width(file_chip_font(), file_chip_label(a)) + 40.0f + 12.0f;
  }
  return x;
}

void draw_attachment_row(AgentSession& s, float row_top, float row_height, float left, float right,
                         const TextureUploader& upload) {
  if (row_height <= 0) return;
  const float T = row_top;
  auto p = ui::window_painter();
  float x = left + 16.0f;
  // Remembered and erased after the loop, as erasing here would shift the attachments still to be
  // drawn.
  std::optional<std::size_t> marked;
  for (std::size_t i = 0; i < s.attachments.size(); ++i) {
    ComposerAttachment& a = s.attachments[i];
    Hit remove;
    if (!a.file) {
      // Loaded on the first draw and kept; if that yields nothing, the chip is skipped and tried
      // again next frame.
      if (!a.thumbnail)
        a.thumbnail = load_thumbnail_texture(fmt::format("attach_{}_{}", s.session_key, i), a.width, a.height,
                                             a.rgba, upload);
      if (!a.thumbnail) continue;
      const ui::Rect chip{{x, T + 4.0f}, {x + image_chip_width(float(a.width), float(a.height)), T + 48.0f}};
      const ui::Vec2 x_centre{chip.max.x - 1.0f, chip.min.y + 1.0f};
      remove = sense_remove_button(x_centre, s.session_key, i);
      const Hit h = sense(chip, "attach_chip", static_cast<int>(i));  // hover only
      if (h.hovered) show_tooltip_above(chip, a.name);
      p.rect({{chip.min.x - 2, chip.min.y - 2}, {chip.max.x + 2, chip.max.y + 2}}, 5.0f, card_fill(),
             ui::Stroke{1.0f, rule_colour()});
      p.image(chip, *a.thumbnail);
      paint_remove_button(p, x_centre, remove.hovered);
      x = chip.max.x + 12.0f;
    } else {
      const ui::FontId font = file_chip_font();
      const std::string_view label = file_chip_label(a);
      const float lw = measure_text_width(font, label);
      const ui::Rect chip{{x, T + 11.0f}, {x + lw + 40.0f, T + 41.0f}};
      const ui::Vec2 x_centre{chip.max.x - 1.0f, chip.min.y + 1.0f};
      remove = sense_remove_button(x_centre, s.session_key, i);
      p.rect(chip, 6.0f, card_fill(), ui::Stroke{1.0f, rule_colour()});
      const float cy = chip.center().y;
      text_left(p, chip.min.x + 9.0f, cy, "\xF0\x9F\x93\x84", ui::proportional_font(12.0f), secondary_text_color());
      text_left(p, chip.min.x + 26.0f, cy, label, font, primary_text_color());
      paint_remove_button(p, x_centre, remove.hovered);
      x = chip.max.x + 12.0f;
    }
    if (remove.clicked) marked = i;
  }
  if (s.composer_notice) {
    const NoticePlace place =
        attach_notice_place(left, right, s.attachments.empty() ? std::nullopt : std::optional<float>(x));
    const float tx = place.x;
    const float wrap = place.wrap;
    const ui::Rgba colour = s.composer_notice->kind == 1 ? secondary_text_color() : pink_colour();
    ui::FontScope f(ui::proportional_font(11.0f));
    const std::string& text = s.composer_notice->text;
    const ImVec2 size = ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap);
    // Both chip shapes are centred on T + 26, so a notice beside them is centred there too; below
    // them it starts at T + 54, clear of the image chips ending at T + 48.
    const float top = s.attachments.empty() ? T + 4.0f : place.below ? T + 54.0f : T + 26.0f - size.y / 2;
    ImGui::SetCursorScreenPos(ImVec2(tx, top));
    // ImGui wants the wrap position relative to the window, not the screen, so it is taken from
    // the cursor just set. It must equal the wrap measured above, or the close button would miss
    // the text's end.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
    ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    const ui::Vec2 c{tx + size.x + 11.0f, top + 7.0f};
    const Hit h = sense({{c.x - 8, c.y - 8}, {c.x + 8, c.y + 8}}, "attach_note_x");
    if (h.hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      p.circle(c, 8.0f, ui::themed(ui::rgb(0xED, 0xED, 0xEF), ui::rgb(0x2A, 0x2A, 0x2A)), ui::Stroke{});
    }
    ui::paint_x_glyph(p, h.hovered ? primary_text_color() : colour, c.x, c.y, 2.925f, 1.1f);
    // Comes after the last use of text, which refers into the notice.
    if (h.clicked) s.composer_notice.reset();
  }
  if (marked) remove_attachment(s, *marked);
}

void draw_composer_rule(float composer_top, float left, float right) {
  // The half point makes the one-point stroke fill exactly the row from composer_top to
  // composer_top + 1.
  ui::window_painter().line({left, composer_top + 0.5f}, {right, composer_top + 0.5f}, ui::Stroke{1.0f, rule_colour()});
}

// ---- plan split ----

void set_split_divider(SplitDivider divider) { divider_slot() = std::move(divider); }

void draw_plan_split(AgentSession& s, ui::Rect pane, ui::Rect plan, const std::function<void()>& draw_plan_panel) {
  if (draw_plan_panel) draw_plan_panel();
  const SplitDivider& divider = divider_slot();
  if (!divider) return;
  char id[48];
  // The session key in the id keeps the dividers of several panes apart; prefix, 16 hex digits and
  // terminator need 28 of the 48 bytes.
  std::snprintf(id, sizeof id, "plan_split_%llx", static_cast<unsigned long long>(s.session_key));
  const auto [dragged, fraction] = divider(id, pane, true, plan.min.x);
  // Stored only during a drag, so otherwise the session keeps its split.
  if (dragged) s.plan_split = fraction;
}

}  // namespace drav::agent
