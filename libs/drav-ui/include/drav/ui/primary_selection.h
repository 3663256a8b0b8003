#pragma once
// The X PRIMARY selection: text the user selected with the pointer is offered to other
// programs, and a middle click pastes what the selection's owner holds. The views offer and
// read through here; the window, which owns the connection, takes the offer after each frame
// and installs the reader. Window thread only, but for a read's answer.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace drav::ui {

// The newest selected text; an earlier offer not yet taken is replaced.
void offer_primary_selection(std::string text);
std::optional<std::string> take_offered_primary_selection();

// A middle click's read: the owner may be slow or gone, so the answer comes later, from
// another thread, and the window never waits for it.
class PrimaryPaste {
 public:
  // The reader's answer (none: nothing to paste).
  void answer(std::optional<std::string> text);
  bool answered() const { return answered_.load(std::memory_order_acquire); }
  // The answer once it came; empty before, and after it was taken.
  std::string take();

 private:
  std::optional<std::string> text_;
  std::atomic<bool> answered_{false};
};

// Starts a read that calls `done` from any thread when the owner answered or the time is up.
using PrimarySelectionReader = std::function<void(std::function<void(std::optional<std::string>)> done)>;
void set_primary_selection_reader(PrimarySelectionReader reader);
// A read started now, answered into the returned slot; null without a reader.
std::shared_ptr<PrimaryPaste> read_primary_selection();

}  // namespace drav::ui
