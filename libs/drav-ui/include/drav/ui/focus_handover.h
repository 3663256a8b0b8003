#pragma once
// Handing the keyboard to a text field that asks for it. The keys typed after the input that
// opens such a field (a chord, a click, a menu row) belong to that field, also when it first
// draws or takes the focus some frames later on a busy machine: until it holds the keyboard
// the window keeps them back, so none reaches a pane, a prompt or a running program meanwhile.
#include <chrono>

struct ImGuiContext;

namespace drav::ui {

// The input just handled opens something whose text field asks for the keyboard.
void hand_keys_to_coming_field();

// The text field that text_field() draws next asks for the keyboard: it takes it in that
// call, and the keys typed from now on wait for it.
void focus_next_text_field();

// For the window's key delivery, before the toolkit's frame: whether the keys that came wait
// for a field. While they wait, keys and characters handed to the toolkit but not yet taken
// by it are kept back as well, and go back to it in order when the wait ends. A wait ends
// when the field holds the keyboard, at a click in a later frame than the opening input, or
// when no field has taken the keyboard after `kFieldWait` and ten frames (the opening failed).
bool keys_wait_for_field(std::chrono::steady_clock::time_point now);
inline constexpr std::chrono::milliseconds kFieldWait{2000};

// For a field drawn straight with the toolkit, by its id, as text_field() does it: whether it
// asks for the keyboard in this frame (focus_next_text_field() asked for the field drawn
// next, or the keys wait for this field and it does not hold the keyboard yet: a field first
// drawn clipped, as a new floating area's is, takes it a frame later); then, before it,
// focus_field() hands it the keyboard as it draws, and after it field_drawn() ends the wait
// once it holds the keyboard.
bool field_asks_for_keyboard(unsigned field_id);
void focus_field(unsigned field_id);
void field_drawn(unsigned field_id, bool holds_keyboard);

// The keyboard goes where the focus ring is: when the ring moves onto a text field, by Tab
// or by the arrow keys, the field takes the keyboard in the frame the ring lands on it (the
// toolkit alone does so for Tab only: after an arrow, typed text went nowhere).
// And one Escape closes one thing: an Escape that closes the toolkit's topmost popup (a
// message's menu) is spent on it, so the pane under the popup does not act on it too.
// Installed once on each toolkit context the window or a test makes.
void keyboard_follows_focus_ring(ImGuiContext* ctx);

// A window with a focus ring opens: the keyboard starts where it does on the window's first
// opening, whatever the ring held when it last closed (the Escape that closed it can leave the
// toolkit's focus on a list's frame, from which Tab finds no next stop and Enter acts on
// nothing): no ring until a key shows one, Tab begins at the first stop, and a control that
// holds the keyboard keeps it.
void keyboard_starts_afresh();

// Inside a child area, before it ends: when the area itself holds the focus ring (Tab stops on
// it as a whole), the ring is drawn just inside its edge; the toolkit draws it outside, where
// the neighbours drawn later cover it.
void draw_area_focus_ring();

// Whether the last item drawn shows the focus ring: it has the keyboard navigation's focus and
// the ring is shown (a click hides it, a navigation key shows it again). Only such an item may
// act on Enter or Space.
bool last_item_shows_focus_ring();

}  // namespace drav::ui
