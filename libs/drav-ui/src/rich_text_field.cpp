/*
 * Wraps text_editor as a multi-line field whose height follows its wrapped text. Each frame the
 * text is laid out to find the height, the editor runs at that fixed size, and its result is
 * copied into the output along with the caret's row and the Tab state.
 */
#include "drav/ui/rich_text_field.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

namespace drav::ui {

// Either order works: the cursor goes to `to`, so from > to selects backwards. Equal values just
// place the caret.
void focus_rich_text_field(std::uint32_t id, std::size_t from, std::size_t to) {
  TextEditState st = load_text_edit_state(id);
  st.anchor = from;
  st.cursor = to;
  store_text_edit_state(id, st);
  request_text_editor_focus(id);
}

namespace {

float field_width(const RichTextFieldOptions& o) {
  // At least 1, so a full row in the layout never yields a zero or negative wrap width.
  return o.width > 0 ? o.width : std::max(1.0f, ImGui::GetContentRegionAvail().x);
}

}  // namespace

// Kept between calls to reuse its buffers, so every field that varies is set again below.
float rich_text_field_height(std::string_view text, const RichTextFieldOptions& o) {
  // The job the editor builds for the same text, so the editor's own layout is a cache hit.
  thread_local LayoutJob job;
  job.text.assign(text);
  job.sections.clear();
  if (o.runs && !o.runs->empty()) job.sections.assign(o.runs->begin(), o.runs->end());
  else job.sections.push_back(TextSection{0, text.size(), o.format});
  job.wrap_width = field_width(o);
  const auto galley = layout_text(job);
  // Empty text still gets one row: with line_height 0 and font size 16, the height is at least 16.
  const float row_h = o.format.line_height > 0 ? o.format.line_height : o.format.font.size;
  return std::max(galley->size().y, row_h);
}

RichTextFieldOutput rich_text_field(std::string& text, const RichTextFieldOptions& o) {
  RichTextFieldOutput out;
  const float width = field_width(o);
  const float height = rich_text_field_height(text, o);

  // Read before the editor runs, as the editor may change the focus itself.
  const bool focused_before = text_editor_has_focus(o.id);
  const bool tab = focused_before && ImGui::IsKeyPressed(ImGuiKey_Tab, ImGuiKeyOwner_Any, ImGuiInputFlags_Repeat);

  TextEditorOptions eo;
  eo.fixed_id = o.id;
  eo.hint = focused_before ? o.hint : std::string_view{};
  eo.format = o.format;
  eo.hint_color = o.hint_color;
  eo.caret_color = o.caret_color;
  eo.caret_width = o.caret_width;
  eo.selection_color = o.selection_color;
  eo.width = width;
  eo.height = height;
  eo.enter_inserts_newline = true;
  eo.vertical_keys = true;
  eo.read_only = o.read_only;
  eo.text_sections = o.runs && !o.runs->empty() ? o.runs : nullptr;
  const TextEditorOutput e = text_editor(text, eo);

  out.id = e.id;
  out.changed = e.changed;
  out.has_focus = e.has_focus;
  out.pasted_line_break = e.pasted_line_break;
  // Reports a Tab pressed in an already focused field that left the text unchanged, so the caller
  // can act on it.
  out.tab_swallowed = tab && !e.changed;
  out.cursor = e.state.cursor;
  out.anchor = e.state.anchor;
  out.rect = e.rect;
  out.text_origin = e.text_origin;
  out.caret = e.caret_cell;
  if (e.galley && !e.galley->rows().empty()) {
    out.cursor_row = e.galley->row_of(e.state.cursor);
    out.row_count = std::max<std::size_t>(1, e.galley->rows().size());
  }
  return out;
}

}  // namespace drav::ui
