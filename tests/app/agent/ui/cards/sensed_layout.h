#pragma once
// Where each sensing item of the cards lay, by id and in the order of the last frame, for
// tests that click a card's parts.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "agent/ui/cards/card_parts.h"
#include "support/ui_harness.h"

namespace drav::agent::card_tests {

struct SensedLayout {
  std::map<std::uint32_t, ui::Rect> by_id;
  std::vector<std::pair<std::uint32_t, ui::Rect>> order;
  SensedLayout() {
    card_parts::set_sense_observer([this](std::uint32_t id, ui::Rect r) {
      by_id[id] = r;
      order.emplace_back(id, r);
    });
  }
  ~SensedLayout() { card_parts::set_sense_observer({}); }
  SensedLayout(const SensedLayout&) = delete;
  SensedLayout& operator=(const SensedLayout&) = delete;
  void new_frame() { order.clear(); }
  ui::Vec2 centre(std::uint32_t id) const {
    auto it = by_id.find(id);
    EXPECT_NE(it, by_id.end()) << "no item " << id;
    return it == by_id.end() ? ui::Vec2{} : it->second.center();
  }
  bool has(std::uint32_t id) const { return by_id.count(id) != 0; }
};

// Clicks the middle of the item and lets four frames pass.
inline void click_item(test::UiHarness& h, const SensedLayout& l, std::uint32_t id, const std::function<void()>& draw) {
  const ui::Vec2 at = l.centre(id);
  h.click(at.x, at.y);
  h.run(4, draw);
}

}  // namespace drav::agent::card_tests
