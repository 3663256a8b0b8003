#pragma once
// Publishing a conversation as a read-only link: the Markdown, the masked upload on its
// "drav-share" thread, and the line shown for each outcome.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "drav/core/channel.h"

namespace drav::relay {

namespace share {
struct Shared {
  std::string url;
};
struct NothingToShare {};
struct SignedOut {};
struct TooLarge {};
struct Failed {
  std::string message;
};
struct Unreachable {
  std::string message;
};
}  // namespace share
using ShareOutcome = std::variant<share::Shared, share::NothingToShare, share::SignedOut, share::TooLarge,
                                  share::Failed, share::Unreachable>;

// What the Markdown is made of: a copy of the pane's conversation.
struct ShareSnapshot {
  std::optional<std::string> title;
  std::string conversation_id;
  std::vector<std::string> items;  // each transcript item's text
};
std::string render_share_markdown(const ShareSnapshot& snapshot);
// The transcript masked for sharing, with `share_scrubbed` logged when anything was masked.
std::string scrub_share_transcript(std::string_view transcript);

ShareOutcome upload_share_transcript(const std::string& title, const std::string& transcript);
std::string share_outcome_text(const ShareOutcome& outcome);
// The one outcome arrives on the receiver; a thread that cannot start leaves it closed.
core::Receiver<ShareOutcome> spawn_share_worker(std::string title, std::string transcript);

}  // namespace drav::relay
