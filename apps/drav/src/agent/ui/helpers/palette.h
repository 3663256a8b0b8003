#pragma once
// The agent interface's shared tones, light and dark; one place so that every row, card and
// menu agrees on them.
#include "drav/ui/color.h"

namespace drav::agent {

inline ui::Rgba primary_text_color() { return ui::themed(ui::rgb(0x17, 0x18, 0x1B), ui::rgb(0xE6, 0xE6, 0xE6)); }
inline ui::Rgba secondary_text_color() { return ui::themed(ui::rgb(0x5F, 0x61, 0x67), ui::rgb(0x9B, 0x9B, 0x9B)); }
// Placeholders and the faintest hints.
inline ui::Rgba faint_text_color() { return ui::themed(ui::rgb(108, 110, 116), ui::rgb(105, 105, 105)); }
inline ui::Rgba accent_colour() { return ui::themed(ui::rgb(0x02, 0x26, 0xFB), ui::rgb(0x81, 0x93, 0xFF)); }
// Slash commands, warnings and billing notes.
inline ui::Rgba pink_colour() { return ui::themed(ui::rgb(173, 33, 102), ui::rgb(244, 114, 182)); }
inline ui::Rgba success_colour() { return ui::themed(ui::rgb(15, 110, 42), ui::rgb(180, 250, 114)); }
inline ui::Rgba danger_colour() { return ui::themed(ui::rgb(192, 39, 44), ui::rgb(224, 85, 85)); }
// Hairlines between rows and around the prompt box.
inline ui::Rgba rule_colour() { return ui::themed(ui::rgb(216, 217, 220), ui::rgb(30, 30, 30)); }
inline ui::Rgba outline_colour() { return ui::themed(ui::rgb(213, 214, 218), ui::rgb(42, 42, 42)); }
inline ui::Rgba selected_fill_colour() { return ui::themed(ui::rgb(228, 232, 255), ui::rgb(7, 12, 44)); }
inline ui::Rgba hover_wash_colour() { return ui::themed(ui::rgb(237, 237, 239), ui::rgb(42, 42, 42)); }

}  // namespace drav::agent
