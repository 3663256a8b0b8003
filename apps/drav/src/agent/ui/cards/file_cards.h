#pragma once
// The play button's answer to each player status, shared by the audio card and its tests.
#include <string_view>

#include "agent/media/audio_player.h"

namespace drav::agent {

enum class AudioClick : std::uint8_t { Play, PauseToggle, Nothing };
AudioClick audio_click_for(AudioStatus status);
std::string_view audio_tooltip_for(AudioStatus status);

}  // namespace drav::agent
