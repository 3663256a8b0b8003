/*
 * Checks which settings pages pass the filter, first as whole listings by section and then one
 * step at a time. A page must match the search text, and Team must in addition be allowed by the
 * team flag or be the page already shown. The listing helper walks the sections in their fixed
 * order, so the tests pin the order of the pages as well as the choice.
 */
#include "agent/ui/helpers/settings_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace drav::agent {
namespace {

// Section title -> the titles of its passing pages, sections with none left out, as the
// settings window lists them.
std::vector<std::pair<std::string, std::vector<std::string>>> listing(std::string_view search,
                                                                      std::optional<SettingsPage> shown,
                                                                      std::optional<bool> team) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const auto& section : settings_sections()) {
    std::vector<std::string> titles;
    // The braces fill a SettingsFilter in the order pages, search, shown page, team flag.
    for (auto p : section_matching_pages({section.pages, search, shown, team}))
      titles.emplace_back(settings_page_title(p));
    if (!titles.empty()) out.emplace_back(std::string(section.title), std::move(titles));
  }
  return out;
}

using Listing = std::vector<std::pair<std::string, std::vector<std::string>>>;

// A team flag that is unset hides the page just as false does. When allowed, Team comes last in
// the Account section.
TEST(SettingsFilter, EmptySearchListsEveryPageButTeamWithoutTheFlag) {
  const Listing no_team = {
      {"Account", {"Account", "Profile", "Security", "Billing and Usage"}},
      {"Workspace",
       {"Appearance", "AI", "Knowledge", "Profiles", "Features", "Connectors", "Library", "SSH", "Keyboard shortcuts"}},
      {"Drav", {"Referrals", "Privacy", "About"}},
  };
  EXPECT_EQ(listing("", std::nullopt, std::nullopt), no_team);
  EXPECT_EQ(listing("", SettingsPage::AI, false), no_team);
  Listing with_team = no_team;
  with_team[0].second.push_back("Team");
  EXPECT_EQ(listing("", std::nullopt, true), with_team);
}

// The match ignores case and may fall anywhere in the title: "a" finds "Library" and "ssh" finds
// "SSH". Having Team open gets it past a missing or false flag, but not past the search, so "xyz"
// still lists nothing.
TEST(SettingsFilter, SearchTable) {
  struct Case {
    std::string_view search;
    std::optional<SettingsPage> shown;
    std::optional<bool> team;
    Listing want;
  };
  const Case cases[] = {
      {"pro", std::nullopt, true, {{"Account", {"Profile"}}, {"Workspace", {"Profiles"}}}},
      {"team", std::nullopt, std::nullopt, {}},
      {"team", SettingsPage::Team, std::nullopt, {{"Account", {"Team"}}}},
      {"", SettingsPage::Team, false, {{"Account", {"Account", "Profile", "Security", "Billing and Usage", "Team"}},
                                       {"Workspace", {"Appearance", "AI", "Knowledge", "Profiles", "Features",
                                                      "Connectors", "Library", "SSH", "Keyboard shortcuts"}},
                                       {"Drav", {"Referrals", "Privacy", "About"}}}},
      {"xyz", SettingsPage::Team, true, {}},
      {"a", std::nullopt, true,
       {{"Account", {"Account", "Billing and Usage", "Team"}},
        {"Workspace", {"Appearance", "AI", "Features", "Library", "Keyboard shortcuts"}},
        {"Drav", {"Referrals", "Privacy", "About"}}}},
      {"keyboard s", std::nullopt, std::nullopt, {{"Workspace", {"Keyboard shortcuts"}}}},
      {"ssh", std::nullopt, std::nullopt, {{"Workspace", {"SSH"}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(listing(c.search, c.shown, c.team), c.want) << c.search;
}

TEST(SettingsFilter, NextPageKeepsItsPlace) {
  const auto account = settings_sections()[0];
  // "s" matches two of the Account pages, "Security" at index 2 and "Billing and Usage" at index
  // 3.
  const SettingsFilter f{account.pages, "s", std::nullopt, true};
  std::size_t pos = 0;
  EXPECT_EQ(next_matching_settings_page(f, pos), static_cast<std::uint8_t>(SettingsPage::Security));
  // The position is left one past the match, so the next call goes on from there and does not find
  // the same page again.
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(next_matching_settings_page(f, pos), static_cast<std::uint8_t>(SettingsPage::BillingAndUsage));
  EXPECT_EQ(next_matching_settings_page(f, pos), kNoSettingsPage);
  // Asking again after the end gives the same answer, so a caller can loop until kNoSettingsPage
  // without keeping count.
  EXPECT_EQ(next_matching_settings_page(f, pos), kNoSettingsPage);
  EXPECT_EQ(settings_page_title(SettingsPage::About), "About");
  // Pins the number itself, so adding or moving a page ahead of About shows up here.
  EXPECT_EQ(static_cast<int>(SettingsPage::About), 16);
}

}  // namespace
}  // namespace drav::agent
