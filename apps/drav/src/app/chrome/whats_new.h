#pragma once
// The what's-new sheet: the release notes compiled into the program, by section, with the
// version, the earlier releases and the links to the site.
#include <span>
#include <string_view>

namespace drav::app {

struct ReleaseNotes {
  std::string_view version;
  std::string_view date;
  std::span<const std::string_view> new_features, improvements, bug_fixes;
};

const ReleaseNotes& current_release_notes();
std::span<const ReleaseNotes> earlier_releases();

// The site's pages behind the sheet's links.
std::string_view website_url();
std::string_view code_host_url();

// One section: its heading and one bulleted row per note; nothing when there are no notes.
// Answers whether it drew anything.
bool release_notes_section(std::string_view emoji, std::string_view title, std::span<const std::string_view> notes);

// Escape closes the sheet before it is drawn; so does its cross. Links and the version copy
// leave it open.
void show_whats_new_window(bool& open, bool escape_pressed);

}  // namespace drav::app
