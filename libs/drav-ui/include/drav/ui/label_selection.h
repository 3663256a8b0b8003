#pragma once
// Selecting the text of plain labels with the pointer: the labels laid out in one selection
// area join one selection, so a drag can run across several of them; copy takes its text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "drav/ui/painter.h"

namespace drav::ui {

class Galley;

struct LabelSelectionState {
  bool in_progress = false;  // the primary button is held on a drag that started on a label
  std::optional<Vec2> press;  // where the drag began
  std::optional<Vec2> latest; // where the pointer is now
  bool has_selection = false;
};

// Starts and ends an area whose labels share one selection (the area's id in the id stack).
void begin_label_selection_area(std::uint32_t area_id);
void end_label_selection_area();

// A selectable label: paints the galley at origin, with its selected part highlighted.
void selectable_label(const std::shared_ptr<const Galley>& galley, Vec2 origin, Rgba selection_colour);

// The selection of the current context, read by the panes (in progress, press, latest).
LabelSelectionState label_selection_state();
// The selected text, labels joined by line feeds in the order they were shown.
std::string selected_label_text();
void clear_label_selection();

}  // namespace drav::ui
