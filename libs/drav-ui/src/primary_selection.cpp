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

std::optional<std::string> take_offered_primary_selection() { return std::exchange(offered(), std::nullopt); }

void set_primary_selection_reader(PrimarySelectionReader r) { reader() = std::move(r); }

std::optional<std::string> read_primary_selection() {
  if (!reader()) return std::nullopt;
  return reader()();
}

}  // namespace drav::ui
