#pragma once
// RGBA pictures uploaded for the toolkit to draw; only on the thread whose GL context is current.
#include <cstdint>
#include <optional>
#include <span>

namespace drav::ui {

// Linear filtering, clamped to the edges, no mipmaps; none without a current GL context or for an empty picture.
std::optional<std::uint64_t> make_rgba_texture(int width, int height, std::span<const std::uint8_t> rgba);
void release_texture(std::uint64_t texture);
// Replaces the picture of an existing texture in place (same name), with nearest-neighbour or
// linear sampling; false without a current GL context or for an empty picture.
bool update_rgba_texture(std::uint64_t texture, int width, int height, std::span<const std::uint8_t> rgba,
                         bool nearest);
// Counts the uploads and releases: GL hands a released name out again, so a frame drawn the
// same after either may still look different.
std::uint64_t texture_generation();

}  // namespace drav::ui
