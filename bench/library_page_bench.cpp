// The Library page's row pick over 2,000 items (a fifth of them repeat an earlier name) beside
// the loop that removes earlier items of a name one at a time, in the same run; then one
// headless frame of the page listing those 2,000 items. Prints the figures and the goals.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "median_time.h"
#include "app/settings_view/library_page.h"
#include "app/settings_view/settings_view.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::app;

std::vector<LibraryItem> items_2000() {
  std::vector<LibraryItem> out;
  for (int i = 0; i < 2000; ++i) {
    LibraryItem it;
    it.kind = static_cast<LibraryItemKind>(i % 3);
    // Every fifth item takes the name of one listed earlier.
    const int n = i % 5 == 4 ? i / 2 : i;
    it.name = "item-" + std::to_string(n);
    it.description = "What item " + std::to_string(n) + " is for, in one line.";
    it.source = LibrarySource::user;
    it.path = "/home/ada/.drav/skills/item-" + std::to_string(n);
    out.push_back(std::move(it));
  }
  return out;
}

}  // namespace

int main() {
  drav::test::TempHome home;
  const auto items = items_2000();
  std::size_t sink = 0;
  const double fast = drav::bench::median_ms(
      [&] {
        for (auto k : {LibraryItemKind::skill, LibraryItemKind::prompt, LibraryItemKind::mcp})
          sink += items_of_kind(items, k).size();
      },
      101);
  const double slow = drav::bench::median_ms(
      [&] {
        for (auto k : {LibraryItemKind::skill, LibraryItemKind::prompt, LibraryItemKind::mcp})
          sink += items_of_kind_by_scan(items, k).size();
      },
      21);
  std::printf("items_of_kind over 2,000 items, three kinds, median ms: index map %.4f; removal loop %.4f (%.1fx)\n",
              fast, slow, slow / fast);
  std::printf("items_of_kind target >= 20x faster: %s\n", slow / fast >= 20 ? "met" : "missed");

  SettingsView view;
  view.page = SettingsPage::Library;
  view.library = std::make_shared<LibraryPageState>();
  view.library->started = true;
  view.library->own_items = OwnItems{library_for_folder(std::nullopt)->items,
                                     std::make_shared<const std::vector<LibraryItem>>(items)};
  drav::test::UiHarness h;
  auto frame = [&] {
    std::optional<SettingsAction> action;
    ImGui::BeginChild("page", ImVec2(900, 760));
    library_page(view, action);
    ImGui::EndChild();
  };
  h.run(30, [] {});
  const double empty = drav::bench::median_ms([&] { h.run(1, [] {}); }, 200);
  h.run(30, frame);
  const double ms = drav::bench::median_ms([&] { h.run(1, frame); }, 200) - empty;
  std::printf("library_page frame of 2,000 items, median ms: %.3f (sink %zu)\n", ms, sink);
  std::printf("library_page target median <= 2 ms: %s\n", ms <= 2.0 ? "met" : "missed");
  return 0;
}
