/*
 * Passes primary selection text between the UI and a reader function installed from outside.
 */
#include "drav/ui/primary_selection.h"

#include <utility>

namespace drav::ui {

namespace {

std::optional<std::string>& offered() {
  static std::optional<std::string> text;
  return text;
}

PrimarySelectionReader& reader() {
  static PrimarySelectionReader r;
  return r;
}

}  // namespace

void offer_primary_selection(std::string text) { offered() = std::move(text); }

// Taking empties the slot, so each offer is handed out once.
std::optional<std::string> take_offered_primary_selection() { return std::exchange(offered(), std::nullopt); }

void PrimaryPaste::answer(std::optional<std::string> text) {
  if (answered_.load(std::memory_order_acquire)) return;
  text_ = std::move(text);
  // Stored after text_, so a thread that acquires answered_ as true also sees the text.
  answered_.store(true, std::memory_order_release);
}

// Gives an empty string before an answer, for an answer without text, and on a second take.
std::string PrimaryPaste::take() {
  if (!answered()) return {};
  return std::exchange(text_, std::nullopt).value_or(std::string());
}

void set_primary_selection_reader(PrimarySelectionReader r) { reader() = std::move(r); }

std::shared_ptr<PrimaryPaste> read_primary_selection() {
  // Null means no reader is set, so callers must check.
  if (!reader()) return nullptr;
  auto slot = std::make_shared<PrimaryPaste>();
  // A view that went away meanwhile leaves the answer with nobody.
  reader()([weak = std::weak_ptr<PrimaryPaste>(slot)](std::optional<std::string> text) {
    if (auto s = weak.lock()) s->answer(std::move(text));
  });
  return slot;
}

}  // namespace drav::ui
