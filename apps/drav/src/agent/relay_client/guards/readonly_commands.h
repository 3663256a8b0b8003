#pragma once
// Which command lines only read: a closed list of programs and argument forms, read by the
// rules of /bin/sh, with anything it cannot read for certain refused. A program file in the
// run folder would run instead of the listed one, so the lookup refuses those.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drav::relay {

using ProgramLookup = std::function<bool(const std::string&)>;

bool classify_readonly_command(std::string_view command, const ProgramLookup& program_lookup);
bool readonly_git_check(std::string_view subcommand, std::span<const std::string> words,
                        std::span<const std::string_view> flags);

bool has_any_short_flag(std::span<const std::string> args, std::string_view letters);
bool has_any_long_flag(std::span<const std::string> args, std::span<const std::string_view> names);
bool is_plain_name(std::string_view word);

// Whether `name` is a file in `folder` or in a relative PATH folder below it.
bool resolve_program_on_path(const std::string& folder, const std::string& name);
ProgramLookup program_lookup_in(std::string folder);

}  // namespace drav::relay
