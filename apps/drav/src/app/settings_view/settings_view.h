#pragma once
// The open settings window's state and what a frame of it asks the main window to do.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "agent/relay_client/account/account_job.h"
#include "agent/relay_client/account/telegram_calls.h"
#include "agent/relay_client/account/trigger_tokens.h"
#include "agent/ui/helpers/settings_filter.h"
#include "app/account/account_record.h"
#include "app/settings_view/mcp_access.h"
#include "app/settings_view/profile_state.h"
#include "app/settings_view/security_state.h"
#include "app/settings_view/team_state.h"
#include "app/window/frame_state.h"
#include "drav/core/channel.h"
#include "drav/core/result.h"
#include "settings/settings_record.h"
#include "settings/settings_store.h"

namespace drav::app {

using agent::SettingsPage;

struct ConnectorsPageState;
struct KnowledgePageState;
struct ShortcutsPageState;
struct ProviderKeysState;
struct AuthForm;
struct LibraryPageState;

// The account fetch's one message.
struct AccountReply {
  std::optional<std::string> email;  // signed in when the fetch started
  std::expected<AccountInfo, AccountFailure> result;
  bool has_provider_keys = false;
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
  SettingsView() = default;
  // Out of line: with two settings records and every page's state, the view's move and destroy
  // code is slow to compile, and every file that reads this header would build it again.
  SettingsView(SettingsView&&) noexcept;
  SettingsView& operator=(SettingsView&&) noexcept;
  ~SettingsView();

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
  // The Team page's block.
  TeamPageState team_page;
  // The Billing and Usage page's block: 0 "Overview", 1 "Usage history".
  std::uint8_t billing_tab = 0;
  std::int64_t selected_pack = 400;
  bool pack_seeded = false;
  bool custom_amount_mode = false;
  std::string custom_amount_text;

  // The Account page's block.
  relay::AccountJob<Status> resend_verification_job;
  std::optional<std::string> verification_status;
  // The result e-mails section's block.
  relay::AccountJob<Result<std::optional<bool>>> email_results_job;
  relay::AccountJob<std::string> test_email_job;  // the status text of the outcome
  std::optional<bool> email_results_choice;
  std::optional<std::string> email_status;
  // The Telegram approvals section's block; tg_linked is none until a check answers.
  // Messages hold the flag in an optional (always set): GCC 12 warns falsely on a bare bool.
  relay::AccountJob<Result<std::optional<bool>>> tg_check_job;
  relay::AccountJob<Result<relay::TelegramLinkCode>> tg_link_job;
  relay::AccountJob<Status> tg_consent_job;
  relay::AccountJob<Result<std::optional<bool>>> tg_unlink_job;
  std::optional<bool> tg_linked;
  std::optional<std::string> tg_check_error;
  std::optional<relay::TelegramLinkCode> tg_link_code;
  std::optional<std::string> tg_status;
  bool tg_checked_once = false;
  // The cloud triggers section's block. A new token's value lives only here.
  relay::AccountJob<Result<std::vector<relay::TriggerTokenMeta>>> trigger_list_job;
  relay::AccountJob<Result<relay::CreatedTriggerToken>> trigger_create_job;
  relay::AccountJob<Status> trigger_revoke_job;
  std::optional<std::vector<relay::TriggerTokenMeta>> trigger_tokens;
  // The list's row texts and the example request, made once rather than every frame.
  std::vector<std::string> trigger_token_rows;
  std::string trigger_example;
  std::optional<std::string> trigger_list_error;
  bool trigger_list_requested = false;
  std::string trigger_name_draft;
  struct NewTriggerToken {
    std::string token, name;
  };
  std::optional<NewTriggerToken> new_trigger_token;
  std::optional<std::string> trigger_status;

  // The Profile page's block.
  ProfileBlock profile;
  // The Security page's block.
  SecurityBlock security;

  // Copied in by the main window before each frame; the Features page's channel note.
  UpdateStatus update_status;
  std::string channel_note;
  // The desktop's theme as last asked, for the Appearance page's "System" description.
  std::optional<bool> system_light;

  // The Profiles page's "Other apps (MCP server)" add field and its last notice.
  std::string mcp_new_folder;
  std::optional<McpNotice> mcp_notice;

  // The Connectors page's view state, made on its first frame.
  std::shared_ptr<ConnectorsPageState> connectors;
  // The Knowledge page's job and last answer; dropped whenever another page is drawn.
  std::shared_ptr<KnowledgePageState> knowledge_page;
  // The Keyboard shortcuts page's search and capture; kept while the window is open.
  std::shared_ptr<ShortcutsPageState> shortcuts;
  // The AI page's provider keys: statuses, typed keys, the pending check and its message.
  std::shared_ptr<ProviderKeysState> provider_keys;
  // The Account page's embedded sign-in while nobody is signed in; made when first drawn.
  std::shared_ptr<AuthForm> sign_in_form;
  // The e-mail of a sign-in that form completed, until the window is told of it.
  std::optional<std::string> sign_in_to_announce;
  // The Library page's state, made on its first frame, and the focused pane's working folder,
  // copied in by the main window before each frame.
  std::shared_ptr<LibraryPageState> library;
  std::optional<std::filesystem::path> working_folder;
};

}  // namespace drav::app
