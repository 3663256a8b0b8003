#pragma once
// The user's settings record as stored in settings.json: every field has a default, so an
// empty, partial or older file still loads.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/record.h"
#include "drav/core/result.h"

namespace drav::settings {

enum class ThemePreference : std::uint8_t { Dark, Light, System };
enum class CursorShape : std::uint8_t { Bar, Block, Underline };
enum class PermissionPolicy : std::uint8_t { AlwaysAsk, AgentDecides };

struct HarnessSettings {
  std::string log = "live";
  bool derive = true;
  bool guards = true;
  bool compaction = true;
  bool settled = true;
  bool prompts = true;
  bool tools = true;
  bool events = true;
  friend bool operator==(const HarnessSettings&, const HarnessSettings&) = default;
};

struct McpFolderGrant {
  std::string path;
  bool edit = false;
  bool run = false;
  friend bool operator==(const McpFolderGrant&, const McpFolderGrant&) = default;
};

// Stored as [accepted_at, version].
struct ConsentRecord {
  std::uint64_t accepted_at = 0;  // seconds since 1970
  std::uint32_t version = 0;
  friend bool operator==(const ConsentRecord&, const ConsentRecord&) = default;
};

// Action identifier to chord text, in ascending byte order.
using Keybindings = std::map<std::string, std::string>;

struct DravSettings {
  HarnessSettings harness;
  ThemePreference theme = ThemePreference::Dark;
  float zoom = 1.0f;
  float font_size = 15.0f;
  bool show_block_dividers = true;
  bool compact_block_header = false;
  bool dim_inactive_panes = false;
  CursorShape cursor_type = CursorShape::Bar;
  bool cursor_blink = true;
  bool tools_open = false;
  std::string tools_view;
  Keybindings keybindings;
  bool autodetect_shell_in_agent = true;
  bool show_input_hints = true;
  bool thinking_auto_open = true;
  bool rules_enabled = true;
  bool voice_enabled = true;
  std::optional<ConsentRecord> voice_cloud_consent;
  std::optional<ConsentRecord> tg_link_consent;
  std::map<std::string, std::uint32_t> connector_consent;
  bool ai_ghost = true;
  std::string default_model_base = "auto";
  std::string default_model_full_terminal = "auto";
  std::uint64_t max_blocks = 5000;
  float notif_toast_secs = 6.0f;
  bool show_help_block = true;
  bool agent_first = true;
  bool ssh_melt = true;
  bool beta_updates = false;
  bool sync_conversations = true;
  bool desktop_control = false;
  bool auto_reload_credits = false;
  PermissionPolicy perm_edits = PermissionPolicy::AlwaysAsk;
  PermissionPolicy perm_commands = PermissionPolicy::AlwaysAsk;
  bool ask_readonly_commands = false;
  std::vector<McpFolderGrant> mcp_folders;
  friend bool operator==(const DravSettings&, const DravSettings&) = default;
};

DravSettings default_settings();
std::string default_model_auto();
std::vector<McpFolderGrant> clone_folder_grants(const std::vector<McpFolderGrant>& grants);

// The `keybinding_ignored` diagnostic line. An entry's action and chord text come from the
// user's file: each is cut to 80 characters and written as a JSON string, so the line names
// the entry without letting it shape the line.
std::string keybinding_ignored_line(std::string_view reason, std::optional<std::string_view> action = std::nullopt,
                                    std::optional<std::string_view> chord = std::nullopt);

// Lenient reading of the `keybindings` value: null is empty; another non-object is empty and
// logs `keybinding_ignored` ("not_an_object"); entries that are not strings are dropped with
// reason "not_a_string"; a later repeated key wins.
Keybindings keybindings_from_json(const json::Value& value);
// The same from text; fails only when the text is not valid JSON.
json::ReadResult<Keybindings> keybindings_from_json(std::string_view text);

// The whole text as one settings record (object or array form, only whitespace after it).
json::ReadResult<DravSettings> read_settings_text(std::string_view text);
// Whether the text reads as a settings record; logs nothing.
bool settings_text_reads(std::string_view text);
// The pretty layout: two-space indent, table order, no final newline.
std::string write_settings_text(const DravSettings& settings);

json::ReadResult<HarnessSettings> read_harness_settings(std::string_view text);
json::ReadResult<McpFolderGrant> read_mcp_folder_grant(std::string_view text);
std::string write_mcp_folder_grant(const McpFolderGrant& grant);

const json::TypeDesc& json_desc(json::Tag<ThemePreference>);
const json::TypeDesc& json_desc(json::Tag<CursorShape>);
const json::TypeDesc& json_desc(json::Tag<PermissionPolicy>);
const json::TypeDesc& json_desc(json::Tag<HarnessSettings>);
const json::TypeDesc& json_desc(json::Tag<McpFolderGrant>);
const json::TypeDesc& json_desc(json::Tag<ConsentRecord>);
const json::TypeDesc& json_desc(json::Tag<DravSettings>);

}  // namespace drav::settings
