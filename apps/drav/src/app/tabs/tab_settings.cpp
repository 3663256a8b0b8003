/*
 * Loads and saves the tab display settings as JSON, through descriptors that tie enum values and
 * struct members to the words in the file. Reading never fails for the caller: an unreadable or
 * malformed file yields the values of no_file_tab_settings. A file whose content cannot be used is
 * moved to a free .corrupt name, by the load when its JSON does not parse and by the save when it
 * is not UTF-8. The outcome of a write is passed on to the settings code's record of unsaved
 * files.
 */
#include "app/tabs/tab_settings.h"

#include <system_error>

#include "app/tabs/file_util.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/log.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"
#include "settings/unsaved_files.h"

namespace drav::app {

namespace fs = std::filesystem;

// The words follow the order of the enumerators, here and in the three descriptors below, so a new
// enumerator needs its word at the same position. The static is built once, on first use.
const json::TypeDesc& json_desc(json::Tag<ViewAs>) {
  static const json::TypeDesc d = json::words<ViewAs>("ViewAs", {"panes", "tabs"});
  return d;
}
const json::TypeDesc& json_desc(json::Tag<TabItem>) {
  static const json::TypeDesc d = json::words<TabItem>("TabItem", {"focused_session", "summary"});
  return d;
}
const json::TypeDesc& json_desc(json::Tag<Density>) {
  static const json::TypeDesc d = json::words<Density>("Density", {"compact", "expanded"});
  return d;
}
const json::TypeDesc& json_desc(json::Tag<PrimaryInfo>) {
  static const json::TypeDesc d =
      json::words<PrimaryInfo>("PrimaryInfo", {"command", "working_directory", "branch"});
  return d;
}

// These names are the file format: a renamed key would no longer be found in existing files, and
// its member would fall back to the default.
const json::TypeDesc& json_desc(json::Tag<TabSettings>) {
  static const json::TypeDesc d = json::record<TabSettings>("TabSettings")
                                      .field<&TabSettings::use_vertical_tabs>("use_vertical_tabs", json::defaulted)
                                      .field<&TabSettings::view_as>("view_as", json::defaulted)
                                      .field<&TabSettings::tab_item>("tab_item", json::defaulted)
                                      .field<&TabSettings::density>("density", json::defaulted)
                                      .field<&TabSettings::primary_info>("primary_info", json::defaulted)
                                      .field<&TabSettings::compact_subtitle>("compact_subtitle", json::defaulted)
                                      .field<&TabSettings::show_details_on_hover>("show_details_on_hover",
                                                                                  json::defaulted)
                                      .field<&TabSettings::layout_version>("layout_version", json::defaulted)
                                      .no_array_form()
                                      .done();
  return d;
}

// Differs from the member defaults on purpose of the caller's case: no file means vertical tabs
// and layout version 1, while a readable file that lacks these keys gets false and 0.
TabSettings no_file_tab_settings() {
  TabSettings s;
  s.use_vertical_tabs = true;
  s.layout_version = 1;
  return s;
}

fs::path tab_settings_path() { return settings::config_dir() / "tab_settings.json"; }

namespace {

// The first free of name.corrupt, name.corrupt.1 … name.corrupt.99; none when all are taken.
std::optional<fs::path> free_corrupt_name(const fs::path& path) {
  for (int i = 0; i < 100; ++i) {
    // Starts from the original path on each round. Changing the previous candidate instead would
    // turn tab_settings.corrupt.1 into tab_settings.corrupt.corrupt.2.
    fs::path candidate = path;
    candidate.replace_extension(i == 0 ? "corrupt" : "corrupt." + std::to_string(i));
    if (!path_taken(candidate)) return candidate;
  }
  return std::nullopt;
}

// Never replaces an earlier copy: a name taken in the meantime fails the rename.
void set_aside(const fs::path& path) {
  auto target = free_corrupt_name(path);
  if (!target) return;
  (void)rename_no_replace(path, *target);  // the caller checks whether the file is still there
}

}  // namespace

TabSettings load_tab_settings() {
  auto path = tab_settings_path();
  auto text = core::read_utf8_file(path);
  // A read failure of any kind leaves the file where it is; only text that was read but does not
  // parse is set aside.
  if (!text) return no_file_tab_settings();
  auto read = json::from_json<TabSettings>(*text);
  if (!read) {
    set_aside(path);
    return no_file_tab_settings();
  }
  TabSettings s = *read;
  // Version 0 means the key was absent or zero. Such a file has its density and compact subtitle
  // overridden: {"density":"compact"} loads as Expanded with version 1, while the same file with
  // "layout_version":1 stays Compact.
  if (s.layout_version == 0) {
    s.density = Density::Expanded;
    s.compact_subtitle = PrimaryInfo::WorkingDirectory;
  }
  s.layout_version = std::max<std::uint32_t>(s.layout_version, 1);
  return s;
}

std::string tab_settings_text(const TabSettings& settings) { return json::to_json_pretty(settings); }

void save_tab_settings(const TabSettings& settings) {
  auto path = tab_settings_path();
  // A file that is not UTF-8 is still the user's; keep it under a .corrupt name rather than
  // overwrite it.
  if (auto text = core::read_utf8_file(path); !text && text.error().kind == IoKind::InvalidData) {
    set_aside(path);
    std::error_code ec;
    // Still there means the move failed or no .corrupt name was free. The save is then given up,
    // because writing would destroy the user's file.
    if (fs::exists(path, ec)) return;
  }
  const std::string name = path.filename().string();
  const core::WriteResult written = core::replace_file_atomically(path, tab_settings_text(settings));
  if (written) return settings::note_file_saved(name);
  log::warn("drav::files", "could not write " + path.string() + ": " +
                               std::string(core::write_stage_name(written.error().stage)) + " " +
                               std::string(io_kind_name(written.error().kind)));
  settings::note_file_unsaved(path, written.error());
}

}  // namespace drav::app
