#pragma once
// The open settings window's state and what a frame of it asks the main window to do.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "agent/relay_client/account/account_job.h"
#include "agent/ui/helpers/settings_filter.h"
#include "app/settings_view/mcp_access.h"
#include "app/window/frame_state.h"
#include "drav/core/channel.h"
#include "settings/settings_record.h"
#include "settings/settings_store.h"

namespace drav::app {

using agent::SettingsPage;

struct ConnectorsPageState;
struct LibraryPageState;

// The relay's account record (GET /v1/me); every field has a default.
struct AccountInfo {
  std::string role, email, plan = "free", plan_status, first_name, last_name, display_name, timezone;
  std::int64_t limit = 0, used = 0, remaining = -1, renews_at = 0, credits_remaining = 0, credits_allotment = 0,
               credits_reset_at = 0, personal_remaining = 0, personal_expires = 0, purchased_this_month = 0,
               spend_limit = 0, auto_reload_pack = 0, created = 0;
  bool auth = false, auto_reload = false, email_results = false;
  std::optional<std::int64_t> voice_seconds_per_day;
};
struct AccountFailure {
  std::uint16_t status = 0;  // 0: no answer, or an answer that did not read
  std::string text;
};
// The account fetch's one message.
struct AccountReply {
  std::optional<std::string> email;  // signed in when the fetch started
  std::expected<AccountInfo, AccountFailure> result;
  bool has_provider_keys = false;
};
// The business-team answer, as far as the page list reads it.
struct TeamInfo {
  bool enabled = false;
};

namespace settings_action {
struct Close {};
struct OpenInEditor {
  std::filesystem::path path;
};
struct OpenShortcutReference {};
struct OpenLink {
  std::string url;
};
struct RestartUpdateCheck {};
struct EditLibraryFile {
  std::filesystem::path path;
};
struct RunLibraryPrompt {
  std::string name;
};
// What an account page asks of the main window (sign-in finished, and the like).
struct SettingsRequest {
  std::string kind;
  std::string value;
};
}  // namespace settings_action

struct SettingsAction {
  std::variant<settings_action::Close, settings_action::OpenInEditor, settings_action::OpenShortcutReference,
               settings_action::OpenLink, settings_action::RestartUpdateCheck, settings_action::EditLibraryFile,
               settings_action::RunLibraryPrompt, settings_action::SettingsRequest>
      value;
  template <class T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
};

struct SettingsView {
  // The working copy the rows edit, and the record it started from: a commit writes only the
  // fields that differ between the two onto the newest record.
  settings::DravSettings settings;
  settings::DravSettings base;
  // The snapshot the copy was last taken from; another commit replaces it.
  settings::SettingsSnapshot seen;
  SettingsPage page = SettingsPage::Account;
  std::string search;

  // The account pages' shared data.
  std::optional<std::string> account_email;
  relay::AccountJob<AccountReply> account_fetch;
  std::optional<AccountInfo> account;
  std::optional<std::string> account_error;
  bool account_loaded = false;
  bool account_refetched = false;
  bool has_provider_keys = false;
  std::optional<TeamInfo> team;
  bool team_fetch_started = false;

  // The Account page's block.
  relay::AccountJob<std::expected<void, std::string>> resend_verification_job;
  std::optional<std::string> verification_status;
  // The result e-mails section's block.
  relay::AccountJob<std::expected<std::optional<bool>, std::string>> email_results_job;
  relay::AccountJob<std::string> test_email_job;  // the status text of the outcome
  std::optional<bool> email_results_choice;
  std::optional<std::string> email_status;

  // Copied in by the main window before each frame; the Features page's channel note.
  UpdateStatus update_status;
  std::string channel_note;

  // The Profiles page's "Other apps (MCP server)" add field and its last notice.
  std::string mcp_new_folder;
  std::optional<McpNotice> mcp_notice;

  // The Connectors page's view state, made on its first frame.
  std::shared_ptr<ConnectorsPageState> connectors;
  // The Library page's state, made on its first frame, and the focused pane's working folder,
  // copied in by the main window before each frame.
  std::shared_ptr<LibraryPageState> library;
  std::optional<std::filesystem::path> working_folder;
};

}  // namespace drav::app
