/*
 * Draws and runs the review panel's file editor: header, error strip, text field, completion list
 * and hover look-ups. show_editor goes through a frame in a fixed order: it takes keys before the
 * field can see them, lets the field change the text, then updates measurements, cursor and
 * completions from the result. Saving and closing wait for the end, as the frame still uses the
 * editor. Saving and the cargo check run on worker threads that answer through receivers kept in
 * the ReviewEditor. Cursor positions count characters while the text is addressed in bytes, and
 * char_to_byte converts between them.
 */
#include "review/editor.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "drav/core/atomic_file.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/font_id.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/key_input.h"
#include "drav/ui/text_editor.h"
#include "drav/ui/widgets.h"
#include "feature_info/feature_info.h"
#include "review/highlight.h"
#include "review/lang.h"
#include "review/paint.h"
#include "review/panel_frame.h"

namespace drav::review {
namespace fs = std::filesystem;
namespace {

using ui::Rect;
using ui::Rgba;
using ui::Vec2;

constexpr const char* kUnsavedWarning = "Unsaved edits \xe2\x80\x94 repeat to discard";

using namespace paint;

Rgba error_red() { return removed_red(); }
Rgba header_fill() { return pick(ui::rgb(0x05, 0x05, 0x05), ui::rgb(0xf0, 0xf1, 0xf2)); }
Rgba header_line() { return pick(ui::rgb(0x1e, 0x1e, 0x1e), ui::rgb(0xd8, 0xd9, 0xdc)); }

// Compares the texts themselves, so an edit that is undone by hand counts as saved again.
bool is_dirty(const ReviewEditor& e) { return e.text != e.saved_text; }

// Counts line feeds plus one, so an empty text has one line and a trailing line feed adds an empty
// last one.
std::size_t count_lines(std::string_view text) {
  std::size_t n = 1;
  for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(text.data() + text.size() - p)))); ++p) ++n;
  return n;
}

// The line `row` (zero-based) of the text, without its line feed; empty past the end.
std::string_view line_at(std::string_view text, std::size_t row) {
  std::size_t pos = 0;
  for (std::size_t r = 0; r < row; ++r) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) return {};
    pos = nl + 1;
  }
  const std::size_t nl = text.find('\n', pos);
  return text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
}

// The widest line in columns of the monospace font, for the field's width; tabs count four.
std::size_t widest_line(std::string_view text) {
  std::size_t widest = 0, cols = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      widest = std::max(widest, cols);
      cols = 0;
    } else if (c == '\t') {
      cols += 4;
    } else if ((c & 0xC0) != 0x80) {
      // UTF-8 continuation bytes are passed over, so a character of several bytes takes one
      // column.
      ++cols;
    }
  }
  return std::max(widest, cols);
}

// The line count and the widest line, taken again only when the text changed.
void measure(ReviewEditor& e) {
  // The count is at least one, which leaves zero free to mean not measured yet.
  e.gutter_lines = count_lines(e.text);
  e.widest_columns = widest_line(e.text);
}


// Draws the list in a window of its own that takes neither input nor focus, so the field keeps the
// keyboard and clicks pass through.
void completion_list(ReviewEditor& e, Vec2 at) {
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, pick(ui::rgb(0x22, 0x22, 0x22), ui::rgb(0xff, 0xff, 0xff)).packed());
  ImGui::PushStyleColor(ImGuiCol_Border, pick(ui::rgb(0x39, 0x39, 0x39), ui::rgb(0xcd, 0xd2, 0xdd)).packed());
  ImGui::Begin("##ed_completions", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  ui::DrawListPainter p(ImGui::GetWindowDrawList());
  ImGui::Dummy(ImVec2(220, 4 - ImGui::GetStyle().ItemSpacing.y));
  const ImVec2 list_top = ImGui::GetCursorScreenPos();
  const ui::FontId mono = ui::monospace_font(13);
  const std::size_t shown = std::min<std::size_t>(e.completions.size(), 8);
  for (std::size_t i = 0; i < shown; ++i) {
    const ImVec2 r = ImGui::GetCursorScreenPos();
    const Rect row{{r.x, r.y}, {r.x + 220, r.y + 22}};
    const bool lit = i == e.completion_selected;
    if (lit) p.rect(row, 0, ui::rgb(0x02, 0x26, 0xfb), {});
    text_left(p, row.min.x + 10, row.center().y, e.completions[i], mono, lit ? ui::rgb(255, 255, 255) : primary());
    if (lit)
      text_right(p, row.max.x - 10, row.center().y, "Tab", ui::proportional_font(10),
                 pick(ui::rgb(0xe1, 0xe1, 0xe1), ui::rgb(0x1b, 0x1e, 0x24)));
    ImGui::Dummy(ImVec2(220, 22));
  }
  ImGui::Dummy(ImVec2(220, 4 - ImGui::GetStyle().ItemSpacing.y));
  const ImVec2 list_bottom = ImGui::GetCursorScreenPos();
  const Rect list{{list_top.x, list_top.y}, {list_top.x + 220, list_bottom.y}};
  // The window takes no input, so the pointer is tested against the rectangle directly, with
  // clipping off.
  const bool over = ImGui::IsMouseHoveringRect(ImVec2(list.min.x, list.min.y), ImVec2(list.max.x, list.max.y), false);
  feature_info::feature_info_hover(ImGui::GetID("ed_completion_list"), list, over, "review.editor_completion");
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
}

}  // namespace

