#pragma once
// Reading an X selection in a given format on a connection of its own, so the window's
// connection and its event queue are never touched. Blocking: call it from a worker.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/result.h"

namespace drav::platform {

// The bytes of `selection` ("CLIPBOARD", "XdndSelection", …) converted to `target`
// ("image/png", "text/uri-list", …). Large transfers (INCR) are followed to the end; the
// whole read gives up after `timeout`. `display_name` empty: $DISPLAY.
Result<std::vector<std::uint8_t>> read_x_selection(std::string_view selection, std::string_view target,
                                                   std::chrono::milliseconds timeout,
                                                   const std::string& display_name = {},
                                                   unsigned long timestamp = 0);

// The formats the selection's owner offers (its TARGETS), by name.
Result<std::vector<std::string>> read_x_selection_targets(std::string_view selection, std::chrono::milliseconds timeout,
                                                          const std::string& display_name = {});

// The number of entries of a text/uri-list: lines that are neither blank nor comments.
std::size_t count_uri_list(std::string_view list);

}  // namespace drav::platform
