/*
 * Turns settings text into a DravSettings record and back, through type descriptions that tie JSON
 * names to members. Reading tries a strict description first and falls back to a lenient one that
 * drops bad keybindings and logs them; both bring the zoom into range. The descriptions are
 * function-local statics, built on first use and shared from then on.
 */
#include "settings/settings_record.h"

#include <cmath>

#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "drav/core/utf8.h"

namespace drav::settings {
namespace {

// Limits for a finite zoom; both ends are themselves allowed.
constexpr float kZoomMin = 0.8f;
constexpr float kZoomMax = 1.5f;

// Set while a commit only checks whether the file on disk reads.
thread_local bool t_quiet_keybindings = false;

void log_keybinding_ignored(std::string_view reason, std::optional<std::string_view> action = std::nullopt,
                            std::optional<std::string_view> chord = std::nullopt) {
  // The flag is per thread, so a check on one thread does not hide events from a real read on
  // another.
  if (t_quiet_keybindings) return;
  core::write_log_line(keybinding_ignored_line(reason, action, chord));
}

// Adapter for json::read_with. It returns no error whatever the value is, so bad keybindings alone
// do not make the settings file unreadable.
std::optional<std::string> read_keybindings_field(const json::Value& value, Keybindings& out) {
  out = keybindings_from_json(value);
  return std::nullopt;
}

// Example: 0.5 becomes 0.8, 2.0 becomes 1.5, and NaN or either infinity becomes 1.0.
void clamp_zoom(DravSettings& s) {
  // Tested first because NaN compares false with both limits and would pass through unchanged.
  if (!std::isfinite(s.zoom)) {
    s.zoom = 1.0f;
  } else if (s.zoom < kZoomMin) {
    s.zoom = kZoomMin;
  } else if (s.zoom > kZoomMax) {
    s.zoom = kZoomMax;
  }
}

}  // namespace

// Builds one JSON object on a single line, leaving out action and chord when they are absent.
// Example: reason not_a_string, action copy and chord 5 give
// {"event":"keybinding_ignored","reason":"not_a_string","action":"copy","chord":"5"}.
std::string keybinding_ignored_line(std::string_view reason, std::optional<std::string_view> action,
                                    std::optional<std::string_view> chord) {
  constexpr std::size_t kShownChars = 80;
  std::string line = "{\"event\":\"keybinding_ignored\",\"reason\":";
  core::append_json_string(line, reason);
  if (action) {
    line += ",\"action\":";
    // Cut before escaping, so a long name from the user's file cannot swell the log line; escapes
    // may still make the written form longer than 80 characters.
    core::append_json_string(line, core::truncate_chars(*action, kShownChars));
  }
  if (chord) {
    line += ",\"chord\":";
    core::append_json_string(line, core::truncate_chars(*chord, kShownChars));
  }
  line += "}";
  return line;
}

// These words are the spelling used in the settings text, so renaming one changes how files
// already saved are read.
const json::TypeDesc& json_desc(json::Tag<ThemePreference>) {
  static const json::TypeDesc d = json::words<ThemePreference>("ThemePreference", {"dark", "light", "system"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<CursorShape>) {
  static const json::TypeDesc d = json::words<CursorShape>("CursorShape", {"bar", "block", "underline"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<PermissionPolicy>) {
  static const json::TypeDesc d =
      json::words<PermissionPolicy>("PermissionPolicy", {"always_ask", "agent_decides"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<HarnessSettings>) {
  static const json::TypeDesc d = json::record<HarnessSettings>("HarnessSettings")
                                      .field<&HarnessSettings::log>("log", json::defaulted)
                                      .field<&HarnessSettings::derive>("derive", json::defaulted)
                                      .field<&HarnessSettings::guards>("guards", json::defaulted)
                                      .field<&HarnessSettings::compaction>("compaction", json::defaulted)
                                      .field<&HarnessSettings::settled>("settled", json::defaulted)
                                      .field<&HarnessSettings::prompts>("prompts", json::defaulted)
                                      .field<&HarnessSettings::tools>("tools", json::defaulted)
                                      .field<&HarnessSettings::events>("events", json::defaulted)
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<McpFolderGrant>) {
  static const json::TypeDesc d = json::record<McpFolderGrant>("McpFolderGrant")
                                      .field<&McpFolderGrant::path>("path")
                                      .field<&McpFolderGrant::edit>("edit", json::defaulted)
                                      .field<&McpFolderGrant::run>("run", json::defaulted)
                                      .done();
  return d;
}

// As a tuple the record is an array, not an object with names, so the order accepted_at, version
// is part of the saved format.
const json::TypeDesc& json_desc(json::Tag<ConsentRecord>) {
  static const json::TypeDesc d = json::record<ConsentRecord>("ConsentRecord")
                                      .field<&ConsentRecord::accepted_at>("accepted_at")
                                      .field<&ConsentRecord::version>("version")
                                      .as_tuple()
                                      .done();
  return d;
}

namespace {

// The record's one field list. With `lenient_keybindings` the `keybindings` value goes
// through keybindings_from_json; without, it must be a map of strings (the fast path).
json::TypeDesc build_settings_desc(bool lenient_keybindings) {
  using S = DravSettings;
  auto b = json::record<S>("DravSettings");
  b.field<&S::harness>("harness", json::defaulted)
      .field<&S::theme>("theme", json::defaulted)
      .field<&S::zoom>("zoom", json::defaulted)
      .field<&S::font_size>("font_size", json::defaulted)
      .field<&S::show_block_dividers>("show_block_dividers", json::defaulted)
      .field<&S::compact_block_header>("compact_block_header", json::defaulted)
      .field<&S::dim_inactive_panes>("dim_inactive_panes", json::defaulted)
      .field<&S::cursor_type>("cursor_type", json::defaulted)
      .field<&S::cursor_blink>("cursor_blink", json::defaulted)
      .field<&S::tools_open>("tools_open", json::defaulted)
      .field<&S::tools_view>("tools_view", json::defaulted);
  // Either branch adds the field at the same place, between tools_view and
  // autodetect_shell_in_agent, so the two variants differ only in how its value is read.
  if (lenient_keybindings) {
    b.field<&S::keybindings>("keybindings", json::defaulted, json::read_with(&read_keybindings_field));
  } else {
    b.field<&S::keybindings>("keybindings", json::defaulted);
  }
  b.field<&S::autodetect_shell_in_agent>("autodetect_shell_in_agent", json::defaulted)
      .field<&S::show_input_hints>("show_input_hints", json::defaulted)
      .field<&S::thinking_auto_open>("thinking_auto_open", json::defaulted)
      .field<&S::rules_enabled>("rules_enabled", json::defaulted)
      .field<&S::voice_enabled>("voice_enabled", json::defaulted)
      .field<&S::voice_cloud_consent>("voice_cloud_consent", json::defaulted)
      .field<&S::tg_link_consent>("tg_link_consent", json::defaulted)
      .field<&S::connector_consent>("connector_consent", json::defaulted)
      .field<&S::ai_ghost>("ai_ghost", json::defaulted)
      .field<&S::default_model_base>("default_model_base", json::defaulted)
      .field<&S::default_model_full_terminal>("default_model_full_terminal", json::defaulted)
      .field<&S::max_blocks>("max_blocks", json::defaulted)
      .field<&S::notif_toast_secs>("notif_toast_secs", json::defaulted)
      .field<&S::show_help_block>("show_help_block", json::defaulted)
      .field<&S::agent_first>("agent_first", json::defaulted)
      .field<&S::ssh_melt>("ssh_melt", json::defaulted)
      .field<&S::beta_updates>("beta_updates", json::defaulted)
      .field<&S::sync_conversations>("sync_conversations", json::defaulted)
      .field<&S::desktop_control>("desktop_control", json::defaulted)
      .field<&S::auto_reload_credits>("auto_reload_credits", json::defaulted)
      .field<&S::perm_edits>("perm_edits", json::defaulted)
      .field<&S::perm_commands>("perm_commands", json::defaulted)
      .field<&S::ask_readonly_commands>("ask_readonly_commands", json::defaulted)
      .field<&S::mcp_folders>("mcp_folders", json::defaulted)
      .after_read(&clamp_zoom);
  // clamp_zoom was attached after the branch, so a zoom out of range is corrected whichever
  // variant read the file.
  return b.done();
}

// Serves only the first attempt in read_settings_text; the description tagged for DravSettings
// itself is the lenient one.
const json::TypeDesc& strict_keybindings_desc() {
  static const json::TypeDesc d = build_settings_desc(false);
  return d;
}

}  // namespace

const json::TypeDesc& json_desc(json::Tag<DravSettings>) {
  static const json::TypeDesc d = build_settings_desc(true);
  return d;
}

DravSettings default_settings() { return DravSettings{}; }

std::string default_model_auto() { return "auto"; }

std::vector<McpFolderGrant> clone_folder_grants(const std::vector<McpFolderGrant>& grants) { return grants; }

// Null gives an empty map with no event; another value that is not an object gives an empty map
// and one event. Example: {"copy":"ctrl+c","paste":7} keeps copy and logs paste with the chord 7.
Keybindings keybindings_from_json(const json::Value& value) {
  Keybindings out;
  if (value.is_null()) return out;
  if (!value.is_object()) {
    log_keybinding_ignored("not_an_object");
    return out;
  }
  for (const auto& [action, chord] : value.items()) {
    // A bad entry costs only itself, and the rest are still read. Its JSON is dumped compactly on
    // one line, with invalid UTF-8 replaced, because the default handler would throw and end the
    // read.
    if (!chord.is_string()) {
      // The value is no text: its JSON stands for the chord.
      log_keybinding_ignored("not_a_string", action, chord.dump(-1, ' ', false, json::Value::error_handler_t::replace));
      continue;
    }
    // Any string is kept, even an empty one; whether it is a usable chord is not decided here.
    out[action] = chord.get<std::string>();
  }
  return out;
}

json::ReadResult<Keybindings> keybindings_from_json(std::string_view text) {
  auto value = json::parse_value(text);
  // Only text that does not parse is an error; parsed JSON of the wrong shape gives an empty map,
  // as in the other overload.
  if (!value) return std::unexpected(std::move(value.error()));
  return keybindings_from_json(*value);
}

json::ReadResult<DravSettings> read_settings_text(std::string_view text) {
  // Nearly every file holds only string chords: read those without the lenient detour. A
  // file the strict form refuses is read again leniently, which gives the same record, the
  // same events, or the real error.
  DravSettings fast;
  // The strict read does not go through keybindings_from_json and so logs no ignored entries; a
  // file that needs both reads reports them once. Example: "keybindings":{"copy":5} is refused
  // here, then read below with copy left out. What the failed attempt put in `fast` is dropped.
  if (json::read_text(strict_keybindings_desc(), text, &fast)) return fast;
  return json::from_json<DravSettings>(text);
}

// Bad keybindings alone still give true, since the lenient read accepts them; the result is false
// only when that second read fails too.
bool settings_text_reads(std::string_view text) {
  // Has to be set before the read, because the lenient retry inside it would otherwise log the
  // ignored entries of a file that is only being checked.
  t_quiet_keybindings = true;
  const bool ok = read_settings_text(text).has_value();
  t_quiet_keybindings = false;
  return ok;
}

// The zoom clamp is tied to reading, so the record is written with the zoom it holds.
std::string write_settings_text(const DravSettings& settings) { return json::to_json_pretty(settings); }

json::ReadResult<HarnessSettings> read_harness_settings(std::string_view text) {
  return json::from_json<HarnessSettings>(text);
}

// Unlike the settings record, where each field has a default, a grant has to name its path; only
// edit and run may be left out.
json::ReadResult<McpFolderGrant> read_mcp_folder_grant(std::string_view text) {
  return json::from_json<McpFolderGrant>(text);
}
std::string write_mcp_folder_grant(const McpFolderGrant& grant) { return json::to_json_pretty(grant); }

}  // namespace drav::settings
