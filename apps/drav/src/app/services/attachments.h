#pragma once
// Files attached to an agent conversation's next message: dropped files and the clipboard's
// image are read on a worker and land on the conversation when the frame polls the job.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/agent_session.h"
#include "drav/core/channel.h"
#include "drav/core/result.h"
#include "pane/pane.h"

namespace drav::agent {

struct AttachmentRead {
  std::vector<ComposerAttachment> files;
  std::vector<std::string> failures;  // one sentence per file that could not be read
  std::vector<std::string> notes;     // "name: resized …" for images that were scaled
};

struct AttachmentJob {
  core::Receiver<AttachmentRead> rx;
};

}  // namespace drav::agent

namespace drav::app {

inline constexpr std::string_view kStillAttaching = "Still attaching the last files \u2014 try again in a moment";
inline constexpr std::string_view kClipboardImageName = "screenshot.png";

// The media type the conversation gets for a file name (by its extension).
std::string attachment_media_type(std::string_view name);

// Starts reading the files on a worker; the refusal text when an earlier read still runs or
// the message is full.
std::optional<std::string> attach_dropped_files(agent::AgentSession& session, std::vector<std::string> paths);
// Starts reading the clipboard's image (image/png) as "screenshot.png"; the same refusals.
std::optional<std::string> attach_clipboard_to_agent(agent::AgentSession& session);

// Takes a finished read into the conversation, within the message's limits; answers the
// notice to show on the pane, if any. Call once per frame for every agent pane.
std::optional<std::string> poll_attachment_job(agent::AgentSession& session);
void poll_pane_attachments(pane::Pane& pane);

// Where the clipboard image comes from (tests put their own reader here); returns the one
// in place before. An empty function restores the X selection reader.
using ClipboardImageReader = std::function<Result<std::vector<std::uint8_t>>()>;
ClipboardImageReader set_clipboard_image_reader(ClipboardImageReader reader);

}  // namespace drav::app
