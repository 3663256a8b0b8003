#pragma once
// Drawing pieces the Account page's sections share: their colour roles and painted lines.
#include <string_view>

#include "drav/ui/color.h"
#include "drav/ui/font_id.h"

namespace drav::app {

ui::Rgba account_primary();
ui::Rgba account_muted_text();
ui::Rgba account_warning_text();
ui::Rgba account_accent();

void account_space(float h);
// One line painted at the cursor (through the settings painter, so tests see it).
void account_painted_line(std::string_view text, ui::FontId font, ui::Rgba colour);
// "⚠ text" in the warning colour, level with a "Retry" button after it; true on its click.
bool account_warning_with_retry(std::string_view id, std::string_view text);
// Wrapped text at most `max_width` wide.
void account_wrapped(std::string_view text, float size, ui::Rgba colour, float max_width);

}  // namespace drav::app
