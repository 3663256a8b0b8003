/*
 * Draws a plan as a column of editable blocks and turns what the user does into new Markdown. Each
 * frame draw_plan_editor syncs the blocks with the caller's Markdown, numbers the lists and walks
 * the blocks, where draw_block paints the marks and text_field runs the text and keys. Drawing
 * only queues structural edits, since a split or merge would shift the indexes and references the
 * walk relies on; they are applied once the menu and toolbar are drawn. PlanEditorState carries
 * focus, selection, menu and cached looks to the next frame, while Frame holds what lasts for one
 * call.
 */
#include "agent/ui/plan_editor/plan_editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <functional>

#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/markdown_view/markdown.h"
#include "agent/ui/plan_editor/plan_block_style.h"
#include "agent/ui/plan_editor/plan_inline.h"
#include "agent/ui/plan_editor/plan_popup_rows.h"
#include "agent/ui/plan_editor/plan_toolbar.h"
#include "drav/core/utf8.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/key_input.h"
#include "drav/ui/painter.h"
#include "drav/ui/rich_text_field.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

namespace {

// The list family_by_name searches in this order; a family left out here cannot be found by name.
constexpr std::array kFamilies = {ui::FontFamily::Proportional, ui::FontFamily::Monospace, ui::FontFamily::Bold,
                                  ui::FontFamily::Medium,       ui::FontFamily::MonoBold,  ui::FontFamily::Italic,
                                  ui::FontFamily::MonoItalic,   ui::FontFamily::MonoBoldItalic,
                                  ui::FontFamily::BoldItalic,   ui::FontFamily::MediumItalic};

// A name that matches a family without a registered face counts as not found. The fallback itself
// is returned unchecked, so the caller has to pass one that can be used.
ui::FontFamily family_by_name(std::string_view name, ui::FontFamily fallback,
                              const std::function<bool(ui::FontFamily)>& registered) {
  for (ui::FontFamily f : kFamilies)
    if (ui::family_name(f) == name && registered(f)) return f;
  return fallback;
}

// Folds v into h. The shifted copies of h make the order of the calls matter, so the same values
// mixed in another order normally give another key.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }

// The field, its runs and the height probe in draw_block all start from this format; if they
// differed, the frame behind a code block would not fit its text.
ui::TextFormat base_format(const PlanBlockStyle& st) {
  ui::TextFormat f;
  f.font = ui::FontId{st.size, st.family};
  f.color = st.color;
  f.line_height = st.line_height();
  return f;
}

// The look of one run's flags in a block's style.
ui::TextFormat run_format(const PlanBlockStyle& st, const PlanColors& c, std::uint8_t flags) {
  ui::TextFormat f = base_format(st);
  // Marker characters stay in the text but take no width and no ink, so the offsets of cursor,
  // selection and runs still count in the block's source text. This test comes first and returns,
  // so a marker never picks up a strike or underline.
  if (flags & kRunMarker) {
    f.zero_width = true;
    f.color = ui::Rgba{0, 0, 0, 0};
    return f;
  }
  const bool bold = flags & kRunBold, italic = flags & kRunItalic;
  // Code returns before the strike, underline and link steps, so a code span inside a link keeps
  // the code colours and has no line under it.
  if (flags & kRunCode) {
    f.font = ui::FontId{st.size * 0.93f, bold ? ui::FontFamily::MonoBold : ui::FontFamily::Monospace};
    if (italic) f.font.family = bold ? ui::FontFamily::MonoBoldItalic : ui::FontFamily::MonoItalic;
    f.color = c.code_span;
    f.background = c.code_span_bg;
    return f;
  }
  if (bold) f.font.family = st.bold_family;
  // Runs after the bold step, so the italic face is looked up for the family already chosen: bold
  // italic text asks for the italic of the bold family.
  if (italic) {
    if (const auto it = ui::italic_family(f.font.family); it && ui::has_font_family(ImGui::GetCurrentContext(), *it))
      f.font.family = *it;
    else
      f.italics = true;  // no italic face of this weight: slanted
  }
  if (flags & kRunStrike) f.strike = ui::Stroke{1.0f, st.color};
  if (flags & kRunUnderline) f.underline = ui::Stroke{1.0f, st.color};
  // Comes last so that the link colour replaces a plain underline's colour; a strike set above
  // keeps the block's colour.
  if (flags & kRunLink) {
    f.color = c.link;
    f.underline = ui::Stroke{1.0f, c.link};
  }
  return f;
}

// The runs of a block, scanned again only when its text or look changed.
const std::vector<ui::TextSection>& block_runs(PlanEditorState& s, std::size_t i, const PlanBlockStyle& st,
                                               const PlanColors& c) {
  // Looks are stored by position, so s.looks must be at least as long as s.blocks here. The
  // returned reference holds until this look is rebuilt or the vector is resized.
  PlanBlockLook& look = s.looks[i];
  const PlanBlock& b = s.blocks[i];
  std::uint64_t key = std::hash<std::string_view>{}(b.text);
  // The size enters in thousandths, so 13.5 becomes 13500 and two sizes less than a thousandth
  // apart may share a key.
  key = mix(key, st.size * 1000);
  key = mix(key, std::uint64_t(st.family) << 8 | std::uint64_t(st.bold_family));
  key = mix(key, st.color.packed());
  key = mix(key, st.plain);
  // The link and code colours in c are not part of the key themselves; the light or dark theme
  // stands in for them. A palette that can change in another way needs its own part in the key.
  key = mix(key, ui::is_light_theme());
  // The block id is compared too, because after an insertion or removal the same position can hold
  // another block.
  if (look.block == b.id && look.key == key) return look.runs;
  look.block = b.id;
  look.key = key;
  // A scratch list that keeps its capacity between calls; its contents matter only until they are
  // copied into look.runs.
  thread_local std::vector<PlanRun> runs;
  scan_plan_inline(b.text, st.plain, runs);
  look.runs.clear();
  for (const PlanRun& r : runs) look.runs.push_back(ui::TextSection{r.begin, r.end, run_format(st, c, r.flags)});
  return look.runs;
}

// Where the editor's area lies in the window; the toolbar goes when it moves.
ui::Vec2 plan_panel_place() {
  const ImVec2 at = ImGui::GetWindowPos();
  return {at.x, at.y};
}

// The right and bottom edges are outside, so of two rows at 10 to 30 and 30 to 50 a pointer at 30
// is in the second only. It looks at the pointer alone, so callers also ask whether the window is
// hovered.
bool mouse_in(ui::Rect r) {
  const ImVec2 m = ImGui::GetIO().MousePos;
  return m.x >= r.min.x && m.x < r.max.x && m.y >= r.min.y && m.y < r.max.y;
}

// A click area with its own id over a rectangle, without moving the layout.
bool click_area(std::uint32_t id, ui::Rect r, bool* hovered = nullptr, bool* held = nullptr) {
  const ImRect bb(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y));
  // A clipped item gets no button behaviour. hovered is cleared then, but held keeps the value the
  // caller gave it, so it has to start as false.
  if (!ImGui::ItemAdd(bb, id)) {
    if (hovered) *hovered = false;
    return false;
  }
  bool h = false, d = false;
  const bool pressed = ImGui::ButtonBehavior(bb, id, &h, &d);
  if (hovered) *hovered = h;
  if (held) *held = d;
  return pressed;
}

