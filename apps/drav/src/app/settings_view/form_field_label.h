#pragma once
// A labelled text field of the account and server forms: 8 points of space, the label at 11
// points, 2 points of space, then the field (one line or several) as wide as the form's item width.
#include <string>
#include <string_view>

namespace drav::app {

// The field's identity is the label's.
void form_field_label(std::string_view label, std::string& text, bool multiline);

}  // namespace drav::app
