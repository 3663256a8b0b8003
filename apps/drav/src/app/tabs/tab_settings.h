#pragma once
// How the window shows its tabs; tab_settings.json in the configuration folder.
#include <cstdint>
#include <filesystem>
#include <string>

#include "drav/core/json/record.h"

namespace drav::app {

enum class ViewAs : std::uint8_t { Panes, Tabs };
enum class TabItem : std::uint8_t { FocusedSession, Summary };
enum class Density : std::uint8_t { Compact, Expanded };
enum class PrimaryInfo : std::uint8_t { Command, WorkingDirectory, Branch };

// Member defaults are those of a readable file that lacks the key.
struct TabSettings {
  bool use_vertical_tabs = false;
  ViewAs view_as = ViewAs::Panes;
  TabItem tab_item = TabItem::FocusedSession;
  Density density = Density::Expanded;
  PrimaryInfo primary_info = PrimaryInfo::Command;
  PrimaryInfo compact_subtitle = PrimaryInfo::WorkingDirectory;
  bool show_details_on_hover = true;
  std::uint32_t layout_version = 0;
  friend bool operator==(const TabSettings&, const TabSettings&) = default;
};

const json::TypeDesc& json_desc(json::Tag<TabSettings>);

// The values used when no file can be read.
TabSettings no_file_tab_settings();

std::filesystem::path tab_settings_path();
TabSettings load_tab_settings();
void save_tab_settings(const TabSettings& settings);
// The pretty file text.
std::string tab_settings_text(const TabSettings& settings);

}  // namespace drav::app