// index counts characters. The walk goes back while identifier characters last: in foo.bar, index
// 7 gives bar and index 4, just after the dot, gives an empty string.
std::string word_before(std::string_view text, std::size_t index) {
  // Backwards from the index over whole characters, so a long text is not decoded.
  const std::size_t end = char_to_byte(text, index);
  std::size_t start = end;
  while (start > 0) {
    std::size_t lead = start - 1;
    while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    if (!is_identifier_char(core::decode_utf8_char(text, lead).code_point)) break;
    start = lead;
  }
  return std::string(text.substr(start, end - start));
}

// Gives the byte offset at which character index starts, or the size of the text when there is no
// such character: in aéb, index 2 gives byte 3.
std::size_t char_to_byte(std::string_view text, std::size_t index) {
  // A character starts at every byte that is not a continuation byte; eight bytes at a time
  // while at least eight characters remain, as a keystroke asks this of a whole file.
  std::size_t n = 0, i = 0;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  // Eight bytes hold at most eight characters, so a block cannot carry n past index. It may end
  // inside a character; the loop below then skips the rest of it.
  while (i + 8 <= text.size() && index - n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    // The shift brings each byte's bit 6 under its bit 7, so the mask keeps the high bit of bytes
    // of the form 10xxxxxx. Eight bytes with two such bytes add 6 to n.
    n += 8 - static_cast<std::size_t>(std::popcount(w & ~(w << 1) & kHigh));
    i += 8;
  }
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (n == index) return i;
    ++n;
  }
  return text.size();
}

// The panel must have an open editor. The check starts only for an rs file under a root with a
// Cargo.toml, and only when language support was requested and panel.lsp is not set.
bool start_check(ReviewPanel& panel) {
  ReviewEditor& e = *panel.editor;
  std::error_code ec;
  if (panel.lsp || e.syntax != "rs" || !panel.language_requested || !fs::exists(panel.root / "Cargo.toml", ec))
    return false;
  auto [tx, rx] = core::make_channel<std::vector<ErrorPair>>(1);
  if (!core::spawn_named("cargo-check", [tx = std::move(tx), root = panel.root, rel = e.rel_path]() mutable {
        cargo_check_worker(std::move(tx), std::move(root), std::move(rel));
      }))
    return false;
  e.check_rx = std::move(rx);
  e.checking = true;
  return true;
}

// The first state that holds wins: the discard warning, a running check, errors, then the save
// state. show_editor draws the same order and adds the colours.
std::string editor_status_text(const ReviewEditor& e) {
  if (e.warned_for) return kUnsavedWarning;
  if (e.checking) return "checking\xe2\x80\xa6";
  if (!e.errors.empty())
    return "\xe2\x9c\x97 " + std::to_string(e.errors.size()) + (e.errors.size() == 1 ? " error" : " errors");
  return is_dirty(e) ? "Ctrl+S to save" : "saved";
}

// A fixed id lets show_editor read and set the field's cursor and focus before the field is drawn.
std::uint32_t editor_field_id() { return ImHashStr("##review_editor_field"); }

