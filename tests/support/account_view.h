// The signed-in Account page scene the page's tests, tools and bench draw: a Pro account whose
// record has answered, with the Telegram state given (none: its check has not answered yet),
// and 50 trigger tokens.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings_view/account_page.h"

namespace drav::test {

inline app::SettingsView signed_in_account_view(std::optional<bool> tg_linked) {
  app::SettingsView view;
  view.account_email = "ada@example.com";
  app::AccountInfo a;
  a.email = "ada@example.com";
  a.plan = "pro";
  a.credits_remaining = 1234;
  view.account = a;
  view.account_loaded = true;
  view.tg_checked_once = true;
  view.tg_linked = tg_linked;
  view.trigger_list_requested = true;
  std::vector<relay::TriggerTokenMeta> tokens;
  for (int i = 0; i < 50; ++i)
    tokens.push_back({"tt_" + std::to_string(1000 + i), "Pipeline " + std::to_string(i), 1700000000u + 3600u * unsigned(i)});
  view.trigger_tokens = std::move(tokens);
  return view;
}

}  // namespace drav::test
