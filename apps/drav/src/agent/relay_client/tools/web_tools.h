#pragma once
// Web search and page fetch: the relay searches and fetches, the desktop contacts no web site.
#include <string>
#include <string_view>

namespace drav::relay {

// Byte by byte over UTF-8: letters, digits and "-._~" kept; search turns a blank into "+".
std::string percent_encode_query(std::string_view text);
std::string percent_encode_url(std::string_view text);

std::string tool_web_search(std::string_view query);
std::string tool_web_fetch(std::string_view url);

}  // namespace drav::relay
