// The prompt helpers' scenes of ui-shot: the history popup on its All and Prompts tabs, the
// chip bar with every chip, the branch picker, the folder picker, a version list and an
// information card, each above a prompt-like box at the bottom of the window; and a feature card
// under a control at the window's top edge.
#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chips/bar.h"
#include "chips/dir_picker.h"
#include "chips/pickers.h"
#include "feature_info/feature_info.h"
#include "history/history_popup.h"
#include "ui_shot.h"

namespace {

namespace chips = drav::chips;
namespace history = drav::history;
using drav::ui::Rect;

// Computed again on each call, so the scenes follow the window's size: 40 in from both sides,
// between 60 and 30 above the bottom edge. A 1000 x 700 window gives (40, 640) to (960, 670).
Rect prompt_box() {
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  return {{40, size.y - 60}, {size.x - 40, size.y - 30}};
}

// A 90 x 20 rectangle that shares the box's left edge and ends 10 above its top. With the box at
// (40, 640) it runs from (40, 610) to (130, 630).
Rect chip_at() {
  const Rect box = prompt_box();
  return {{box.min.x, box.min.y - 30}, {box.min.x + 90, box.min.y - 10}};
}

// The entries are moved into the popup's state, and the tab is written after the opening call, so
// the requested tab holds whatever that call sets.
history::HistoryPopupState history_state(unsigned tab) {
  std::vector<history::HistoryEntry> entries;
  for (int i = 0; i < 8; ++i) entries.push_back({"git log --oneline -n " + std::to_string(i + 1), 0, 0});
  // These entries span two lines, unlike the commands above, and their second field rises by 3600
  // each, from 1700000000 to 1700010800.
  for (int i = 0; i < 4; ++i)
    entries.push_back({"Explain why the release build fails on step " + std::to_string(i + 1) +
                           "\nand propose the smallest fix that keeps the tests green.",
                       1'700'000'000u + unsigned(i) * 3600u, 1});
  history::HistoryPopupState st;
  history::open_history_popup(st, std::move(entries));
  st.tab = tab;
  return st;
}

// The branch_picker and version_list scenes dereference branch and node without a test, so both
// must stay filled here.
drav::agent::ToolchainInfo all_facts() {
  drav::agent::ToolchainInfo f;
  f.node = drav::agent::NodeInfo{"v20.11.1", {"v22.3.0", "v20.11.1", "v18.19.0"}};
  f.python = drav::agent::PythonInfo{"3.11.2", "/usr/bin/python3", std::string("/home/ada/src/.venv")};
  f.rust = drav::agent::RustInfo{"1.75.0", {"stable-x86_64-unknown-linux-gnu", "nightly-x86_64-unknown-linux-gnu"},
                                 "stable-x86_64-unknown-linux-gnu"};
  f.go = drav::agent::GoInfo{"go1.22.1", "/usr/local/go/bin/go"};
  // The current branch is at index 1, while the branch_picker scene highlights index 2,
  // "fix/typo", so the two marks fall on different rows.
  f.branch = drav::agent::BranchInfo{"feature/login", 4, {"main", "feature/login", "fix/typo", "release/1.4"}};
  return f;
}

// The lambda runs while the program's globals are initialised, so registration can't rely on
// anything that main sets up. The constant exists only to trigger it.
const bool prompt_helper_scenes_registered = [] {
  drav::shot::register_scene("history_all", [](drav::shot::ShotContext&) {
    static history::HistoryPopupState st = history_state(0);
    // Set on every frame, not just in the static's initialiser, so the popup is open again even if
    // the previous frame closed it.
    st.open = true;
    (void)history::show_history_popup(st, prompt_box(), 1);
  });
  drav::shot::register_scene("history_prompts", [](drav::shot::ShotContext&) {
    static history::HistoryPopupState st = history_state(2);
    st.open = true;
    (void)history::show_history_popup(st, prompt_box(), 1);
  });
  drav::shot::register_scene("chip_bar", [](drav::shot::ShotContext&) {
    static const drav::agent::ToolchainInfo facts = all_facts();
    // Static because the chip bar's state is rebuilt on each frame, and only what is kept here
    // lasts between frames.
    static chips::ChipBarMemory memory;
    static const std::filesystem::path folder = "/tmp";
    ImGui::SetCursorScreenPos(ImVec2(chip_at().min.x, chip_at().min.y));
    (void)chips::draw_chip_bar(chips::ChipBarState{"~/src/drav", facts, folder, memory, 2});
  });
  drav::shot::register_scene("branch_picker", [](drav::shot::ShotContext&) {
    static const drav::agent::ToolchainInfo facts = all_facts();
    static std::string query;
    static bool focus = false;
    static std::size_t highlighted = 2;
    (void)chips::branch_picker(3, chip_at(), facts.branch->name, facts.branch->branches, query, focus, highlighted);
  });
  drav::shot::register_scene("version_list", [](drav::shot::ShotContext&) {
    static const drav::agent::ToolchainInfo facts = all_facts();
    static std::size_t highlighted = 0;
    (void)chips::list_picker(4, "node", chip_at(), "Installed", facts.node->installed, 240, 1, highlighted);
  });
  drav::shot::register_scene("info_card", [](drav::shot::ShotContext&) {
    (void)chips::show_info_card(5, chip_at(), "Python 3.11.2",
                                {"Interpreter  /usr/bin/python3", "Virtualenv  ~/src/.venv"});
  });
  drav::shot::register_scene("dir_picker", [](drav::shot::ShotContext& ctx) {
    // Read once, on the scene's first frame. It has to be declared before st, whose initialiser
    // opens the picker on it and can name it without a capture because it is static.
    static const std::filesystem::path folder = ctx.params().contains("folder") ? ctx.params().at("folder") : "/usr";
    static chips::DirPickerState st = [] {
      chips::DirPickerState s;
      chips::open_dir_picker(s, folder);
      // Written after open_dir_picker, so the highlight ends on index 1 whatever the opening
      // chose.
      s.highlighted = 1;
      return s;
    }();
    (void)chips::draw_dir_picker_list(6, chip_at(), folder, st);
  });
  // The sidebar button's card with its key chips, placed as the hover would place it.
  drav::shot::register_scene("feature_card", [](drav::shot::ShotContext&) {
    namespace fi = drav::feature_info;
    const fi::FeatureInfo* row = fi::find_feature_info("titlebar.sidebar");
    // An unknown id leaves the scene empty instead of dereferencing null below.
    if (!row) return;
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    // The anchor starts 4 below the top edge, so a card taller than that has no room above it.
    const Rect anchor{{20, 4}, {48, 30}};
    // The size is needed first: the origin depends on it, and the window's far corner is origin
    // plus size.
    const drav::ui::Vec2 card_size = fi::feature_info_card_size(*row);
    const drav::ui::Vec2 at = fi::feature_info_card_origin({{0, 0}, {size.x, size.y}}, anchor, card_size);
    fi::feature_info_card_window(ImGui::GetID("feature_card"), {at, {at.x + card_size.x, at.y + card_size.y}}, *row);
  });
  return true;
}();

}  // namespace
