/*
 * Registers the hooks through which the relay client reads team tab configs and marks config files
 * as seen, also on an account reset.
 */
#include "app/services/team_share.h"

#include <memory>

#include "agent/relay_client/turn/turn_start.h"
#include "app/tabs/tab_config.h"
#include "settings/hooks.h"

namespace drav::app {

void install_team_shared_hooks() {
  relay::set_team_tab_config_reader(
      [](std::string_view text, const std::filesystem::path& path) -> std::shared_ptr<const void> {
        auto config = parse_tab_config(text);
        if (!config) return nullptr;
        // The parser sees only the text, so the path is added here.
        config->path = path;
        return std::make_shared<const TabConfig>(std::move(*config));
      });
  relay::set_config_files_seen_hook(relay::mark_config_files_seen);
  settings::set_account_reset_hook(settings::AccountResetStep::ConfigFilesSeen, relay::mark_config_files_seen);
}

}  // namespace drav::app
