#pragma once
// Short texts of list rows: how long ago, a one-line excerpt, the order of a repository
// folder's entries and a domain verification record's line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/value_fwd.h"

namespace drav::relay {

// "just now", "5 mins ago", "1 hr ago", "13 days ago", "2 weeks ago"; "" for a time below 1.
std::string compact_duration_text(std::int64_t at, std::int64_t now);
std::string compact_duration_text(std::int64_t at);
// White space runs made one space; over `max` characters: cut, trailing blanks off, "…".
// Reads no further than it needs (max + 1 characters).
std::string one_line_excerpt(std::string_view text, std::size_t max);
// Folders ("type" exactly "dir") first, then the lower-cased names byte by byte.
bool directory_entry_before(const ::drav::json::Value& a, const ::drav::json::Value& b);
// A stable sort of a folder's entries in that order, each entry's sort key made once.
void sort_directory_entries(std::vector<const ::drav::json::Value*>& entries);
// "{type} {domain} → {value}", each empty when not a string.
std::string domain_verification_line(const ::drav::json::Value& record);

}  // namespace drav::relay