// Mostly references into the caller's state, so a Frame must not outlive the draw_plan_editor call
// that builds it.
struct Frame {
  PlanEditorState& s;
  bool editable;
  // Part of every widget id made through plan_widget_id, so two editors whose blocks carry the
  // same ids do not share focus or clicks.
  std::uint64_t salt;
  MarkdownViewCache* tables;
  PlanColors c;
  PlanFamilies fam;
  float left = 0, right = 0;
  std::vector<PlanEdit>& edits;
  PlanEditResult& result;
  // The block whose field reported the keyboard in this frame; it becomes active_block after the
  // edits are applied.
  std::optional<std::uint64_t> focused_block;
  bool target_plus_hovered = false;  // the pointer is on the open menu's own "+" handle
};

void plus_handle(Frame& f, const PlanBlock& b, ui::Rect row, ui::Vec2 centre, float /*font_size*/) {
  // Four pixels more above and below keep the handle up while the pointer crosses a small gap
  // between blocks. Neighbouring rows can overlap this way, so two handles may show at once.
  const ui::Rect widened{{row.min.x, row.min.y - 4}, {row.max.x, row.max.y + 4}};
  const bool menu_here = f.s.menu.mode == PlanMenuMode::InsertAfter && f.s.menu.target == b.id;
  const bool row_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && mouse_in(widened);
  // The handle also stays while its own insert menu is open, wherever the pointer is. When it
  // goes, the wash animation is still told false, so it does not start half lit when the row is
  // hovered again.
  if (!row_hovered && !menu_here) {
    (void)ui::animate_bool(plan_widget_id("plan_plus_wash", f.salt, b.id), false, 0.12f);
    return;
  }
  const ui::Rect hr{{centre.x - 10, centre.y - 10}, {centre.x + 10, centre.y + 10}};
  bool hovered = false, held = false;
  const bool clicked = click_area(plan_widget_id("plan_plus", f.salt, b.id), hr, &hovered, &held);
  auto p = ui::window_painter();
  const float t = ui::animate_bool(plan_widget_id("plan_plus_wash", f.salt, b.id), hovered, 0.12f);
  if (t > 0.01f) p.rect(hr, 4.0f, f.c.plus_wash.faded(t), ui::Stroke{});
  const ui::Rgba ink = menu_here || held ? f.c.text : f.c.muted;
  p.line({centre.x - 5.5f, centre.y}, {centre.x + 5.5f, centre.y}, ui::Stroke{1.5f, ink});
  p.line({centre.x, centre.y - 5.5f}, {centre.x, centre.y + 5.5f}, ui::Stroke{1.5f, ink});
  if (hovered) {
    const ui::FontId font = ui::proportional_font(12.0f);
    const float w = ui::text_width("Insert block", font) + 16.0f;
    const ui::Rect box{{hr.min.x - 8.0f, centre.y - 26.0f}, {hr.min.x - 8.0f + w, centre.y - 2.0f}};
    // Painted on the foreground list, so neither the editor's clip rectangle nor later blocks
    // cover the label.
    ui::DrawListPainter fg(ImGui::GetForegroundDrawList());
    fg.rect(box, 5.0f, f.c.text, ui::Stroke{});
    paint_text_left(fg, box.min.x + 8.0f, box.center().y, "Insert block", font, f.c.tip_label);
  }
  if (menu_here && hovered) f.target_plus_hovered = true;
  if (clicked) toggle_insert_menu(f.s, b.id, hr.min.x, hr.max.y + 4.0f);
}

