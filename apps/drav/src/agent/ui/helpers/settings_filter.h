#pragma once
// Which pages of a settings section the page list shows for the search text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace drav::agent {

enum class SettingsPage : std::uint8_t {
  Account = 0, Profile, Security, Appearance, AI, Connectors, Library, Profiles, Features, KeyboardShortcuts,
  Knowledge, Referrals, Privacy, SSH, BillingAndUsage, Team, About,
};
inline constexpr std::uint8_t kNoSettingsPage = 255;

// "Account" … "About": the text that is searched and shown.
std::string_view settings_page_title(SettingsPage page);
// The same in lower case, as searches compare it.
std::string_view settings_page_title_lower(SettingsPage page);

struct SettingsSection {
  std::string_view title;
  std::span<const SettingsPage> pages;
};
// "Account", "Workspace", "Drav", in the order the window shows them.
std::span<const SettingsSection> settings_sections();

struct SettingsFilter {
  std::span<const SettingsPage> pages;  // the section's pages
  std::string_view search;              // trimmed and lower-cased by the window
  std::optional<SettingsPage> shown;    // the page being shown
  std::optional<bool> account_team;     // the loaded account answer's team flag; none while not loaded
};

// The next page from `position` on that passes, leaving `position` after it; 255 at the end.
std::uint8_t next_matching_settings_page(const SettingsFilter& filter, std::size_t& position);
std::vector<SettingsPage> section_matching_pages(const SettingsFilter& filter);

}  // namespace drav::agent
