#pragma once
// Around the prompt box: the chip row above it, the action hints under it and the empty-pane
// panel in the output area.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chips/bar.h"
#include "drav/ui/painter.h"
#include "pane/pane.h"
#include "pane/prompt/shared_widgets.h"
#include "settings/settings_record.h"

namespace drav::pane {

enum class ZeroStateAction : std::uint8_t { AskAgent = 0, SearchHistory = 1, ReviewChanges = 2, ReopenConversation = 3, None = 255 };

using ChipAction = chips::ChipAction;

void prompt_chip_row(Pane& pane, std::optional<ChipAction>& slot);

using ConversationRef = std::pair<std::string, std::uint8_t>;

struct HintsEnv {
  std::function<std::optional<ConversationRef>()> last_conversation;
};

// A click target over a rectangle (widened 4 pt each side, grown to 24 pt high); fires on a
// click or while hovered with the primary button down.
bool hint_target(const ui::Rect& rect, std::string_view id_text, std::uint64_t pane_id, int code, std::string_view tooltip);
bool hint_row_target(const std::vector<ui::Rect>& rects, std::string_view id_text, std::uint64_t pane_id, int code,
                     std::string_view tooltip);
// The grown rectangle a target senses.
ui::Rect hint_target_rect(const ui::Rect& rect);

inline constexpr const char* kAttachedEnterHint = "↵ hand this to the agent";

enum class HintKind : std::uint8_t { Agent, Continue, Attach };
struct ActionHint {
  HintKind kind;
  std::string text;
};
// The hints for the pane's blocks: attach after a failed command, else agent (and continue).
std::vector<ActionHint> choose_action_hints(const Pane& pane, bool has_last);
bool action_hints_enabled(const Pane& pane, bool focused, bool slash_menu_open);

void prompt_action_hints(Pane& pane, bool focused, bool slash_menu_open, const HintsEnv& env);

struct ZeroStateEnv {
  OutsideConversationCounts counts;
  bool signed_in = false;
  settings::DravSettings settings;
  // Applies a change to the latest settings and commits them (settings::update_settings): a
  // copy taken when the frame began would write a change made since away.
  std::function<void(const std::function<void(settings::DravSettings&)>&)> update;
};

inline constexpr const char* kZeroStateTitle = "Your terminal is ready";
inline constexpr const char* kStorageNote = "Terminal output isn't saved between launches — agent conversations are.";

ZeroStateAction zero_state(std::uint64_t pane_id, bool focused, ZeroStateEnv& env);

}  // namespace drav::pane
