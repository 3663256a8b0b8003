#pragma once
// The strip above the composer: who holds a handed-off conversation and until when, with
// "Take back"; otherwise the banner that sends a waiting follow-up.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::agent {

struct AgentSession;

// 0 the cloud run holds it, 1 it waits for an answer on the phone, 2 taking it back, 3 signed out.
std::uint8_t lease_kind(bool signed_in, bool taking_back, bool waits_on_phone);
std::string cloud_lease_line(std::uint8_t state, std::int64_t deadline, std::optional<std::string_view> cost);
ui::Rgba lease_accent(std::uint8_t kind);
// The lease line's wrap width for a band from `left` to `right`.
float lease_wrap_width(std::uint8_t kind, float left, float right);

// The session's own lease kind and line.
std::uint8_t session_lease_kind(const AgentSession& s);
std::string session_lease_line(const AgentSession& s, std::uint8_t kind);

// The band the strip wants for a conversation column of that width; none without a strip.
std::optional<float> cloud_strip_height(const AgentSession& s, float column_left, float column_right);
// Draws the strip in the band cut for it.
void draw_cloud_strip(AgentSession& s, ui::Rect band, const std::filesystem::path& folder);

}  // namespace drav::agent