// The text field of a text-bearing block and its keys (only collecting edits).
void text_field(Frame& f, std::size_t i, ui::Vec2 at, float width, const PlanBlockStyle& st) {
  PlanEditorState& s = f.s;
  PlanBlock& b = s.blocks[i];
  const std::uint32_t id = plan_widget_id("plan_block", f.salt, b.id);
  const PlanKind k = b.kind.tag;
  const bool verbatim = is_verbatim(k);
  // Taken up before the focus is asked for below, and cleared so that the caret is not set back on
  // every following frame.
  if (f.editable && s.focus_request && s.focus_request->block == b.id) {
    ui::focus_rich_text_field(id, s.focus_request->from, s.focus_request->to);
    s.focus_request.reset();
  }
  const bool focused = f.editable && ui::text_editor_has_focus(id);
  if (focused) {
    // The keys are handled before rich_text_field runs, so a consumed Enter or Tab is gone when
    // the field reads its input. The cursor and anchor are therefore those from before this
    // frame's typing.
    const ui::TextEditState es = ui::load_text_edit_state(id);
    // The anchor may lie after the cursor: a selection made backwards from 7 to 3 gives from 3 and
    // to 7.
    const std::size_t from = std::min(es.cursor, es.anchor), to = std::max(es.cursor, es.anchor);
    const int mods = ui::held_modifiers();
    const bool none = mods == 0;
    // Escape then closes the block's menu (the pane's Escape) and leaves the keyboard here:
    // unowned, the toolkit's own Escape would let go of the field first.
    if (s.menu.open() && s.menu.target == b.id) ImGui::SetKeyOwner(ImGuiKey_Escape, id);
    // The slash menu is asked first, so a key it uses does not also split the block or move the
    // focus.
    bool taken = none && slash_menu_keys(s, b.id, f.edits);
    // Verbatim blocks leave Enter and Tab to the field, where they belong to the text.
    if (!verbatim && !taken) {
      if (none && ui::consume_key(ImGuiKey_Enter, 0)) {
        f.edits.push_back(PlanEdit::split(b.id, from, to));
        taken = true;
      }
      const int shift = ui::shift_modifier();
      if (!taken && (mods == 0 || mods == shift)) {
        // The key helper lets Shift pass for "no modifier", so each form is asked by its own.
        const bool back_tab = mods == shift && ui::consume_key(ImGuiKey_Tab, shift);
        const bool tab = mods == 0 && ui::consume_key(ImGuiKey_Tab, 0);
        // Tab is consumed in every block that is not verbatim, but only a list block gets an
        // indent edit from it.
        if ((tab || back_tab) && is_list_kind(k)) f.edits.push_back(PlanEdit::indent(b.id, back_tab));
        taken = tab || back_tab;
      }
    }
    // With a selection, or the caret further in, Backspace stays an ordinary deletion in the
    // field. A verbatim block gives it up only when it is empty, so its text is never merged into
    // the block above.
    if (!taken && none && from == 0 && to == 0 && (!verbatim || b.text.empty()) &&
        ui::consume_key(ImGuiKey_Backspace, 0)) {
      f.edits.push_back(PlanEdit::on(PlanEditKind::BackspaceAtStart, b.id));
      taken = true;
    }
    if (!taken && none && from == to) {
      // The rows come from the last field output stored in the state. With row_count 3, Down
      // leaves the block at cursor_row 2, since 2 + 1 reaches 3; on rows 0 and 1 the field moves
      // the caret itself. The first block keeps Up and the last keeps Down.
      if (s.cursor_row == 0 && i > 0 && ui::consume_key(ImGuiKey_UpArrow, 0))
        f.edits.push_back(PlanEdit::on(PlanEditKind::FocusPrevious, b.id));
      else if (s.cursor_row + 1 >= s.row_count && i + 1 < s.blocks.size() && ui::consume_key(ImGuiKey_DownArrow, 0))
        f.edits.push_back(PlanEdit::on(PlanEditKind::FocusNext, b.id));
    }
  }
  ui::RichTextFieldOptions o;
  o.id = id;
  o.hint = plan_block_hint(b.kind);
  o.format = base_format(st);
  // Points into s.looks, which must not be resized before the field has been drawn.
  o.runs = &block_runs(s, i, st, f.c);
  o.width = width;
  o.hint_color = f.c.muted;
  o.caret_color = f.c.accent;
  o.caret_width = 2.0f;
  o.read_only = !f.editable;
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  const ui::RichTextFieldOutput out = ui::rich_text_field(b.text, o);
  if (!f.editable) return;
  // Typing has to queue an edit as well, since the Markdown is written only when apply_plan_edit
  // reports a change. A paste with line breaks is expanded into blocks, except in a verbatim
  // block, where the breaks are part of the text.
  if (out.changed) {
    if (!verbatim && out.pasted_line_break) f.edits.push_back(PlanEdit::on(PlanEditKind::ExpandPaste, b.id));
    else f.edits.push_back(PlanEdit::shortcut(b.id, out.has_focus ? out.cursor : 0));
  }
  if (out.has_focus) {
    f.focused_block = b.id;
    const float field_bottom = ImGui::GetCursorScreenPos().y;
    check_slash_query(s, b.id, at.x, field_bottom + 4.0f);
    s.cursor_row = out.cursor_row;
    // Never below one, so in an empty block the caret on row 0 counts as being on the last row and
    // Down can leave it.
    s.row_count = std::max<std::size_t>(1, out.row_count);
    const std::size_t a = std::min(out.cursor, out.anchor), z = std::max(out.cursor, out.anchor);
    if (!verbatim && a != z) {
      // While the toolbar is up for this block, a growing or shrinking selection only updates the
      // range and place; an open link field and its typed text stay.
      const bool same = s.selection && s.selection->block == b.id && s.toolbar != PlanToolbar::Hidden;
      s.selection = PlanSelection{b.id, a, z};
      s.toolbar_x = at.x;
      s.toolbar_y = field_bottom + 6.0f;
      if (!same && s.toolbar_dismissed != s.selection) {
        s.toolbar = PlanToolbar::Shown;
        s.link_text.clear();
        s.toolbar_panel = plan_panel_place();
      }
    } else if (a == z && s.selection && s.selection->block == b.id) {
      // A collapsed selection also lifts the dismissal, so selecting the same range again brings
      // the toolbar back.
      s.toolbar = PlanToolbar::Hidden;
      s.link_text.clear();
      s.toolbar_dismissed.reset();
    }
  }
}

