/*
 * Lets the mouse select text across a run of labels and copies it with Ctrl+C. An area is built by
 * calling begin_label_selection_area, then selectable_label for each label in reading order, then
 * end_label_selection_area. All three share one SelectionMemory in temp memory, where one
 * selection exists at a time, tied to the area it was started in. The state, text and clear
 * functions read or change that same record.
 */
#include "drav/ui/label_selection.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <vector>

#include "drav/ui/key_input.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/text_layout.h"

namespace drav::ui {
namespace {

// Compares by label first, then by character, so std::min and std::max put a selection in reading
// order whichever way it was dragged.
struct Place {
  std::size_t label = 0;
  std::size_t ch = 0;
  auto operator<=>(const Place&) const = default;
};

// Shares ownership of the galley, so its text can still be copied after the caller lets go of it.
struct ShownLabel {
  std::shared_ptr<const Galley> galley;
  Vec2 origin;
};

struct SelectionMemory {
  std::uint32_t area = 0;  // the area holding the selection, 0 for none
  Place anchor, focus;
  bool in_progress = false;
  std::optional<Vec2> press, latest;
  // The labels of the area being built this frame, and those of the selection's area as
  // last shown (for copy).
  std::uint32_t building = 0;
  // Cleared at the start of every area, hence the separate copy kept for the selection's own area.
  std::vector<ShownLabel> labels;
  std::vector<ShownLabel> selection_labels;
  bool pressed_label = false;
};

SelectionMemory& memory() { return temp_get_or_insert(ImHashStr("##label_selection"), SelectionMemory{}); }

// Joins labels with a newline. With labels "abc" and "de", from {0, 1} to {1, 1} gives "bc", a
// newline, then "d". The bound on labels.size() covers a selection whose end lies past the labels
// now shown.
std::string text_between(const std::vector<ShownLabel>& labels, Place lo, Place hi) {
  std::string out;
  for (std::size_t i = lo.label; i <= hi.label && i < labels.size(); ++i) {
    const Galley& g = *labels[i].galley;
    const std::size_t from = i == lo.label ? lo.ch : 0;
    const std::size_t to = i == hi.label ? hi.ch : g.char_count();
    if (i != lo.label) out.push_back('\n');
    const std::size_t b0 = g.byte_of(from), b1 = g.byte_of(to);
    if (b1 > b0) out.append(g.job().text, b0, b1 - b0);
  }
  return out;
}

}  // namespace

void begin_label_selection_area(std::uint32_t area_id) {
  SelectionMemory& m = memory();
  m.building = area_id;
  m.labels.clear();
  m.pressed_label = false;
}

// A label's index is its position in the call order, so a label added or removed before it changes
// what a stored Place refers to.
void selectable_label(const std::shared_ptr<const Galley>& galley, Vec2 origin, Rgba selection_colour) {
  if (!galley) return;
  SelectionMemory& m = memory();
  const std::size_t index = m.labels.size();
  m.labels.push_back({galley, origin});
  const Vec2 size = galley->size();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const Vec2 rel{mouse.x - origin.x, mouse.y - origin.y};
  const bool inside = rel.x >= 0 && rel.y >= 0 && rel.x <= size.x && rel.y <= size.y;
  if (inside && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::IsWindowHovered()) {
    m.area = m.building;
    // Anchor and focus start equal, which counts as no selection until the drag moves focus to
    // another character.
    m.anchor = m.focus = Place{index, galley->char_at(rel)};
    m.in_progress = true;
    m.press = Vec2{mouse.x, mouse.y};
    m.pressed_label = true;
  }
  // Only the height is tested, so a drag past the left or right edge still follows the row.
  // Between labels the focus stays where it last was.
  if (m.in_progress && m.area == m.building && rel.y >= 0 && rel.y <= size.y) m.focus = Place{index, galley->char_at(rel)};
  ImDrawList* list = ImGui::GetWindowDrawList();
  // The highlight is drawn before the galley so that the glyphs lie on top of it.
  if (m.area == m.building && m.anchor != m.focus) {
    const Place lo = std::min(m.anchor, m.focus), hi = std::max(m.anchor, m.focus);
    if (index >= lo.label && index <= hi.label) {
      const std::size_t from = index == lo.label ? lo.ch : 0;
      const std::size_t to = index == hi.label ? hi.ch : galley->char_count();
      for (const Rect& r : galley->range_rects(from, to))
        list->AddRectFilled(ImVec2(origin.x + r.min.x, origin.y + r.min.y), ImVec2(origin.x + r.max.x, origin.y + r.max.y),
                            selection_colour.packed());
    }
  }
  galley->paint(list, origin);
}

void end_label_selection_area() {
  SelectionMemory& m = memory();
  if (m.area != m.building) {
    m.building = 0;
    return;
  }
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  if (m.in_progress) {
    m.latest = Vec2{mouse.x, mouse.y};
    // Release ends the drag but keeps anchor and focus, so the selection stays for copying.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) m.in_progress = false;
  } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !m.pressed_label && ImGui::IsWindowHovered()) {
    // A press elsewhere in the area drops the selection.
    m.anchor = m.focus = Place{};
    m.area = 0;
  }
  // Must come before the copy below, since selected_label_text reads this list.
  m.selection_labels = m.labels;
  // The key is consumed only when there is something to copy and no widget is active, which leaves
  // Ctrl+C to a text field being edited.
  if (m.anchor != m.focus && ImGui::GetActiveID() == 0 && consume_key(ImGuiKey_C, ImGuiMod_Ctrl))
    ImGui::SetClipboardText(selected_label_text().c_str());
  m.building = 0;
}

LabelSelectionState label_selection_state() {
  const SelectionMemory* m = temp_get<SelectionMemory>(ImHashStr("##label_selection"));
  if (!m) return {};
  LabelSelectionState s;
  s.in_progress = m->in_progress;
  // The press and latest positions are reported only during a drag; the stored values outlive it.
  s.press = m->in_progress ? m->press : std::nullopt;
  s.latest = m->in_progress ? m->latest : std::nullopt;
  s.has_selection = m->area != 0 && m->anchor != m->focus;
  return s;
}

std::string selected_label_text() {
  const SelectionMemory* m = temp_get<SelectionMemory>(ImHashStr("##label_selection"));
  if (!m || m->area == 0 || m->anchor == m->focus) return {};
  return text_between(m->selection_labels, std::min(m->anchor, m->focus), std::max(m->anchor, m->focus));
}

void clear_label_selection() {
  if (SelectionMemory* m = temp_get<SelectionMemory>(ImHashStr("##label_selection"))) {
    m->area = 0;
    m->anchor = m->focus = Place{};
    m->in_progress = false;
  }
}

}  // namespace drav::ui
