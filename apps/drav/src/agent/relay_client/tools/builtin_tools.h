#pragma once
// Tools the dispatcher carries out itself: turn state (plan mode, plan, tasks, decisions),
// shared notes, web, images, HTTP, the headless browser, desktop control and create_pdf.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agent/relay_client/tools/turn_executor.h"

namespace drav::relay {

// White space runs made one blank, lower-cased.
std::string decision_key(std::string_view text);
// A size argument: an integer, a fraction cut down, or a text with one optional "px".
std::uint32_t read_pixels(const ToolArgs& args, std::string_view name, std::uint32_t fallback);

std::optional<std::string> check_pdf_extension(const std::filesystem::path& path);
std::optional<std::string> create_pdf_refusal(std::string_view content, const std::filesystem::path& path,
                                              const std::filesystem::path& project);
std::string tool_create_pdf(ToolRunState& state, const ToolArgs& args, std::uint8_t& outcome);

// Puts these tools into the routing table.
void add_media_tools(ToolDispatcher& tools);

}  // namespace drav::relay
