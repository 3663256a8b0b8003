// Share links: POST /v1/share with the masked Markdown of a conversation.
#include "agent/relay_client/sync/share_link.h"

#include <fmt/format.h>

#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/sync/convo_sync.h"
#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "drav/core/redaction.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"

namespace drav::relay {

// The title "Plan", id "c1" and items "Hi" and " " give the heading "# Plan", the line "-
// Conversation: c1" and the paragraph "Hi"; the blank item is dropped. A blank title gets the
// placeholder, any other is used untrimmed.
std::string render_share_markdown(const ShareSnapshot& s) {
  std::string md = "# ";
  md += s.title && !core::trim(*s.title).empty() ? *s.title : std::string("(untitled conversation)");
  md += "\n\n- Conversation: " + s.conversation_id + "\n\n";
  for (const auto& text : s.items) {
    if (core::trim(text).empty()) continue;
    md += text;
    md += "\n\n";
  }
  return md;
}

std::string scrub_share_transcript(std::string_view transcript) {
  core::Redacted r = core::redact_report_text(transcript, true);
  // Only the number of masked places is logged, never the text.
  if (r.count != 0)
    core::write_log_line("{\"event\":\"share_scrubbed\",\"masked\":" + std::to_string(r.count) + "}");
  // A member of a local object is not moved on return by itself, so the move saves copying the
  // transcript.
  return std::move(r.text);
}

// Blocks until the relay answers or the share limit runs out, which is why spawn_share_worker()
// calls it on its own thread.
ShareOutcome upload_share_transcript(const std::string& title, const std::string& transcript) {
  if (core::trim(transcript).empty()) return share::NothingToShare{};
  // Masked again here, so no caller can send a secret by forgetting to.
  const std::string masked = core::redact_report_text(transcript, true).text;
  core::HttpRequest req;
  req.method = "POST";
  req.url = relay_base_url() + "/v1/share";
  req.headers.emplace_back("Content-Type", "application/json");
  req.body = "{\"title\":";
  core::append_json_string(req.body, title);
  req.body += ",\"transcript_md\":";
  core::append_json_string(req.body, masked);
  req.body += "}";
  req.total_timeout = account_limits().share;
  auto r = send_relay_request(add_relay_auth(std::move(req)));
  if (!r) return share::Unreachable{r.error().message};
  auto v = json::parse_value(r->body);
  // An answer that is not JSON becomes null, and text() then returns none for every key.
  const json::Value reply = v ? std::move(*v) : json::Value();
  auto text = [&](const char* key) -> std::optional<std::string> {
    if (!reply.is_object()) return std::nullopt;
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // Other success codes are not taken as shared and end in Failed below.
  if (r->status == 200 || r->status == 201) {
    auto url = text("url");
    if (url && !url->empty()) return share::Shared{std::move(*url)};
    // Success without a link is useless to the user, so it is reported as a failure.
    return share::Failed{"relay returned no url"};
  }
  if (r->status == 401) return share::SignedOut{};
  if (r->status == 413) return share::TooLarge{};
  auto why = text("message");
  // "error" is read only when "message" is missing or not a string. A 500 with "error":"busy"
  // gives "500: busy"; with neither it gives "500: unknown error".
  if (!why) why = text("error");
  return share::Failed{fmt::format("{}: {}", r->status, why.value_or("unknown error"))};
}

std::string share_outcome_text(const ShareOutcome& o) {
  struct V {
    std::string operator()(const share::Shared& s) const {
      // The three escaped bytes are a dash in UTF-8. The space after them matters, because a hex
      // escape would swallow a following hex digit.
      return "Share link copied: " + s.url + " \xE2\x80\x94 public for 30 days; anyone with the link can read it";
    }
    std::string operator()(const share::NothingToShare&) const {
      return "Nothing to share yet \xE2\x80\x94 send a prompt first.";
    }
    std::string operator()(const share::SignedOut&) const { return "Sign in to share a conversation."; }
    std::string operator()(const share::TooLarge&) const { return "This conversation is too large to share."; }
    std::string operator()(const share::Failed& f) const { return "Could not share: " + f.message; }
    std::string operator()(const share::Unreachable& u) const { return "Could not reach the relay: " + u.message; }
  };
  return std::visit(V{}, o);
}

// The receiver gets at most one outcome. A channel that closes without one means the thread did
// not start, so the caller must handle that too.
core::Receiver<ShareOutcome> spawn_share_worker(std::string title, std::string transcript) {
  auto [tx, rx] = core::unbounded_channel<ShareOutcome>();
  // A refused start drops the sender with the work, which closes the channel.
  core::spawn_named_or_log("drav-share", [tx = std::move(tx), title = std::move(title),
                                          transcript = std::move(transcript)]() mutable {
    (void)tx.send(upload_share_transcript(title, transcript));
    core::release_thread_http();
  });
  // rx is a structured binding, which a return statement does not move implicitly.
  return std::move(rx);
}

}  // namespace drav::relay
