/*
 * Holds two sets of rules: which notices a start deserves, and where review comments go. The
 * deciding functions work on plain fact structs, and only current_startup_facts reads the process
 * state. A delivery is chosen first, then turned into a label and a notice line.
 */
#include "app/chrome/startup_notices.h"

#include "drav/platform/arch.h"
#include "startup/renderer_choice.h"

namespace drav::app {

std::size_t raise_startup_notices(std::set<std::string>& raised, const StartupFacts& f,
                                  const std::function<void(const StartupNotice&)>& add) {
  const bool arm = f.native_processor == "ARM64";
  std::size_t added = 0;
  const auto raise = [&](StartupNotice n) {
    // The key is recorded before anything is shown, even when add is empty. With both flags set, a
    // first call returns 2 and a second with the same set returns 0. The ARM64 wordings share
    // their keys with the others, so one replaces the other and never joins it.
    if (!raised.insert(n.key).second) return;
    ++added;
    if (add) add(n);
  };
  if (f.renderer_fell_back)
    raise(arm ? StartupNotice{"renderer-fallback", "Restarted after a graphics crash", "Drav recovered. Settings ▸ Appearance."}
              : StartupNotice{"renderer-fallback", "Restarted in compatibility mode",
                              "The renderer crashed. Settings ▸ Appearance."});
  if (f.renderer_wedged)
    raise(arm ? StartupNotice{"renderer-wedged", "Graphics driver is failing", "Next start will restart the renderer."}
              : StartupNotice{"renderer-wedged", "Graphics driver is failing", "Next start will use compatibility mode."});
  return added;
}

StartupFacts current_startup_facts() {
  StartupFacts f;
  // The two flags are loaded one after the other, not as a single joint snapshot.
  f.renderer_fell_back = renderer_flags().started_in_fallback.load();
  f.renderer_wedged = renderer_flags().renderer_wedged.load();
  f.native_processor = platform::native_arch().value_or("");
  return f;
}

// The order of the tests is the rule. A running interactive program wins even on the phone, and an
// agent that is both on the phone and in an external harness is refused, because the phone is
// tested first.
ReviewDelivery review_comment_delivery(const ReviewTargetFacts& f) {
  if (f.interactive_program && f.compose_box_open) return ReviewDelivery::composer;
  if (f.interactive_program) return ReviewDelivery::program;
  if (!f.has_agent || f.agent_shows_terminal) return ReviewDelivery::prompt;
  if (f.on_phone) return ReviewDelivery::phone_refused;
  if (f.external_harness) return ReviewDelivery::harness;
  return ReviewDelivery::conversation;
}

std::optional<std::string_view> review_delivery_label(ReviewDelivery d) {
  switch (d) {
    case ReviewDelivery::composer: return "the composer";
    case ReviewDelivery::program:
    case ReviewDelivery::harness: return "the agent";
    case ReviewDelivery::prompt: return "the prompt";
    case ReviewDelivery::conversation: return "the conversation";
    case ReviewDelivery::phone_refused: return std::nullopt;
  }
  return std::nullopt;
}

std::string review_delivery_notice(ReviewDelivery d) {
  // An absent label means the delivery was refused, so the line then says where the conversation
  // is instead of claiming that comments were sent.
  if (auto label = review_delivery_label(d)) return "Review comments sent to " + std::string(*label);
  return kConversationOnPhone;
}

}  // namespace drav::app
