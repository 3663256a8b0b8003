#pragma once
// The brand marks of model providers and connectors, built into the program and made into
// textures the first time each is drawn.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace drav::agent {

// The built-in PNG of a brand (names in lower case, matched exactly), or nothing.
std::optional<std::string_view> brand_png(std::string_view brand);

// Uploads RGBA pixels as a texture named `name`; the window's default is ui::make_rgba_texture.
using IconUploader =
    std::function<std::optional<std::uint64_t>(std::string_view name, int width, int height, std::span<const std::uint8_t>)>;

// The brand's texture, decoded and uploaded once per GUI thread; nothing for a brand without
// a usable mark, remembered too.
std::optional<std::uint64_t> load_agent_icons(const IconUploader& upload, std::string_view brand);
std::optional<std::uint64_t> load_agent_icons(std::string_view brand);

}  // namespace drav::agent
