#pragma once
// How turn-cli answers what a turn asks of the person at the pane. Nobody sits there: without
// a flag for it, a question or an approval is let go of at once, which dismisses or denies it.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/channel.h"
#include "drav/core/json/writer.h"

namespace drav::turn_cli {

// A prompt the tools post before they wait for the user's approval: its reply channel takes
// one byte, 0 approve once, 1 approve always, 2 deny.
template <class T>
concept ApprovalPrompt = requires(T& v) {
  { v.reply } -> std::same_as<core::Sender<std::uint8_t>&>;
};

struct Answers {
  std::optional<std::string> question;   // --answer
  std::optional<std::uint8_t> approval;  // --approve
};

// "once", "always" or "deny"; none for any other word.
inline std::optional<std::uint8_t> approval_byte(std::string_view word) {
  if (word == "once") return 0;
  if (word == "always") return 1;
  if (word == "deny") return 2;
  return std::nullopt;
}

inline std::string_view approval_word(std::uint8_t b) {
  switch (b) {
    case 0: return "once";
    case 1: return "always";
    default: return "deny";
  }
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
