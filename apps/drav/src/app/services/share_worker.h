#pragma once
// Uploading a conversation for a public link, on its own "drav-share" thread; the window
// keeps the one receiver of the newest share.
#include <optional>
#include <string>

#include "app/window/frame_state.h"
#include "drav/core/channel.h"

namespace drav::app {

enum class ShareLinkKind : std::uint8_t { Link, NothingToShare, SignInNeeded, TooLarge, Refused, Unreachable };

struct ShareLinkOutcome {
  ShareLinkKind kind = ShareLinkKind::Refused;
  std::string text;  // the address, the reason or the transport error
};

// The notice shown for an outcome.
std::string share_guard_text(const ShareLinkOutcome& outcome);

// POST {relay}/v1/share with the title and the masked transcript; blocks.
ShareLinkOutcome upload_share_transcript(const std::string& title, const std::string& transcript);

// Starts the upload thread and returns the receiver of its one outcome. A thread that cannot
// start leaves a closed channel.
core::Receiver<ShareOutcome> spawn_share_worker(std::string title, std::string transcript);

// The window's share action: a new share replaces the receiver of an earlier one.
void start_share(FrameWindowState& window, std::optional<std::string>& notice, std::string title,
                 std::string transcript);

}  // namespace drav::app
