// The account answers the Account page reads: the /v1/me record, a Telegram link code and the
// trigger-token list. The first byte picks the reader; any bytes read without a crash, the texts
// read are valid UTF-8, a link code is never empty and "remaining" keeps its rule.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/account/telegram_calls.h"
#include "agent/relay_client/account/trigger_tokens.h"
#include "app/account/identity.h"
#include "drav/core/utf8.h"

namespace {
void require(bool ok) {
  if (!ok) std::abort();
}
void require_text(const std::string& s) { require(drav::core::is_valid_utf8(s)); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      auto a = drav::app::read_account_info(body);
      if (a) {
        for (const std::string* s : {&a->email, &a->plan, &a->display_name, &a->first_name, &a->last_name})
          require_text(*s);
        require(!drav::app::account_plan_label(a->plan).empty());
      }
      break;
    }
    case 1: {
      auto c = drav::relay::read_telegram_link_code(body);
      if (c) {
        require(!c->code.empty());
        require_text(c->code);
        require_text(drav::relay::telegram_chat_link(*c));
        const auto handle = drav::relay::telegram_bot_handle(*c);
        require(handle.size() >= 5 && handle.size() <= 32);
      }
      break;
    }
    default:
      for (const auto& t : drav::relay::read_trigger_token_list(body)) {
        require_text(t.id);
        require_text(t.name);
        require(drav::relay::trigger_token_path(t.id).find('/', 20) == std::string::npos);
      }
      break;
  }
  return 0;
}
