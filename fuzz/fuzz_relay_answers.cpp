// Answers of the relay's HTTP side: the cloud jobs listing, the account's /v1/me body, the
// protocol header and the sign-in answers. The first byte picks the reader; any bytes read
// without a crash, read texts are valid UTF-8, and a protocol number prints back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/channel/turn_channel.h"
#include "app/account/auth_requests.h"
#include "app/account/identity.h"
#include "app/chrome/cloud_jobs.h"
#include "drav/core/utf8.h"

namespace {
void require_text(const std::string& s) {
  if (!drav::core::is_valid_utf8(s)) std::abort();
}
void require_text(const std::optional<std::string>& s) {
  if (s) require_text(*s);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 7) {
    case 0: {
      auto jobs = drav::app::parse_cloud_jobs(body);
      if (jobs)
        for (const auto& j : *jobs) {
          require_text(j.id);
          require_text(j.status);
          require_text(j.title);
          require_text(j.repo);
          require_text(j.created_at);
        }
      break;
    }
    case 1: {
      auto answer = drav::app::read_account_info(body);
      if (answer) {
        require_text(answer->display_name);
        require_text(answer->first_name);
        require_text(answer->last_name);
        require_text(answer->email);
      }
      break;
    }
    case 3: {
      const auto a = drav::app::read_device_start_answer(body);
      require_text(a.user_code);
      require_text(a.device_token);
      require_text(a.activate_url);
      require_text(a.message);
      break;
    }
    case 4: {
      const auto a = drav::app::read_device_poll_answer(body);
      require_text(a.status);
      require_text(a.token);
      require_text(a.email);
      require_text(a.message);
      break;
    }
    case 5: {
      const auto a = drav::app::read_auth_answer(body);
      require_text(a.token);
      require_text(a.error);
      require_text(a.message);
      for (const auto& p : drav::app::read_providers_answer(body)) require_text(p);
      break;
    }
    default: {
      auto n = drav::relay::parse_relay_protocol(body);
      if (n && drav::relay::parse_relay_protocol(std::to_string(*n)) != n) std::abort();
      break;
    }
  }
  return 0;
}
