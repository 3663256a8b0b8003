#pragma once
// The tab_configs folder: seeding, upgrades of older files, loading, the default marker,
// new files from the template.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/tabs/tab_config.h"

namespace drav::app {

struct TabConfigLoadError {
  std::string file_name;
  std::string message;
};

// What the folder's configs looked like when read: each .toml file's name, size and change
// time, by name. A save in the editor or on disk changes it.
struct TabConfigFolderStamp {
  struct Entry {
    std::string name;
    std::uintmax_t size = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries;
  bool operator==(const TabConfigFolderStamp&) const = default;
};

struct LoadedTabConfigs {
  std::vector<TabConfig> configs;
  std::vector<TabConfigLoadError> errors;
  TabConfigFolderStamp stamp;  // taken before the files were read
};

struct LegacyCustomisations {
  std::optional<std::string> name;
  std::vector<std::pair<std::string, std::string>> pane_directories;
};

extern const char* const kAgentSessionTemplate;
extern const char* const kAgentLocalServerTemplate;
extern const char* const kNewTabConfigTemplate;

std::filesystem::path tab_configs_dir();
std::filesystem::path default_tab_config_path();

LoadedTabConfigs load_tab_configs();
// Lists the folder and asks for each config file's size and time; reads no file.
TabConfigFolderStamp stamp_tab_config_folder();
std::optional<std::filesystem::path> read_default_tab_config();
void write_default_tab_config(const std::optional<std::filesystem::path>& path);
std::optional<std::filesystem::path> new_tab_config_file();

std::optional<std::filesystem::path> free_tab_config_path(const std::filesystem::path& folder,
                                                          const std::string& stem);
std::string render_config_template(const std::string& tmpl, const LegacyCustomisations& keep);
std::string strip_docs_lines(const std::string& text);
std::string toml_string_literal(const std::string& text);
std::vector<std::pair<std::string, std::string>> pane_directories_to_keep(const std::vector<PaneNode>& panes);

// Lower-cased byte order, a prefix first.
bool name_less(const std::string& a, const std::string& b);

}  // namespace drav::app
