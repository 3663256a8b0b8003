#pragma once
// The dialog frame lives with the toolkit so the prompt helpers below the window draw through
// it too; the window's own code keeps its short names.
#include "drav/ui/dialog_frame.h"

namespace drav::app {

using ui::DialogArea;
using ui::DialogContents;
using ui::DialogFrameStyle;
using ui::DialogKind;
using ui::DialogLayer;
using ui::DialogResponse;
using ui::FrameShadow;
using ui::ThemedColor;
using ui::dialog_button;
using ui::dialog_frame_style;
using ui::hold_contents_width;
using ui::keep_inside_screen;
using ui::kDialogKindCount;
using ui::pop_sheet_control_colours;
using ui::push_sheet_control_colours;
using ui::sheet_space;
using ui::sheet_text;
using ui::show_styled_window;
using ui::toast_outline_color;

}  // namespace drav::app
