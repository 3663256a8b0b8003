/*
 * Lays out a list of command block cards, fully drawing those that reach the screen and putting
 * spacers in place of the rest. The cache is first aligned with the blocks, so one index serves
 * both from then on. If the list key equals the stored one, the saved card tops let the walk start
 * by binary search and stop below the screen; otherwise it visits every card with its measured or
 * estimated height. Heights measured while drawing feed the tops for later frames. Clicks and menu
 * choices go back to the caller as actions, while open filters are edited in place.
 */
#include "block_view/block_list.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "agent/ui/mini_chip.h"
#include "block_view/block_body.h"
#include "block_view/output_lines.h"
#include "block_view/render.h"
#include "drav/ui/fonts.h"
#include "drav/ui/widgets.h"
#include "settings/settings_store.h"

namespace drav::block_view {

namespace {

ui::Rgba rule_color() { return ui::themed(ui::rgb(219, 221, 227), ui::rgb(33, 33, 33)); }

// A card never drawn yet: its rows at one line each, plus the header and margins.
float estimate_card_height(const shell::CommandBlock& block, BlockCacheEntry& entry, float font_size,
                           float wrap_width, float advance, bool meta_row) {
  const float line_h = output_line_height(font_size);
  // The 20 is the padding of 10 above and below the contents, and 22 is a metadata row of 20 with
  // the gap of 2 under it. These follow the real layout so that the scroll position shifts little
  // once the card is measured.
  float h = 20 + line_h + (meta_row ? 22.0f : 0.0f);
  // An agent's answer is laid out as markdown, so counting its output lines is skipped and only
  // the header is estimated.
  if (block.output.empty() || is_agent_block(block)) return h;
  const auto& lines = cached_block_lines(block, entry);
  h += 4;
  for (std::size_t i = 0; i < lines.size(); ++i) h += estimate_line_height(lines.text(i), advance, wrap_width, line_h);
  return h;
}

}  // namespace

BlockListOutcome draw_block_list(const BlockListInput& in_list) {
  BlockListOutcome out;
  BlockListCache& cache = in_list.cache;
  const auto& blocks = in_list.blocks;
  auto& filters = in_list.filters;
  const ui::Rgba accent = in_list.accent;
  const auto settings = settings::settings_snapshot();
  const float font_size = clamped_font_size(settings->font_size);
  const bool compact = settings->compact_block_header;
  const bool dividers = settings->show_block_dividers;

  const float list_top = ImGui::GetCursorScreenPos().y;
  ImGui::PushID("block_list");
  // The toolkit takes an int, so the upper half of the 64-bit id is folded into the lower: lists
  // that differ only in the upper half still get different ids.
  ImGui::PushID(static_cast<int>(in_list.list_id ^ (in_list.list_id >> 32)));
  // With no vertical spacing between items, the gaps are just the explicit spacers, which the
  // height sums rely on.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::Dummy(ImVec2(0, 2));
  const float avail = ImGui::GetContentRegionAvail().x;
  const float list_w = std::max(avail - 2, 1.0f);
  out.output_width = std::max(avail - 24, 1.0f);
  // The body leaves 14 on both sides of the card: with 800 available the card is 798 wide and the
  // body 770. The lower bound of 1 keeps widths positive in a very narrow pane.
  const float body_w = std::max(list_w - 28, 1.0f);
  float advance = 0;
  {
    ui::FontScope mono(ui::monospace_font(output_text_size(font_size)));
    advance = ImGui::CalcTextSize("M").x;
  }

  const float x = ImGui::GetCursorScreenPos().x;
  auto cards = OffScreenSpacer::at_cursor();
  cache.align(blocks);
  const std::size_t n = blocks.size();
  // Must equal what is drawn after a card: 6 below it, and between cards with dividers a rule of 1
  // and another 6.
  auto gap_of = [&](std::size_t bi) { return 6 + (bi + 1 < n && dividers ? 7.0f : 0.0f); };
  BlockListKey list_key{body_w, font_size, static_cast<std::uint8_t>(ui::is_light_theme()), compact, dividers, n,
                        in_list.selected, {}, 0, 0, shell::BlockState::Running};
  for (const auto& [id, f] : filters) {
    list_key.filters.emplace_back(id, f);
    list_key.filters.back().second.focus_request = false;
  }
  if (n) {
    list_key.last_id = blocks.back().id;
    list_key.last_output = blocks.back().output.size();
    list_key.last_state = blocks.back().state;
  }
  // With nothing changed off screen, start at the first card that reaches the screen.
  const bool fast = cache.list_key == list_key && cache.tops.size() == n + 1;
  std::size_t begin = 0;
  if (fast) {
    const float rel = cards.clip_top - cards.y;
    // The search runs over the cards' lower ends. With tops {0, 100, 250, 400} and the screen
    // starting 120 into the list, the first end beyond 120 is 250, so the walk begins at card 1
    // after skipping 100.
    begin = static_cast<std::size_t>(std::upper_bound(cache.tops.begin() + 1, cache.tops.end(), rel) -
                                     (cache.tops.begin() + 1));
    begin = std::min(begin, n);
    cards.skip(cache.tops[begin]);
  }
  bool heights_changed = false;
  for (std::size_t bi = begin; bi < n; ++bi) {
    if (fast && cards.below_screen()) {
      // One spacer covers all remaining cards and their gaps, so the scroll range keeps its full
      // length.
      cards.skip(cache.tops[n] - cache.tops[bi]);
      break;
    }
    const auto& block = blocks[bi];
    BlockCacheEntry& entry = cache.entries[bi];
    const bool last = bi + 1 == n;
    const float gap_after = gap_of(bi);
    const bool bookmarked = in_list.bookmarks.contains(block.id);
    auto found = filters.find(block.id);
    const bool had_filter = found != filters.end();
    // The body edits a copy, which is written back after drawing, once it is known whether the bar
    // is still open.
    BlockFilter filter = had_filter ? found->second : BlockFilter{};
    const bool selected = in_list.selected == block.id;
    const bool failed = block.state == shell::BlockState::Failed;
    const bool running = block.state == shell::BlockState::Running;
    BlockHeightKey key{body_w, font_size, static_cast<std::uint8_t>(ui::is_light_theme()), selected, compact,
                       had_filter, filter, block.output.size(), block.state, block.truncated,
                       block.duration_ms.has_value()};
    key.filter.focus_request = false;

    // Off screen: one spacer of the measured height (or, for a card never drawn, an estimate)
    // instead of a layout.
    if (entry.height <= 0)
      entry.height = estimate_card_height(block, entry, font_size, body_w, advance,
                                          shows_meta_row(block, selected, is_agent_block(block), compact));
    if (cards.off_screen(entry.height + gap_after)) {
      cards.skip(entry.height + gap_after);
      continue;
    }
    // Skipped height is collected and has to be laid out before this card is placed.
    cards.flush();
    const bool agent = is_agent_block(block);

    ImGui::PushID(static_cast<int>(block.id ^ (block.id >> 32)));
    const ImVec2 top(x, cards.y);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The card's fill goes behind its contents. A splitter of the card's own: the contents
    // (a filter bar, an answer's code block) split the list's, and a split inside a split of
    // the same splitter loses all that the window drew before the card.
    static ImDrawListSplitter splitter;
    splitter.Split(dl, 2);
    // Contents are drawn first, into the upper channel, because the card's height and so its fill
    // are known only afterwards.
    splitter.SetCurrentChannel(dl, 1);
    ImGui::SetCursorScreenPos(ImVec2(top.x + 14, top.y + 10));
    ImGui::BeginGroup();
    bool filter_open = had_filter;
    const BlockBodyInputs in{block,   filter_open, filter, selected,       bookmarked, agent, running, accent,
                             in_list.selection, entry,  font_size, compact, body_w, in_list.chord_label};
    BlockBodyResult body = draw_block_body(in);
    ImGui::EndGroup();
    if (entry.bar_drawn != body.bar_span.has_value()) {
      // Both values count from the list's top, so they do not depend on the current scroll
      // position.
      out.bar_toggled = true;
      // From the card's top, so its command shows above the bar.
      if (body.bar_span) out.opened_bar = std::pair{top.y - list_top, body.bar_span->second - list_top};
      entry.bar_drawn = body.bar_span.has_value();
    }
    const float bottom = std::max(ImGui::GetItemRectMax().y, top.y + 10) + 10;
    const ImRect card(top, ImVec2(top.x + list_w, bottom));

    // The card senses clicks on its own area. It comes after its contents, so whatever they
    // hover or hold this frame (a row a drag starts on, a button) takes precedence; a press
    // that was dragged is a selection attempt, not a click.
    bool card_clicked = false;
    const ImGuiID card_id = ImGui::GetID("card");
    if (ImGui::ItemAdd(card, card_id)) {
      bool hovered = false, held = false;
      card_clicked = ImGui::ButtonBehavior(card, card_id, &hovered, &held) &&
                     !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left);
    }

    // The left stripe goes over the card's contents, the fill behind them.
    if (failed || selected) {
      // Failure decides the stripe but selection decides the fill, so a failed card that is
      // selected shows the error stripe on the selection's background.
      const ui::Rgba stripe = failed ? ui::error_color() : accent;
      dl->AddRectFilled(ImVec2(card.Min.x + 1, card.Min.y + 10), ImVec2(card.Min.x + 4, card.Max.y - 10),
                        stripe.packed(), 2.0f);
    }
    splitter.SetCurrentChannel(dl, 0);
    if (selected) {
      dl->AddRectFilled(card.Min, card.Max, ui::card_fill_color().packed(), 10.0f);
      dl->AddRect(card.Min, card.Max, rule_color().packed(), 10.0f, 0, 1.0f);
    } else if (failed) {
      dl->AddRectFilled(card.Min, card.Max, ui::themed(ui::rgb(253, 236, 236), ui::rgb(28, 16, 16)).packed(), 10.0f);
    }
    splitter.Merge(dl);

    CardAction pending = MenuNone{};
    // A card yields at most one action a frame: a button in the body wins over a click, and a
    // choice from the right-click menu below replaces either. A plain click toggles the selection.
    if (!std::holds_alternative<MenuNone>(body.action))
      pending = body.action;
    else if (card_clicked || body.row_clicked)
      pending = selected ? CardAction{DeselectBlock{block.id}} : CardAction{SelectBlock{block.id}};

    // The card's right-click menu.
    const ImGuiID menu_id = ImGui::GetID("block_menu");
    // The test uses the card's rectangle instead of its item, so a right click over the command or
    // output text opens the menu too.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Right) && ImGui::IsMouseHoveringRect(card.Min, card.Max) &&
        ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
      ImGui::OpenPopupEx(menu_id, ImGuiPopupFlags_MouseButtonRight);
    if (ImGui::BeginPopupEx(menu_id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                         ImGuiWindowFlags_NoSavedSettings)) {
      BlockMenuAction slot = MenuNone{};
      block_context_menu_body(0.0f, block, bookmarked, slot, in_list.chord_label);
      if (!std::holds_alternative<MenuNone>(slot)) pending = std::move(slot);
      ImGui::EndPopup();
    }

    // The bar opened or closed in the body: the entry follows it.
    if (filter_open && !had_filter) filters.emplace(block.id, filter);
    if (!filter_open && had_filter) filters.erase(block.id);
    // "No action" is a BlockMenuAction holding MenuNone; selecting and deselecting are other
    // alternatives, hence the outer test before std::get.
    if (!std::holds_alternative<BlockMenuAction>(pending) || !std::holds_alternative<MenuNone>(std::get<BlockMenuAction>(pending)))
      out.actions.push_back(std::move(pending));
    // The map is searched again because the lines above may have added or removed the entry, which
    // leaves the earlier iterator out of date.
    if (auto it = filters.find(block.id); it != filters.end() && filter_open)
      it->second = filter;
    ImGui::PopID();

    entry.key = key;
    // A card that grew or shrank moves those below it, so the tops are rebuilt even when the list
    // key still matches.
    if (entry.height != card.Max.y - card.Min.y) heights_changed = true;
    entry.height = card.Max.y - card.Min.y;
    ImGui::SetCursorScreenPos(ImVec2(x, card.Max.y));
    ImGui::Dummy(ImVec2(list_w, 6));
    if (!last && dividers) {
      const ImVec2 p = ImGui::GetCursorScreenPos();
      dl->AddRectFilled(p, ImVec2(p.x + list_w, p.y + 1), rule_color().packed());
      ImGui::Dummy(ImVec2(list_w, 1));
      ImGui::Dummy(ImVec2(0, 6));
    }
    // The position is read back from the toolkit, so a wrong estimate for this card does not carry
    // over to the next.
    cards.y = ImGui::GetCursorScreenPos().y;
  }
  cards.flush();
  if (!fast || heights_changed) {
    // With dividers, two cards 90 and 40 high give tops {0, 103, 149}; the extra last value is the
    // full length. The key is stored together with the tops, so a match vouches for them.
    cache.tops.assign(n + 1, 0.0f);
    for (std::size_t i = 0; i < n; ++i) cache.tops[i + 1] = cache.tops[i] + cache.entries[i].height + gap_of(i);
    cache.list_key = std::move(list_key);
  }

  for (std::size_t i = 0; i < in_list.recent_count; ++i) {
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::PushID(static_cast<int>(i));
    if (agent::draw_conversation_mini_chip(in_list.recent_title ? in_list.recent_title(i) : std::string()))
      out.recent_clicked = i;
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
  ImGui::PopID();
  return out;
}

}  // namespace drav::block_view