// Every path has to leave the layout cursor at the bottom of the block, because the caller takes
// the block's height from it.
void draw_block(Frame& f, std::size_t i) {
  PlanEditorState& s = f.s;
  const PlanBlock& b = s.blocks[i];
  const PlanKind k = b.kind.tag;
  auto p = ui::window_painter();
  const float top = ImGui::GetCursorScreenPos().y;
  const float x = f.left + plan_text_column_offset(b);
  const float col_w = std::max(f.right - x, 40.0f);
  if (k == PlanKind::Divider) {
    p.line({f.left + 27.0f, top + 9.0f}, {f.right, top + 9.0f}, ui::Stroke{1.0f, f.c.rule});
    ImGui::SetCursorScreenPos(ImVec2(f.left, top));
    ImGui::Dummy(ImVec2(f.right - f.left, 18.0f));
    if (f.editable) plus_handle(f, b, {{f.left, top}, {f.right, top + 18.0f}}, {f.left + 10.0f, top + 9.0f}, 13.0f);
    return;
  }
  if (k == PlanKind::DriveEmbed) {
    const ui::Rect card{{x, top}, {x + col_w, top + 40.0f}};
    bool hovered = false;
    // The click area comes before the card is painted because the fill depends on the hover.
    const bool clicked = click_area(plan_widget_id("plan_embed", f.salt, b.id), card, &hovered);
    p.rect(card, 6.0f, hovered ? f.c.embed_hover : f.c.embed_idle, ui::Stroke{1.0f, f.c.embed_outline});
    paint_open_in_new(p, card.min.x + 18.0f, card.center().y, f.c.accent);
    const std::string_view label = drive_embed_label(b.kind.path);
    const ui::FontId label_font = ui::proportional_font(11.5f);
    const float lw = ui::text_width(label, label_font);
    paint_text_left(p, card.max.x - 12.0f - lw, card.center().y, label, label_font, f.c.muted);
    const ui::FontId name_font = ui::proportional_font(13.5f);
    // What the name may take: with a card from 0 to 400 and a label 60 wide it is 400 - 12 - 60 -
    // 24 - 36 = 268. On a narrow card it stops at zero.
    const float room = std::max(0.0f, card.max.x - 12.0f - lw - 24.0f - (card.min.x + 36.0f));
    const std::string name = truncate_to_width(b.text, name_font, room);
    paint_text_left(p, card.min.x + 36.0f, card.center().y, name, name_font, f.c.text);
    // Opening goes out through the result and not as an edit, so it also works when the plan is
    // read-only.
    if (clicked) f.result.open_embed = b.kind.path;
    ImGui::SetCursorScreenPos(ImVec2(f.left, top));
    ImGui::Dummy(ImVec2(f.right - f.left, 40.0f));
    if (f.editable)
      plus_handle(f, b, {{f.left, top}, {f.right, top + 40.0f}}, {f.left + 10.0f, card.center().y}, 13.0f);
    return;
  }
  const PlanBlockStyle st = plan_block_style(b.kind, f.fam);
  const float line_h = st.line_height();
  // A table shows as a grid until it is active or about to get the focus; then it falls through to
  // the text field with its source. Leaving out the focus request would keep the field from ever
  // being drawn to take it.
  if (k == PlanKind::Table && f.tables && s.active_block != b.id &&
      !(s.focus_request && s.focus_request->block == b.id)) {
    ImGui::SetCursorScreenPos(ImVec2(x, top));
    ImGui::PushID(static_cast<int>(i));
    draw_markdown_table(*f.tables, b.text, b.id + 31 * f.salt);
    ImGui::PopID();
    const float bottom = std::max(ImGui::GetCursorScreenPos().y, top + line_h);
    // The grid's own cells take the hover, so the table's click is read from the pointer.
    const ui::Rect grid{{x, top}, {f.right, bottom}};
    if (f.editable && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && mouse_in(grid) &&
        ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
      // The grid is already drawn in this frame, so the request waits in the state and the next
      // frame draws the source field with the caret at its start.
      s.focus_request = PlanFocusRequest{b.id, 0, 0};
    }
    ImGui::SetCursorScreenPos(ImVec2(f.left, bottom));
    if (f.editable) plus_handle(f, b, {{f.left, top}, {f.right, bottom}}, {f.left + 10.0f, top + 10.0f}, st.size);
    return;
  }
  const bool framed = is_verbatim(k);
  float field_x = x, field_y = top, field_w = col_w;
  if (framed) {
    field_x = x + 12.0f;
    field_y = top + 10.0f;
    field_w = std::max(f.right - x - 24.0f, 16.0f);
    // The frame has to be painted before the text or it would cover it, so the height is measured
    // first with the same format, runs and width the field will use.
    ui::RichTextFieldOptions probe;
    probe.format = base_format(st);
    probe.runs = &block_runs(s, i, st, f.c);
    probe.width = field_w;
    const float h = ui::rich_text_field_height(b.text, probe);
    const ui::Rect frame{{x, top}, {f.right, field_y + h + 10.0f}};
    p.rect(frame, 6.0f, f.c.code_frame, ui::Stroke{});
    const std::string_view label = k == PlanKind::Command ? std::string_view("Command")
                                   : k == PlanKind::Code  ? std::string_view(b.kind.language)
                                                          : std::string_view{};
    if (!label.empty()) {
      const ui::FontId lf = ui::proportional_font(10.5f);
      paint_text_left(p, frame.max.x - 12.0f - ui::text_width(label, lf), top + 10.0f, label, lf, f.c.muted);
    }
  }
  text_field(f, i, {field_x, field_y}, field_w, st);
  float bottom = ImGui::GetCursorScreenPos().y;
  if (framed) {
    // Adds the frame's lower padding, which the field knows nothing about; without it the next
    // block would start inside the frame.
    bottom += 10.0f;
    ImGui::SetCursorScreenPos(ImVec2(f.left, bottom));
  }
  // Markers beside the first line.
  const PlanBlock& nb = s.blocks[i];
  const float y = field_y, sz = st.size;
  switch (k) {
    case PlanKind::Bulleted:
      if (nb.indent == 0) p.circle({x - 11.5f, y + 0.66f * sz}, 2.6f, st.color, ui::Stroke{});
      else p.circle({x - 11.5f, y + 0.66f * sz}, 2.4f, ui::kNoFill, ui::Stroke{1.3f, st.color});
      break;
    case PlanKind::Numbered: {
      char num[16];
      const std::uint32_t n = i < s.numbers.size() && s.numbers[i] ? *s.numbers[i] : 1;
      // The largest number, 4294967295, takes 11 characters with its dot, so 16 bytes hold it and
      // the terminator.
      const int len = std::snprintf(num, sizeof num, "%u.", n);
      const std::string_view t(num, std::size_t(std::max(0, len)));
      const ui::FontId font{sz, st.family};
      // Aligned to the right, 6 pixels before the text, so the dots of 9. and 10. stand under each
      // other.
      paint_text_left(p, x - 6.0f - ui::text_width(t, font), y + line_h * 0.5f, t, font, st.color);
      break;
    }
    case PlanKind::ToDo: {
      const ui::Vec2 c{x - 14.0f, y + 0.62f * sz};
      const ui::Rect box{{c.x - 6.5f, c.y - 6.5f}, {c.x + 6.5f, c.y + 6.5f}};
      if (nb.kind.checked) {
        p.rect(box, 3.0f, f.c.accent, ui::Stroke{});
        const ui::Vec2 tick[] = {{c.x - 3.5f, c.y}, {c.x - 1.0f, c.y + 2.6f}, {c.x + 3.8f, c.y - 2.8f}};
        p.polyline(tick, false, ui::Stroke{1.6f, ui::rgb(255, 255, 255)});
      } else {
        p.rect(box, 3.0f, ui::kNoFill, ui::Stroke{1.3f, f.c.muted});
      }
      // The click area reaches 3 pixels past the 13 pixel box on each side, 19 in all. The tick
      // drawn above changes in the next frame, once the edit has been applied.
      if (f.editable && click_area(plan_widget_id("plan_todo", f.salt, nb.id),
                                   {{box.min.x - 3, box.min.y - 3}, {box.max.x + 3, box.max.y + 3}}))
        f.edits.push_back(PlanEdit::on(PlanEditKind::ToggleToDo, nb.id));
      break;
    }
    case PlanKind::Quote:
      p.rect({{x - 12.0f, y + 2.0f}, {x - 9.5f, y + sz * st.factor - 2.0f}}, 1.5f, f.c.rule, ui::Stroke{});
      break;
    default: break;
  }
  if (f.editable) {
    // The same height as beside the grid, so the handle does not jump when a table switches to its
    // source.
    const float cy = k == PlanKind::Table ? top + 10.0f : y + 0.66f * sz;
    plus_handle(f, nb, {{f.left, top}, {f.right, bottom}}, {f.left + 10.0f, cy}, sz);
  }
}

