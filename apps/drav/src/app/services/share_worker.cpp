#include "app/services/share_worker.h"

#include <fmt/format.h>

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "drav/core/redaction.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "settings/session.h"

namespace drav::app {
namespace {

std::string body_text(const json::Value& v, const char* key) {
  if (!v.is_object()) return {};
  auto it = v.find(key);
  if (it == v.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

std::string share_guard_text(const ShareLinkOutcome& o) {
  switch (o.kind) {
    case ShareLinkKind::Link:
      return fmt::format("Share link copied: {} \u2014 public for 30 days; anyone with the link can read it", o.text);
    case ShareLinkKind::NothingToShare: return "Nothing to share yet \u2014 send a prompt first.";
    case ShareLinkKind::SignInNeeded: return "Sign in to share a conversation.";
    case ShareLinkKind::TooLarge: return "This conversation is too large to share.";
    case ShareLinkKind::Refused: return fmt::format("Could not share: {}", o.text);
    case ShareLinkKind::Unreachable: break;
  }
  return fmt::format("Could not reach the relay: {}", o.text);
}

ShareLinkOutcome upload_share_transcript(const std::string& title, const std::string& transcript) {
  if (core::trim(transcript).empty()) return {ShareLinkKind::NothingToShare, {}};
  const std::string masked = core::redact_report_text(transcript, true).text;
  core::HttpRequest request;
  request.method = "POST";
  request.url = relay::relay_base_url() + "/v1/share";
  request.headers = {{"content-type", "application/json"}};
  request.body = "{\"title\":";
  core::append_json_string(request.body, title);
  request.body += ",\"transcript_md\":";
  core::append_json_string(request.body, masked);
  request.body += "}";
  request.total_timeout = std::chrono::seconds(30);
  request = relay::add_relay_auth(std::move(request));
  const core::HttpResult answer = relay::relay_http_client()->send(request);
  if (!answer) return {ShareLinkKind::Unreachable, answer.error().message};
  auto parsed = json::parse_value(answer->body);
  const json::Value reply = parsed ? std::move(*parsed) : json::Value::object();
  switch (answer->status) {
    case 200:
    case 201: {
      const std::string url = body_text(reply, "url");
      if (url.empty()) return {ShareLinkKind::Refused, "relay returned no url"};
      return {ShareLinkKind::Link, url};
    }
    case 401: return {ShareLinkKind::SignInNeeded, {}};
    case 413: return {ShareLinkKind::TooLarge, {}};
    default: break;
  }
  std::string why = body_text(reply, "message");
  if (why.empty()) why = body_text(reply, "error");
  if (why.empty()) why = "unknown error";
  return {ShareLinkKind::Refused, fmt::format("{}: {}", answer->status, why)};
}

core::Receiver<ShareOutcome> spawn_share_worker(std::string title, std::string transcript) {
  auto [tx, rx] = core::make_channel<ShareOutcome>(std::nullopt);
  // A refused thread start drops the sender with the work, which closes the channel.
  core::spawn_named_or_log("drav-share", [tx = std::move(tx), title = std::move(title),
                                          transcript = std::move(transcript)]() mutable {
    const ShareLinkOutcome o = upload_share_transcript(title, transcript);
    ShareOutcome out;
    if (o.kind == ShareLinkKind::Link) out.url = o.text;
    out.message = share_guard_text(o);
    (void)tx.send(std::move(out));  // the window may have forgotten the share meanwhile
  });
  return std::move(rx);
}

void start_share(FrameWindowState& window, std::optional<std::string>& notice, std::string title,
                 std::string transcript) {
  window.share_receiver = spawn_share_worker(std::move(title), std::move(transcript));
  notice = "Sharing conversation\u2026";
}

}  // namespace drav::app
