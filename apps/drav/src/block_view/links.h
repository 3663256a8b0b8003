#pragma once
// Paths printed by a command that exist on disk, found in one line of plain output.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::block_view {

struct OutputLink {
  std::string path;
  std::size_t start = 0;  // byte offsets into the line, half-open; quotes included
  std::size_t end = 0;
  bool is_dir = false;  // a symbolic link never counts as a folder
  friend bool operator==(const OutputLink&, const OutputLink&) = default;
};

// Where the resolution looks for the home folder; the real environment by default.
struct LinkEnv {
  std::optional<std::string> home;
  std::optional<std::string> userprofile;
  static LinkEnv from_process();
};

// The first word is exactly one of the listing programs whose output is bare names.
bool is_listing_command(std::string_view command);

std::optional<OutputLink> resolve_link_target(std::string_view candidate,
                                              std::string_view block_folder,
                                              const LinkEnv& env = LinkEnv::from_process());

std::vector<OutputLink> find_links_in_line(std::string_view text, std::string_view block_folder,
                                           bool allow_bare_names,
                                           const LinkEnv& env = LinkEnv::from_process());

// The link whose span holds the byte offset, or null.
const OutputLink* link_at_offset(const std::vector<OutputLink>& links, std::size_t offset);

// "Ctrl+Click to open" for a file, "...in file manager" for a folder.
std::string link_tooltip(const OutputLink& link);

}  // namespace drav::block_view
