#pragma once
// The update check on a worker: the release channel's answer as the window's update status.
#include "app/window/frame_state.h"
#include "drav/core/channel.h"
#include "drav/update/check.h"

namespace drav::app {

// UpToDate, Offer (version, release page) or Failed (the check's text).
UpdateStatus update_status_of(const update::CheckResult& result);

// Starts one detached, unnamed check of the channel; its one message arrives on the receiver
// (a receiver dropped meanwhile loses it).
core::Receiver<UpdateStatus> spawn_update_check_worker(update::UpdateChannel channel);

}  // namespace drav::app
