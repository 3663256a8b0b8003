#pragma once
// Files attached to an agent conversation's next message: dropped files and the clipboard's
// image are read on a worker; the agent pane takes the result in when it polls the job.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/agent_session.h"
#include "drav/core/channel.h"
#include "drav/core/result.h"

namespace drav::app {

inline constexpr std::string_view kStillAttaching = "Still attaching the last files \u2014 try again in a moment";
inline constexpr std::string_view kClipboardImageName = "screenshot.png";

// Starts reading the files on a worker; the refusal text when an earlier read still runs or
// the message is full.
std::optional<std::string> attach_dropped_files(agent::AgentSession& session, std::vector<std::string> paths);
// Starts reading the clipboard's image (image/png) as "screenshot.png"; the same refusals.
std::optional<std::string> attach_clipboard_to_agent(agent::AgentSession& session);

// Where the clipboard image comes from (tests put their own reader here); returns the one
// in place before. An empty function restores the X selection reader.
using ClipboardImageReader = std::function<Result<std::vector<std::uint8_t>>()>;
ClipboardImageReader set_clipboard_image_reader(ClipboardImageReader reader);

}  // namespace drav::app
