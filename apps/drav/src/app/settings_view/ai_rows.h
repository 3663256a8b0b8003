#pragma once
// Row groups of the AI page: input hints, the Thoughts section, voice and the default models.
#include <string>
#include <string_view>

namespace drav::app {

void input_hint_rows(bool& changed, bool& autodetect_shell_in_agent, bool& show_input_hints, bool& ai_ghost);
void thoughts_auto_open_row(bool& changed, bool& thinking_auto_open);
void voice_input_row(bool& changed, std::string_view description, bool& voice_enabled);
void default_models_rows(bool& changed, std::string& default_model_base, std::string& default_model_full_terminal);

}  // namespace drav::app
