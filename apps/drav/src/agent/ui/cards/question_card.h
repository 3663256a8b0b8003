#pragma once
// The pieces of the agent questions card: the question text with its time-out note, the
// numbered option rows with the free-text "Other…" row, and the number squares.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "drav/ui/painter.h"

namespace drav::agent {

void draw_question_text(std::string_view question, std::optional<std::string_view> time_limit, bool open);

// Updates the selection and the typed text; an answer given in this frame goes into `answer`.
void draw_plan_question_card(std::span<const std::string> options, std::uint32_t card_id,
                             std::optional<std::size_t>& selected, std::string& typed,
                             std::optional<std::string>& answer);

void draw_option_number(ui::Painter& p, std::size_t number, ui::Vec2 centre);

}  // namespace drav::agent
