// turn-cli's answers to an approval prompt: the reply each --approve word sends on the prompt's
// reply channel, and a prompt let go of unanswered when no word was given.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "drav/core/channel.h"
#include "turn_cli_answers.h"

namespace {

struct Prompt {
  std::string detail;
  drav::core::Sender<drav::relay::ApprovalReply> reply;
};
static_assert(drav::turn_cli::ApprovalPrompt<Prompt>);
struct Question {
  drav::core::Sender<std::string> reply;
};
static_assert(!drav::turn_cli::ApprovalPrompt<Question>);

int failures = 0;
void check(bool ok, const std::string& what) {
  if (ok) return;
  ++failures;
  std::printf("FAILED: %s\n", what.c_str());
}

}  // namespace

int main() {
  using namespace drav;
  struct Case {
    const char* flag;  // nullptr: no --approve
    std::optional<relay::ApprovalReply> sent;
    const char* line;
  };
  const Case cases[] = {
      {"once", relay::ApprovalReply::ApproveOnce, R"({"reply":"once"})"},
      {"always", relay::ApprovalReply::ApproveAlways, R"({"reply":"always"})"},
      {"deny", relay::ApprovalReply::Deny, R"({"reply":"deny"})"},
      {nullptr, std::nullopt, R"({"reply":null})"},
  };
  for (const Case& c : cases) {
    const std::string name = c.flag ? c.flag : "(none)";
    turn_cli::Answers answers;
    if (c.flag) answers.approval = turn_cli::approval_reply_of(c.flag);
    auto [tx, rx] = core::make_channel<relay::ApprovalReply>(1);
    Prompt p{"rm -rf build", std::move(tx)};
    std::string line;
    json::Writer w(line);
    w.begin_object();
    turn_cli::answer_approval(p, answers, w);
    w.end_object();
    check(line == c.line, name + ": line " + line);
    auto got = rx.try_recv();
    if (c.sent) {
      check(got && *got == *c.sent, name + ": the reply sent");
    } else {
      // Let go of at once: the tool waiting on it sees the channel closed, which denies.
      check(!got && got.error() == core::TryRecvError::Disconnected, name + ": the reply channel stays open");
    }
  }
  for (const char* word : {"Once", "approve", "", "2"})
    check(!turn_cli::approval_reply_of(word), std::string("the word '") + word + "' is taken");
  if (failures == 0) std::printf("passed\n");
  return failures == 0 ? 0 : 1;
}
