#pragma once
// Placement and words of the window's cards and panels: the sign-in card, the cloud jobs
// panel, the export notice, and prompt templates filled from the launcher.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace drav::app {

struct SignInCardPlacement {
  float left = 0, top = 0, width = 0, max_height = 0;
  float close_x = 0, close_y = 0;  // top-left of the 22 x 22 close button
};
// From the window's screen rectangle and the card's height in the previous frame (0: unknown).
SignInCardPlacement sign_in_card_placement(float left, float top, float right, float bottom, float last_height);

// "Signed in as {}" with the trimmed e-mail, or "Signed in".
std::string signed_in_notice(std::string_view email);

// 40 % of the window's width, at most 320.
float cloud_jobs_panel_width(float window_width);

// "{} bytes", "{} KB" or "{} MB" with one decimal.
std::string export_size_text(std::uint64_t bytes);
std::string export_done_notice(const std::filesystem::path& bundle, std::uint64_t bytes);

// Each "{{name}}" and then each "{{ name }}", in name order; unknown placeholders stay.
std::string fill_prompt_placeholders(const std::string& text, const std::map<std::string, std::string>& values);

}  // namespace drav::app