// The toolbar over a selection: its marks append edits; the link field and turn-into button
// act here; a press elsewhere hides it unless its block still has the focus.
void draw_selection_toolbar(PlanEditorState& s, std::vector<PlanEdit>& edits, std::uint64_t salt) {
  if (s.toolbar == PlanToolbar::Hidden || !s.selection) return;
  // A copy, because io keeps a pointer to it while the popup runs.
  const PlanSelection sel = *s.selection;
  PlanToolbarIo io;
  io.selection = &sel;
  io.edits = &edits;
  io.link = s.toolbar == PlanToolbar::LinkField ? &s.link_text : nullptr;
  bool inside = false;
  if (begin_plan_popup("plan_toolbar", salt, {s.toolbar_x, s.toolbar_y})) {
    draw_plan_link_field(io, salt);
    inside = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  }
  end_plan_popup();
  if (io.wants_link) {
    s.toolbar = s.toolbar == PlanToolbar::LinkField ? PlanToolbar::Shown : PlanToolbar::LinkField;
    s.link_text.clear();
  }
  // An empty link closes the toolbar without making an edit.
  if (io.committed_link) {
    if (!io.committed_link->empty()) edits.push_back(PlanEdit::link(sel.block, sel.from, sel.to, *io.committed_link));
    s.toolbar = PlanToolbar::Hidden;
    s.link_text.clear();
  } else if (io.turn_into) {
    s.menu = PlanInsertMenu{PlanMenuMode::TurnInto, sel.block, io.turn_into->x, io.turn_into->y, -1, false};
  } else {
    // The toolbar lives with its selection: it goes once the block's field lets go of the
    // keyboard (a click anywhere else, in this pane or another), unless the keyboard went to
    // the toolbar itself (its link field, a button held) or to the block's turn-into menu, or
    // comes back to the block from a mark just applied.
    const bool selection_kept = ui::text_editor_has_focus(plan_widget_id("plan_block", salt, sel.block)) ||
                                (s.focus_request && s.focus_request->block == sel.block);
    // The frame of the release counts as well, since a button reports its click when the mouse
    // goes up and the mark has to arrive before the toolbar may go.
    const bool on_toolbar = (inside && (ImGui::IsMouseDown(ImGuiMouseButton_Left) ||
                                        ImGui::IsMouseReleased(ImGuiMouseButton_Left))) ||
                            io.wants_link || io.link_keys;
    const bool turning = s.menu.mode == PlanMenuMode::TurnInto && s.menu.target == sel.block;
    if (!selection_kept && !on_toolbar && !turning) {
      s.toolbar = PlanToolbar::Hidden;
      s.link_text.clear();
    }
  }
}

}  // namespace

