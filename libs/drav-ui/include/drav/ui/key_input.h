#pragma once
// Reading this frame's keys. The frame's input reaches the toolkit before widgets run, so
// consuming a key means owning it for the rest of the frame: no later widget sees the press.
#include <cstdint>
#include <optional>

namespace drav::ui {

// Modifier bits of key_modifiers and consume_key (the toolkit's ImGuiMod_* values).
int ctrl_modifier();
int shift_modifier();
int alt_modifier();
int super_modifier();

// Whether the held modifiers match `wanted`: every wanted modifier is held; Alt and Shift may
// also be held unasked, Ctrl and Super may not.
bool modifiers_match(int held, int wanted);
// The modifiers held this frame.
int held_modifiers();

// Takes this frame's presses (repeats included) of the key (an ImGuiKey) when the held
// modifiers match; true when there was one. A key another widget took is not seen.
bool consume_key(int key, int wanted_modifiers);
// A press of the key this frame (repeats included), whatever the modifiers; left in place.
bool key_pressed(int key);

// The widget that holds the keyboard (the toolkit's active id), if any.
std::optional<std::uint32_t> focused_widget_id();

}  // namespace drav::ui
