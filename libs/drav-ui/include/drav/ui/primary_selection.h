#pragma once
// The X PRIMARY selection: text the user selected with the pointer is offered to other
// programs, and a middle click pastes what the selection's owner holds. The views offer and
// read through here; the window, which owns the connection, takes the offer after each frame
// and installs the reader. Window thread only.
#include <functional>
#include <optional>
#include <string>

namespace drav::ui {

// The newest selected text; an earlier offer not yet taken is replaced.
void offer_primary_selection(std::string text);
std::optional<std::string> take_offered_primary_selection();

using PrimarySelectionReader = std::function<std::optional<std::string>()>;
void set_primary_selection_reader(PrimarySelectionReader reader);
// What a middle click pastes; none without a reader or an owner.
std::optional<std::string> read_primary_selection();

}  // namespace drav::ui
