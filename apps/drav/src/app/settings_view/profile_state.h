#pragma once
// The Profile page's block of the settings window's state; the GUI thread alone touches it.
#include <optional>
#include <string>

#include "agent/relay_client/account/account_job.h"
#include "app/account/photo_removal.h"

namespace drav::app {

// A photo action's answer; a success with no text is a cancelled dialog.
struct PhotoOutcome {
  bool ok = false;
  std::string text;
};

struct ProfileBlock {
  std::string first_name, last_name, display_name, timezone;
  bool loaded = false;  // the buffers were filled from the account record
  std::optional<std::string> status;  // "Saved" or a failure text
  relay::AccountJob<Status> save_job;
  relay::AccountJob<PhotoOutcome> photo_job;     // choosing a picture
  relay::AccountJob<PhotoRemoval> removal_job;  // removing it
  std::optional<PhotoOutcome> photo_status;
};

}  // namespace drav::app