// Through a link to the file it names, with the file's own mode. A file its owner may not write
// (or this user may not) stays as it is, even where its folder would let a new file replace it.
bool write_editor_file(const fs::path& path, const std::string& text) {
  std::error_code ec;
  const auto st = fs::status(path, ec);
  core::AtomicWriteOptions how;
  if (!ec && fs::exists(st)) {
    // Both tests are needed: access succeeds for root even on a read-only file, and the owner bit
    // alone says nothing about this user.
    if ((st.permissions() & fs::perms::owner_write) == fs::perms::none || ::access(path.c_str(), W_OK) != 0)
      return false;
    how.mode = static_cast<mode_t>(st.permissions() & fs::perms::mask);
  }
  return core::replace_file_atomically(path, text, how).has_value();
}

bool save_editor(ReviewPanel& panel) {
  // An engaged save_rx means a write is still running; a second one could finish out of order, so
  // it is refused.
  if (!panel.editor || panel.editor->save_rx) return false;
  ReviewEditor& e = *panel.editor;
  // The write runs off this thread on its own copy; typing goes on meanwhile.
  auto [tx, rx] = core::make_channel<bool>(1);
  if (!core::spawn_named("review-save", [tx = std::move(tx), path = e.path, text = e.text]() mutable {
        if (tx.send(write_editor_file(path, text))) wake_window_from_worker();
      }))
    return false;
  // Remembers what the worker was given, as text may differ by the time the answer comes.
  // saved_text stays as it is, so starting a save does not yet count as saved.
  e.saving_text = e.text;
  e.save_rx = std::move(rx);
  return true;
}

bool close_editor(ReviewPanel& panel) {
  if (!panel.editor) return false;
  // With unsaved edits the first call only records the warning and returns false; the second
  // closes. A warning given for another action does not count as the first call.
  if (is_dirty(*panel.editor) && panel.editor->warned_for != "back") {
    panel.editor->warned_for = "back";
    return false;
  }
  panel.pending_completion.reset();
  panel.pending_open.reset();
  panel.editor.reset();
  panel.expanded = panel.expanded_before_editor;
  if (panel.is_repo) panel.spawn_refresh();
  return true;
}

