// The relay's account answers: job creation answers, job records and lists, the conversation
// list's ids, gzip streams and the items comparison. The first byte picks the reader; any
// bytes read without a crash, listed titles are valid UTF-8 of at most 80 characters, a
// capped inflate never passes its cap, and a copy always extends itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/account/cloud_jobs.h"
#include "agent/relay_client/sync/convo_sync.h"
#include "drav/core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);
  switch (data[0] % 5) {
    case 0: {
      static constexpr long kStatus[] = {200, 201, 400, 402, 403, 409, 410, 500, 503};
      (void)drav::relay::job_answer_text(drav::relay::read_job_answer(kStatus[data[1] % 9], body));
      (void)drav::relay::read_cloud_run(body);
      break;
    }
    case 1:
      for (const auto& t : drav::relay::collect_cloud_tasks(body)) {
        if (!drav::core::is_valid_utf8(t.title) || !drav::core::is_valid_utf8(t.id)) std::abort();
        std::size_t chars = 0;
        for (unsigned char c : t.title) chars += (c & 0xC0) != 0x80;
        if (chars > 80) std::abort();
      }
      break;
    case 2: {
      const std::size_t cap = data[1] * 64u;
      if (auto out = drav::relay::gunzip_bytes(body, cap); out && out->size() > cap) std::abort();
      break;
    }
    case 3: {
      const std::size_t cut = data[1] % (body.size() + 1);
      (void)drav::relay::remote_extends_local(body.substr(0, cut), body.substr(cut));
      if (drav::relay::remote_extends_local(body, body) != drav::relay::remote_extends_local(body, body)) std::abort();
      break;
    }
    default:
      if (drav::relay::is_safe_relay_id(body) && (body.find('/') != std::string_view::npos || body.starts_with(".")))
        std::abort();
      break;
  }
  return 0;
}
