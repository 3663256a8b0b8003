#pragma once
// How turn-cli answers what a turn asks of the person at the pane. Nobody sits there: without
// a flag for it, a question or an approval is let go of at once, which dismisses or denies it.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agent/relay_client/wire/records/word_sets.h"
#include "drav/core/channel.h"
#include "drav/core/json/writer.h"

namespace drav::turn_cli {

// A prompt the tools post before they wait for the user's approval: its reply channel takes
// the person's answer.
template <class T>
concept ApprovalPrompt = requires(T& v) {
  { v.reply } -> std::same_as<core::Sender<relay::ApprovalReply>&>;
};

struct Answers {
  std::optional<std::string> question;   // --answer
  std::optional<relay::ApprovalReply> approval;  // --approve
};

// "once", "always" or "deny"; none for any other word.
inline std::optional<relay::ApprovalReply> approval_reply_of(std::string_view word) {
  if (word == "once") return relay::ApprovalReply::ApproveOnce;
  if (word == "always") return relay::ApprovalReply::ApproveAlways;
  if (word == "deny") return relay::ApprovalReply::Deny;
  return std::nullopt;
}

inline std::string_view approval_word(relay::ApprovalReply reply) {
  switch (reply) {
    case relay::ApprovalReply::ApproveOnce: return "once";
    case relay::ApprovalReply::ApproveAlways: return "always";
    case relay::ApprovalReply::Deny: break;
  }
  return "deny";
}

// Answers the prompt as the flags say and notes the answer as "reply" (null: let go of).
template <ApprovalPrompt T>
void answer_approval(T& prompt, const Answers& answers, json::Writer& w) {
  w.key("reply");
  if (answers.approval) {
    w.string(approval_word(*answers.approval));
    (void)prompt.reply.send(*answers.approval);
  } else {
    w.null();
    auto gone = std::move(prompt.reply);
  }
}

// The same for a question: the text of --answer, or dismissed.
template <class T>
void answer_question(T& question, const Answers& answers, json::Writer& w) {
  w.key("reply");
  if (answers.question) {
    w.string(*answers.question);
    (void)question.reply.send(*answers.question);
  } else {
    w.null();
    auto gone = std::move(question.reply);
  }
}

}  // namespace drav::turn_cli
