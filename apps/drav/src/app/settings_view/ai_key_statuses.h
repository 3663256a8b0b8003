#pragma once
// The provider key statuses the AI page shows: read on a worker once per visit of the page.
#include <optional>
#include <vector>

#include "agent/relay_client/account/provider_key_status.h"
#include "drav/core/channel.h"

namespace drav::app {

struct AiKeyStatusSlot {
  bool on_ai_page = false;  // the page was shown in the last frame
  std::optional<core::Receiver<std::vector<relay::ProviderKeyStatus>>> pending;
  std::optional<std::vector<relay::ProviderKeyStatus>> rows;  // the latest answer
};

// Starts the read when the AI page is entered and no earlier read is pending; takes the answer.
void drive_ai_key_statuses(AiKeyStatusSlot& slot, bool on_ai_page);

}  // namespace drav::app
