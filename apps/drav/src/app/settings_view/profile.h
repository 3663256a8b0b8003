#pragma once
// The Profile page: the names and time zone the relay keeps, and the save bar.
#include <optional>
#include <string>
#include <string_view>

#include "app/settings_view/settings_view.h"

namespace drav::app {

void profile_page(SettingsView& view);

// Fills the buffers once from a loaded record and takes the save's answer. Each frame of the
// signed-in page, before the cards.
void drive_profile_block(SettingsView& view);
// A trimmed buffer differs from the record's field as stored; never without a loaded record.
bool profile_dirty(const ProfileBlock& block, const std::optional<AccountInfo>& account, bool account_loaded);
// The identity card's name line; empty when nothing is typed ("Add your name below" shows).
std::string profile_name_line(const ProfileBlock& block);
// Empty, "UTC", or a text with "/" and no space.
bool timezone_well_formed(std::string_view timezone);
// The save bar's status: the text after the mark, and whether it is the saved mark.
struct ProfileStatusLine {
  enum Kind { None, Saved, Failed, Clean } kind = None;
  std::string text;
};
ProfileStatusLine profile_status_line(const std::optional<std::string>& status, bool dirty);
// Starts the save with copies of the four buffers as they stand.
void start_profile_save(ProfileBlock& block);

}  // namespace drav::app