// The result also depends on the id stack at the call. text_field and draw_selection_toolbar both
// build the "plan_block" id, so they must run in the same window at the same stack level, or the
// toolbar would not see that its block has the focus. The numbers are passed as pointers only to
// be hashed; nothing is read through them.
std::uint32_t plan_widget_id(const char* name, std::uint64_t id_salt, std::uint64_t block) {
  ImGui::PushID(name);
  ImGui::PushID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(id_salt)));
  const ImGuiID id = ImGui::GetID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(block)));
  ImGui::PopID();
  ImGui::PopID();
  return id;
}

// Asks the given definitions instead of the current context; a family whose font list is empty
// counts as missing.
ui::FontFamily named_font_family(const ui::FontDefinitions& defs, std::string_view name, ui::FontFamily fallback) {
  return family_by_name(name, fallback, [&](ui::FontFamily f) {
    const auto* list = defs.family(f);
    return list && !list->empty();
  });
}

PlanEditResult draw_plan_editor(PlanEditorState& s, std::string_view markdown, bool editable, std::uint64_t id_salt,
                                MarkdownViewCache* tables) {
  PlanEditResult result;
  resync_plan_blocks(s, markdown);
  // Gives an empty plan a place to type. It does not count as a change, so merely showing an empty
  // plan returns no Markdown.
  if (editable && s.blocks.empty()) insert_block_at(s, 0, PlanBlockKind::of(PlanKind::Paragraph), 0, {});

  thread_local std::vector<PlanEdit> edits;
  edits.clear();
  Frame f{s, editable, id_salt, tables, plan_colors(), {}, 0, 0, edits, result, std::nullopt};
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  auto registered = [&](ui::FontFamily fam) { return ui::has_font_family(ctx, fam); };
  // Bold is resolved before medium because it is medium's fallback.
  f.fam.bold = family_by_name("bold", ui::FontFamily::Proportional, registered);
  f.fam.medium = family_by_name("medium", f.fam.bold, registered);
  number_plan_lists(s.blocks, s.numbers);
  // Done before the walk, since block_runs indexes this vector directly. Looks left over from
  // other blocks are noticed by their block id.
  if (s.looks.size() != s.blocks.size()) s.looks.resize(s.blocks.size());

  // No spacing of the toolkit's own, so the gaps come from plan_block_gap alone and a skipped
  // block takes exactly its recorded height.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  f.left = ImGui::GetCursorScreenPos().x;
  f.right = f.left + std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
  const float clip_top = clip.Min.y - 8.0f, clip_bottom = clip.Max.y + 8.0f;
  for (std::size_t i = 0; i < s.blocks.size(); ++i) {
    const float gap = plan_block_gap(i > 0 ? &s.blocks[i - 1] : nullptr, s.blocks[i]);
    if (gap > 0) {
      ImGui::SetCursorScreenPos(ImVec2(f.left, ImGui::GetCursorScreenPos().y));
      ImGui::Dummy(ImVec2(1.0f, gap));
    }
    const float top = ImGui::GetCursorScreenPos().y;
    ImGui::SetCursorScreenPos(ImVec2(f.left, top));
    PlanBlockLook& look = s.looks[i];
    const PlanBlock& b = s.blocks[i];
    // The kind changes the height as the text does: a level 2 heading gives 0 << 8 | 2 = 2, a
    // paragraph 1 << 8 = 256.
    const std::uint64_t shape = std::uint64_t(b.kind.tag) << 8 | b.kind.level;
    const std::uint64_t key = mix(std::hash<std::string_view>{}(b.text), mix(shape, b.indent));
    // A busy block is drawn even out of view: its field must run to receive keys and to take up a
    // focus request.
    const bool busy = s.active_block == b.id || (s.focus_request && s.focus_request->block == b.id) ||
                      (s.menu.open() && s.menu.target == b.id);
    // A height of -1 means never measured. With a clip from 100 to 700, a block at 20 that is 60
    // high ends at 80, before 92, and is skipped. The width must match too, since wrapping changes
    // the height.
    if (!busy && look.block == b.id && look.height >= 0 && look.width == f.right - f.left && look.height_key == key &&
        (top + look.height < clip_top || top > clip_bottom)) {
      // Out of view: only its room.
      ImGui::Dummy(ImVec2(1.0f, look.height));
      continue;
    }
    draw_block(f, i);
    if (i < s.looks.size() && s.looks[i].block == b.id) {
      s.looks[i].height = ImGui::GetCursorScreenPos().y - top;
      s.looks[i].width = f.right - f.left;
      // This key was taken before the block was drawn, so text typed in this frame no longer
      // matches it and the block is measured again.
      s.looks[i].height_key = key;
    }
  }
  if (editable) {
    ImGui::SetCursorScreenPos(ImVec2(f.left, ImGui::GetCursorScreenPos().y));
    // The rest of the area below the blocks is one click target, at least 48 pixels high; a
    // default PlanEdit is FocusEnd.
    const float h = std::max(48.0f, ImGui::GetContentRegionAvail().y);
    if (ImGui::InvisibleButton("plan_tail", ImVec2(f.right - f.left, h))) edits.push_back(PlanEdit{});
  }
  ImGui::PopStyleVar();
  if (editable) {
    draw_insert_menu(s, edits, id_salt, f.target_plus_hovered);
    // A panel that moved leaves the toolbar behind: it goes, and this selection keeps it away.
    if (s.toolbar != PlanToolbar::Hidden && s.toolbar_panel != plan_panel_place()) {
      s.toolbar = PlanToolbar::Hidden;
      s.link_text.clear();
      // Without this, text_field would show the toolbar again in the next frame for the unchanged
      // selection.
      s.toolbar_dismissed = s.selection;
    }
    draw_selection_toolbar(s, edits, id_salt);
  }

  bool changed = false;
  // Applied in the order they were queued; |= does not short-circuit, so a first change does not
  // keep later edits from running.
  for (const PlanEdit& e : edits) changed |= apply_plan_edit(s, e);
  // The field with the keyboard wins. While the toolbar is up, the selected block stays active
  // even when the keyboard is in the link field.
  if (f.focused_block) s.active_block = f.focused_block;
  else if (s.selection && s.toolbar != PlanToolbar::Hidden) s.active_block = s.selection->block;
  else s.active_block.reset();
  if (changed) {
    std::string written = plan_markdown(s.blocks);
    // The snapshot is moved along with the result, so when the caller passes this Markdown back,
    // resync_plan_blocks sees no difference and the block ids, focus and menu survive. Edits that
    // leave the written form as it was return nothing.
    if (!s.source || *s.source != written) {
      s.source = written;
      result.markdown = std::move(written);
    }
  }
  return result;
}

}  // namespace drav::agent
