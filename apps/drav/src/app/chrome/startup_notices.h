#pragma once
// Notices about how this run started (each at most once per run) and where the code review
// panel's comments for the agent go.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace drav::app {

struct StartupFacts {
  bool renderer_fell_back = false;
  bool renderer_wedged = false;
  std::string native_processor;  // empty when it is the build's; exactly "ARM64" counts as ARM64
};

struct StartupNotice {
  std::string key, title, body;
  bool operator==(const StartupNotice&) const = default;
};

// Adds each notice whose key was not raised yet in this run; answers how many were added.
std::size_t raise_startup_notices(std::set<std::string>& raised, const StartupFacts& facts,
                                  const std::function<void(const StartupNotice&)>& add);

// The facts of this process: the renderer flags and the native processor.
StartupFacts current_startup_facts();

enum class ReviewDelivery : std::uint8_t { composer, program, prompt, phone_refused, harness, conversation };

struct ReviewTargetFacts {
  bool interactive_program = false;
  bool compose_box_open = false;
  bool has_agent = false;
  bool agent_shows_terminal = false;
  bool on_phone = false;
  bool external_harness = false;
};

// The first rule that applies, in the table's order.
ReviewDelivery review_comment_delivery(const ReviewTargetFacts& facts);
// "the composer", "the agent", "the prompt", "the conversation"; none when refused.
std::optional<std::string_view> review_delivery_label(ReviewDelivery d);
// The pane's notice line after a delivery.
std::string review_delivery_notice(ReviewDelivery d);

struct App;
}  // namespace drav::app
namespace drav::pane {
struct Pane;
}  // namespace drav::pane
namespace drav::app {
// What the delivery table looks at in a pane.
ReviewTargetFacts review_target_facts(const pane::Pane& pane);
// Puts the text where the table says and leaves the pane's notice line.
void deliver_review_comments(pane::Pane& pane, std::string text);
// The first tab holding the pane becomes active and an agent pane shows its conversation;
// the tab's focused pane stays as it was.
bool show_notified_pane(App& app, std::uint64_t pane_id);

// The notification's title when a key file that could not be read was set aside.
inline constexpr std::string_view kKeyFileUnreadableTitle = "Your key file couldn't be read";

inline constexpr const char* kConversationOnPhone = "This conversation is on your phone — Take back to type here.";

}  // namespace drav::app
