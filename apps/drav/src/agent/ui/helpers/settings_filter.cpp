/*
 * Holds the settings pages, grouped into sections, and picks those that match the search. A caller
 * takes a section's pages, puts them in a filter, and either steps through the matches by position
 * or collects them all at once.
 */
#include "agent/ui/helpers/settings_filter.h"

namespace drav::agent {
namespace {

using P = SettingsPage;
// The order here is the order shown, which is separate from the enum's numbering. Each page
// belongs to exactly one section.
constexpr P kAccountPages[] = {P::Account, P::Profile, P::Security, P::BillingAndUsage, P::Team};
constexpr P kWorkspacePages[] = {P::Appearance, P::AI,      P::Knowledge, P::Profiles,         P::Features,
                                 P::Connectors, P::Library, P::SSH,       P::KeyboardShortcuts};
constexpr P kDravPages[] = {P::Referrals, P::Privacy, P::About};
constexpr SettingsSection kSections[] = {
    {"Account", kAccountPages}, {"Workspace", kWorkspacePages}, {"Drav", kDravPages}};

// Indexed by the SettingsPage value, so the order must follow the enum. The assert below checks
// only the count, not the order.
constexpr std::string_view kTitles[] = {
    "Account",  "Profile",  "Security",           "Appearance", "AI",        "Connectors",
    "Library",  "Profiles", "Features",           "Keyboard shortcuts",       "Knowledge",
    "Referrals", "Privacy", "SSH",                "Billing and Usage",        "Team",
    "About"};
static_assert(std::size(kTitles) == 17);
// The titles are ASCII; lowered once here, a search costs no allocation per page.
constexpr std::string_view kLowerTitles[] = {
    "account",  "profile",  "security",           "appearance", "ai",        "connectors",
    "library",  "profiles", "features",           "keyboard shortcuts",       "knowledge",
    "referrals", "privacy", "ssh",                "billing and usage",        "team",
    "about"};
static_assert(std::size(kLowerTitles) == 17);

bool passes(const SettingsFilter& f, SettingsPage page) {
  // Matches any part of the title, so "pro" finds both Profile and Profiles. The search text must
  // already be lower case, as it is compared unchanged.
  if (!f.search.empty() && settings_page_title_lower(page).find(f.search) == std::string_view::npos)
    return false;
  if (page != P::Team) return true;
  // Team is listed only when the loaded account says so, or while it is the page being shown; an
  // account not yet loaded counts as no. The search applies to it as well.
  return f.account_team.value_or(false) || f.shown == P::Team;
}

}  // namespace

std::string_view settings_page_title(SettingsPage page) {
  const auto i = static_cast<std::size_t>(page);
  return i < std::size(kTitles) ? kTitles[i] : std::string_view();
}

std::string_view settings_page_title_lower(SettingsPage page) {
  const auto i = static_cast<std::size_t>(page);
  return i < std::size(kLowerTitles) ? kLowerTitles[i] : std::string_view();
}

std::span<const SettingsSection> settings_sections() { return kSections; }

std::uint8_t next_matching_settings_page(const SettingsFilter& filter, std::size_t& position) {
  while (position < filter.pages.size()) {
    // Moves past the page before testing it, so the next call goes on after a match instead of
    // returning it again.
    const SettingsPage page = filter.pages[position++];
    if (passes(filter, page)) return static_cast<std::uint8_t>(page);
  }
  return kNoSettingsPage;
}

std::vector<SettingsPage> section_matching_pages(const SettingsFilter& filter) {
  std::vector<SettingsPage> out;
  std::size_t position = 0;
  // Compares with the end marker rather than testing for zero, because Account has the value 0.
  for (std::uint8_t p; (p = next_matching_settings_page(filter, position)) != kNoSettingsPage;)
    out.push_back(static_cast<SettingsPage>(p));
  return out;
}

}  // namespace drav::agent
