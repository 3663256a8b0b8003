#pragma once
// The profile picture kept on this computer: choosing, checking, cropping, scaling and storing
// it, removing it, and the Profile page's photo row.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_view/settings_view.h"
#include "drav/core/result.h"

namespace drav::app {

inline constexpr std::uint64_t kMaxPhotoFileBytes = 5'242'880;
inline constexpr int kStoredPhotoSide = 256;

// Scales a square of 8-bit RGBA pixels with a three-lobe Lanczos filter, the horizontal pass
// first, in premultiplied alpha. Rows lie `row_pixels` apart (at least `side`), so a square
// inside a wider picture is read in place.
std::vector<std::uint8_t> lanczos_scale_rgba(const std::uint8_t* rgba, int side, int out_side, int row_pixels = 0);

// Decodes the file's bytes, cuts the centred square, scales it to at most 256 and encodes the
// PNG; the failure text otherwise.
Result<std::string> profile_photo_png(const std::vector<std::uint8_t>& bytes);
PhotoOutcome store_profile_photo(const std::filesystem::path& source, std::string_view account_folder);
// The picture the user picked: DRAV_TEST_AVATAR trimmed, else the dialog; none when cancelled.
std::optional<std::filesystem::path> pick_photo_path(std::string& failure);
PhotoOutcome choose_profile_photo(std::string_view account_folder);
// The photo row of the Profile page's Account card, and the polls of its jobs.
void profile_photo_row(SettingsView& view);
void poll_photo_job(SettingsView& view);
void poll_photo_removal(SettingsView& view);

}  // namespace drav::app
