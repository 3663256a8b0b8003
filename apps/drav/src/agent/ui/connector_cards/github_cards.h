#pragma once
// The GitHub cards' shared choices, kept apart from drawing so tests read them directly.
#include <string>
#include <string_view>

#include "agent/ui/connector_cards/card_kit.h"

namespace drav::cards {

struct Badge {
  std::string text;
  ui::Rgba colour;
  bool operator==(const Badge&) const = default;
};

// "open" green, "merged" purple, "closed" red, anything else muted (exact comparison).
ui::Rgba github_state_color(std::string_view state);
Badge run_status_badge(std::string_view status, std::string_view conclusion);
// The pill of a changed file's status.
Badge changed_file_badge(std::string_view status);
// The title and subtitle of a GitHub kind.
struct CardTitles {
  std::string title;
  std::string subtitle;
};
CardTitles github_titles(std::string_view kind, const json::Value& result);

void draw_diff_stat(CardUi& ui, const json::Value& obj);
void draw_body_excerpt(CardUi& ui, const json::Value& obj, std::string_view member);
void draw_changed_file_row(CardUi& ui, const json::Value& file);

}  // namespace drav::cards
