// What a block card's action does to the pane; no drawing here.
#include "pane/block_card_actions.h"

#include "agent/drive/block_workflow.h"
#include "drav/ui/repaint.h"
#include "pane/clear_view.h"
#include "pane/prompt_actions.h"

namespace drav::pane {

namespace {

void apply_menu_action(Pane& pane, const block_view::BlockMenuAction& action) {
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, block_view::ToggleBookmark>) {
          if (!pane.bookmarks.erase(a.id)) pane.bookmarks.insert(a.id);
        } else if constexpr (std::is_same_v<T, block_view::ToggleFilter>) {
          if (!pane.block_filters.erase(a.id)) pane.block_filters.emplace(a.id, block_view::BlockFilter{});
        } else if constexpr (std::is_same_v<T, block_view::SaveAsWorkflow>) {
          // The toast tells what really happened, not just that the button was pressed.
          auto saved = agent::save_block_as_workflow(a.command);
          if (!saved)
            set_pane_notice(pane, block_view::workflow_failed_text(saved.error().message));
          else if (*saved == agent::SaveBlockOutcome::BlankCommand)
            set_pane_notice(pane, std::string(block_view::kWorkflowNothingToSave));
          else
            set_pane_notice(pane, std::string(block_view::kWorkflowSaved));
        } else if constexpr (std::is_same_v<T, block_view::AttachAsContext>) {
          attach_to_prompt(pane, a.text);
        } else if constexpr (std::is_same_v<T, block_view::SplitPane>) {
          pane.split_request = a.down;
        }
      },
      action);
}

}  // namespace

void apply_card_action(Pane& pane, const block_view::CardAction& action) {
  if (auto* s = std::get_if<block_view::SelectBlock>(&action))
    pane.selected_block = s->id;
  else if (std::holds_alternative<block_view::DeselectBlock>(action))
    pane.selected_block.reset();
  else
    apply_menu_action(pane, std::get<block_view::BlockMenuAction>(action));
}

BlockListDrawn draw_pane_block_list(Pane& pane, ui::Rgba accent, const block_view::ChordLabel* chord_label) {
  if (!pane.block_list_cache) pane.block_list_cache = std::make_shared<block_view::BlockListCache>();
  const auto& recent = pane.recent_conversations;
  const std::span<const shell::CommandBlock> shown = std::span(pane.blocks).subspan(first_shown_block(pane));
  block_view::BlockListInput in{pane.id,        shown,       pane.selected_block, pane.bookmarks, pane.block_filters,
                                pane.selection, *pane.block_list_cache, accent, recent.size(),
                                [&recent](std::size_t i) { return recent[i].title.value_or(std::string()); },
                                chord_label};
  block_view::BlockListOutcome out = block_view::draw_block_list(in);
  pane.output_width = out.output_width;
  // A bar that came or went moved the cards below it after the area was placed: this frame
  // is drawn again first, so the bar shows in its place from the start and never jumps. A bar
  // that opened is brought into view.
  if (out.bar_toggled) ui::redraw_before_showing();
  if (out.opened_bar) pane.output_scroll.reveal = out.opened_bar;
  for (const block_view::CardAction& a : out.actions) apply_card_action(pane, a);
  if (!out.recent_clicked || *out.recent_clicked >= recent.size()) return std::nullopt;
  return std::pair{recent[*out.recent_clicked].id, recent[*out.recent_clicked].flag};
}

}  // namespace drav::pane