void ReviewPanel::show_editor(ui::Rect rect, const core::Clock& clock) {
  if (!editor) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ui::DrawListPainter p(dl);
  const ImGuiIO& io = ImGui::GetIO();
  const float left = rect.min.x, top = rect.min.y, right = rect.max.x, bottom = rect.max.y;

  // Header.
  const Rect header{{left, top}, {right, top + kEditorHeaderHeight}};
  const float hy = header.center().y;
  p.rect(header, 0, header_fill(), {});
  p.line({left, header.max.y - 0.5f}, {right, header.max.y - 0.5f}, ui::Stroke{1, header_line()});
  // Only noted here and acted on at the end, because the rest of the frame still uses the editor.
  bool back = false;
  {
    const Rect box{{left + 22 - 10, hy - 10}, {left + 22 + 10, hy + 10}};
    ImGui::SetCursorScreenPos(ImVec2(box.min.x, box.min.y));
    back = ImGui::InvisibleButton("ed_back", ImVec2(20, 20));
    const bool hovered = ImGui::IsItemHovered();
    feature_info::feature_info_hover(ImGui::GetItemID(), box, hovered, "review.editor_back");
    ui::paint_x_glyph(p, hovered ? primary() : muted(), box.center().x, box.center().y, 3.8025f, 1.3f);
  }
  {
    // The drag area ends at the panel's edge or at left + 360, whichever is nearer: 262 wide in a
    // panel of 300, 322 in one of 600. ImGui asserts on a zero width, hence the minimum of 1.
    const float w = std::max(1.0f, std::min(right, left + 360) - (left + 38));
    ImGui::SetCursorScreenPos(ImVec2(left + 38, top + 4));
    ImGui::InvisibleButton("ed_drag_out", ImVec2(w, kEditorHeaderHeight - 8));
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) dragged_path = editor->rel_path;
  }
  {
    const ui::FontId f = ui::proportional_font(12);
    text_left(p, left + 44, hy, editor->rel_path, f, primary());
    if (is_dirty(*editor))
      text_left(p, left + 44 + ui::text_width(editor->rel_path, f), hy, "  \xe2\x97\x8f", f, primary());
    const ui::FontId sf = ui::proportional_font(11.5f);
    const ReviewEditor& e = *editor;
    if (e.warned_for) text_right(p, right - 16, hy, kUnsavedWarning, sf, error_red());
    else if (e.checking) text_right(p, right - 16, hy, "checking\xe2\x80\xa6", sf, muted());
    else if (!e.errors.empty()) text_right(p, right - 16, hy, editor_status_text(e), sf, error_red());
    else text_right(p, right - 16, hy, is_dirty(e) ? "Ctrl+S to save" : "saved", sf, muted());
  }

  // Error strip.
  float text_bottom = bottom;
  if (!editor->errors.empty()) {
    const Rect strip{{left, bottom - kEditorStripHeight}, {right, bottom}};
    p.rect(strip, 0, header_fill(), {});
    p.line({left, strip.min.y + 0.5f}, {right, strip.min.y + 0.5f}, ui::Stroke{1, header_line()});
    const ui::FontId f = ui::proportional_font(11);
    // At most two errors are drawn here, while the status text counts the whole list.
    for (std::size_t i = 0; i < std::min<std::size_t>(2, editor->errors.size()); ++i) {
      const auto& [line, message] = editor->errors[i];
      const std::string text = "\xe2\x9c\x97 " + std::to_string(line) + ":  " + message;
      p.push_clip(strip);
      text_left(p, left + 16, strip.min.y + 11 + 17 * static_cast<float>(i), text, f, error_red());
      p.pop_clip();
    }
    text_bottom = strip.min.y;
  }

  // Keyboard, before the field sees it.
  const std::uint32_t field_id = editor_field_id();
  const bool field_focused = ui::text_editor_has_focus(field_id);
  const bool save = field_focused && io.KeyCtrl && !io.KeyShift && ImGui::IsKeyPressed(ImGuiKey_S, false);
  if (!editor->completions.empty()) {
    ReviewEditor& e = *editor;
    // These keys are consumed so that the field below does not also move its caret or insert a tab
    // for them.
    if (ui::consume_key(ImGuiKey_Escape, 0)) {
      e.completions.clear();
    } else if (ui::consume_key(ImGuiKey_DownArrow, 0)) {
      e.completion_selected = (e.completion_selected + 1) % e.completions.size();
    } else if (ui::consume_key(ImGuiKey_UpArrow, 0)) {
      e.completion_selected = e.completion_selected == 0 ? e.completions.size() - 1 : e.completion_selected - 1;
    } else if (ui::consume_key(ImGuiKey_Tab, 0)) {
      if (field_focused && e.completion_selected < e.completions.size()) {
        const std::string& pick_text = e.completions[e.completion_selected];
        // The typed word is already in the text, so only the remainder goes in: for pri and
        // println that is ntln. The skip is counted in characters and turned into bytes.
        const std::size_t skip = char_to_byte(pick_text, core::char_count(e.word));
        // A view into the completions entry, so the list may be cleared only after the insert and
        // the cursor update.
        const std::string_view insert = std::string_view(pick_text).substr(skip);
        ui::TextEditState st = ui::load_text_edit_state(field_id);
        e.text.insert(char_to_byte(e.text, st.cursor), insert);
        st.cursor += core::char_count(insert);
        st.anchor = st.cursor;
        // The field picks its cursor up from this state, so it must be stored before text_editor
        // runs below.
        ui::store_text_edit_state(field_id, st);
        e.dirty = true;
        e.last_edit = clock.steady_now();
        // The text changed outside the field, so it is measured here rather than in the change
        // branch after it.
        measure(e);
      }
      e.completions.clear();
    }
  }

  // Text area.
  const Rect area{{left + 1, top + kEditorHeaderHeight + 1}, {right - 1, std::max(top + kEditorHeaderHeight + 2, text_bottom - 1)}};
  ReviewEditor& e = *editor;
  if (!e.colours) {
    e.colours = std::make_shared<EditorColours>();
    e.gutter_lines = 0;
  }
  if (e.gutter_lines == 0) measure(e);
  const ui::FontId mono = ui::monospace_font(13);
  const float glyph_w = std::max(1.0f, ui::text_width("M", mono));
  // Wide enough for the highest line number: 120 lines need three digits.
  const float gutter_w = glyph_w * static_cast<float>(std::to_string(e.gutter_lines).size());
  const float field_x = 6 + gutter_w + 8;
  const float lines_h = kEditorRowHeight * static_cast<float>(e.gutter_lines);
  const float field_w = std::max(area.width() - field_x - 12, glyph_w * static_cast<float>(e.widest_columns) + 16);
  const float field_h = std::max(area.height() - 12, lines_h + 8);
  ImGui::SetCursorScreenPos(ImVec2(area.min.x, area.min.y));
  ImGui::SetNextWindowContentSize(ImVec2(field_x + field_w + 4, field_h + 4));
  bool jumped = false;
  if (e.goto_line) {
    const float rows = std::max(0.0f, static_cast<float>(*e.goto_line) - 4.0f);
    ImGui::SetNextWindowScroll(ImVec2(-1.0f, kEditorRowHeight * rows));
    // The cursor starts on the line, so the first keys type there.
    std::size_t at = 0;
    // A line number past the end stops at the start of the last line.
    for (std::uint64_t l = 1; l < *e.goto_line; ++l) {
      const std::size_t nl = e.text.find('\n', at);
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    const std::size_t c = core::char_count(std::string_view(e.text).substr(0, at));
    ui::store_text_edit_state(field_id, ui::TextEditState{c, c, 0});
    e.goto_line.reset();
    ui::request_text_editor_focus(field_id);
    // The scroll has just been set for the jump; the caret-following step below would otherwise
    // override it.
    jumped = true;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("##ed_scroll", ImVec2(area.width(), area.height()), false, ImGuiWindowFlags_HorizontalScrollbar);
  ImGui::PopStyleVar();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float scroll_y = ImGui::GetScrollY();
  const float view_h = ImGui::GetWindowHeight();
  {
    // Line numbers of the visible rows only.
    ui::DrawListPainter gp(ImGui::GetWindowDrawList());
    // The rows begin four pixels below the origin, which is taken off before dividing.
    const float first = std::floor(std::max(0.0f, scroll_y - 4) / kEditorRowHeight);
    const auto from = static_cast<std::size_t>(first);
    // Two extra rows cover those cut off at the top and bottom of the view.
    const auto to = std::min(e.gutter_lines, from + static_cast<std::size_t>(view_h / kEditorRowHeight) + 2);
    char digits[24];
    for (std::size_t n = from; n < to; ++n) {
      const int len = std::snprintf(digits, sizeof digits, "%zu", n + 1);
      const float cy = origin.y + 4 + kEditorRowHeight * (static_cast<float>(n) + 0.5f);
      text_right(gp, origin.x + 6 + gutter_w, cy, std::string_view(digits, static_cast<std::size_t>(std::max(len, 0))),
                 mono, muted());
    }
  }
  ui::TextFormat plain;
  plain.font = mono;
  plain.color = primary();
  plain.line_height = kEditorRowHeight;
  const ui::LineSectionSource& sections = e.colours->line_source(e.text, e.syntax, review_code_theme(), plain);
  ui::TextEditorOptions o;
  o.fixed_id = field_id;
  o.format = plain;
  o.line_sections = &sections;
  o.caret_color = primary();
  o.width = field_w;
  o.height = field_h;
  o.code = true;
  o.page_height = view_h;
  o.vertical_keys = true;
  o.enter_inserts_newline = true;
  ImGui::SetCursorScreenPos(ImVec2(origin.x + field_x, origin.y + 4));
  // Compared after the field has run: the view follows the caret only when it moved or the text
  // changed, so scrolling with the wheel is not pulled back.
  const std::size_t cursor_before = ui::load_text_edit_state(field_id).cursor;
  const ui::TextEditorOutput out = ui::text_editor(e.text, o);
  // Keep the caret's row in view as it moves.
  if (!jumped && out.has_focus && (out.changed || out.state.cursor != cursor_before)) {
    const ImVec2 wmin = ImGui::GetWindowPos();
    const float vis_top = wmin.y, vis_bottom = wmin.y + view_h - ImGui::GetStyle().ScrollbarSize;
    if (out.caret_cell.min.y < vis_top) ImGui::SetScrollY(scroll_y - (vis_top - out.caret_cell.min.y));
    else if (out.caret_cell.max.y > vis_bottom) ImGui::SetScrollY(scroll_y + (out.caret_cell.max.y - vis_bottom));
  }
  const bool mouse_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right);
  // The field takes the press it is clicked with: the window counts as hovered all the same.
  const bool pointer_in_field = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                                ImGui::IsMousePosValid() &&
                                io.MousePos.x >= out.rect.min.x && io.MousePos.x <= out.rect.max.x &&
                                io.MousePos.y >= out.rect.min.y && io.MousePos.y <= out.rect.max.y;
  ImGui::EndChild();

  // After the field.
  if (out.changed) {
    const std::size_t lines_before = e.gutter_lines;
    e.gutter_lines = count_lines(e.text);
    // With the same lines, only the cursor's line changed: it alone can widen the field.
    const bool one_line = out.has_focus && e.gutter_lines == lines_before;
    if (!one_line) e.widest_columns = widest_line(e.text);
    e.dirty = true;
    e.last_edit = clock.steady_now();
    e.completion_wanted = false;
    if (out.has_focus) {
      e.cursor = out.state.cursor;
      const std::size_t at = char_to_byte(e.text, e.cursor);
      e.word = word_before(std::string_view(e.text).substr(0, at), e.cursor);
      const std::string_view before = std::string_view(e.text).substr(0, at);
      const std::size_t nl = before.rfind('\n');
      if (one_line) {
        const std::size_t from = nl == std::string_view::npos ? 0 : nl + 1;
        const std::size_t end = e.text.find('\n', from);
        // The width only grows on this path; a line made shorter keeps the old width until the
        // next full scan.
        e.widest_columns = std::max(e.widest_columns, widest_line(std::string_view(e.text).substr(from, end == std::string::npos ? std::string::npos : end - from)));
      }
      // Both positions are zero-based and the second counts characters: in ab, line feed, cd with
      // the cursor after c, the line is 1 and the character 1.
      e.cursor_line = static_cast<std::uint32_t>(count_lines(before) - 1);
      e.cursor_character = static_cast<std::uint32_t>(
          core::char_count(nl == std::string_view::npos ? before : before.substr(nl + 1)));
      if (core::char_count(e.word) < 2) {
        e.completions.clear();
        e.word.clear();
      } else {
        e.completions = word_completions(e.text, e.word);
        e.completion_selected = 0;
        // Raised only for a word of two or more characters; the reset above lowers it on other
        // changes.
        e.completion_wanted = true;
      }
    } else {
      e.completions.clear();
    }
  } else if (mouse_pressed) {
    // A press may have moved the caret, and Tab would then insert the rest of the old word at the
    // new place.
    e.completions.clear();
    e.completion_wanted = false;
  }
  if (!e.completions.empty() && out.has_focus) {
    // Escape then closes the list, not the field's focus.
    ImGui::SetKeyOwner(ImGuiKey_Escape, field_id);
    completion_list(e, Vec2{out.text_origin.x + static_cast<float>(e.cursor_character) * glyph_w,
                            out.text_origin.y + static_cast<float>(e.cursor_line + 1) * kEditorRowHeight + 3});
  }
  if (language_enabled && e.completions.empty() && pointer_in_field) {
    const float dy = io.MousePos.y - out.text_origin.y, dx = io.MousePos.x - out.text_origin.x;
    std::optional<HoverTarget> target;
    // Negative offsets are refused before the casts, as converting a negative float to an unsigned
    // type is undefined.
    if (dy >= 0 && dx >= 0) {
      const auto row = static_cast<std::size_t>(dy / kEditorRowHeight);
      const auto column = static_cast<std::size_t>(dx / glyph_w);
      if (auto word = identifier_at(line_at(e.text, row), column)) {
        target = HoverTarget{std::move(*word), e.rel_path,
                             ScreenPos{io.MousePos.x, out.text_origin.y + static_cast<float>(row) * kEditorRowHeight},
                             static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column),
                             (io.KeyCtrl || io.KeySuper) && mouse_pressed, true};
      }
    }
    hover_or_definition(*this, target, clock);
  }

  if (save) (void)save_editor(*this);
  // Closing destroys the editor that e refers to, so it comes last.
  if (back) (void)close_editor(*this);
}

}  // namespace drav::review
