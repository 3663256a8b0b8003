#pragma once
// Constructors of prepared commands for shells, git, checker tools and looked-up programs,
// the merged-output start, and the thread bodies that feed or drain a child's pipes.
// Every constructor removes the session secrets from the child's environment.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drav/platform/command.h"

namespace drav::platform {

inline constexpr std::size_t kBoundedPipeRead = 16'384;
inline constexpr std::size_t kDrainKeep = 4'194'304;

// The interpreter of helper command lines.
inline constexpr const char* kHelperShell = "/bin/sh";

Command scrubbed_command(std::string program);
// `text` as one word of a /bin/sh line: in single quotes, each ' written as '\\''.
std::string shell_single_quote(std::string_view text);
// `text` as one word of a /bin/sh line, left bare when every byte is an ASCII letter or digit or
// one of "_@%+=:,./-" (none of which the shell reads specially), else shell_single_quote.
std::string shell_word(std::string_view text);
// /bin/sh -c <line>, the line passed byte for byte as one argument.
Command shell_command(const std::string& line);
// As shell_command, in `folder`, leading its own process group, git-hardened (hooks off),
// so git run by the line inherits the overrides.
Command shell_command_in_dir(const std::string& line, const std::filesystem::path& folder);
Command git_command(const std::filesystem::path& folder);
Command git_command_with_hooks(const std::filesystem::path& folder);
Command git_command_in_group(const std::filesystem::path& folder);
// A checker: own group, the temporary folder as working folder, BASH_ENV and ENV removed,
// all three streams piped.
Command isolated_tool_command(std::string program);
// A bare name resolved over `search_path` (else PATH) to the first executable found there;
// no match (or a name holding '/') keeps the name as given.
Command command_for_program(const std::string& name, const std::optional<std::string>& search_path = std::nullopt);

// Starts `cmd` with stdout and stderr both writing into one pipe; returns the child and the
// read end, which reaches end of file once every holder of the write end has exited.
Result<std::pair<Child, UniqueFd>> spawn_merged_output(Command cmd);

// Thread bodies; each owns and closes its descriptor.
std::string read_pipe_bounded(std::optional<UniqueFd> fd);
std::string read_pipe_then_drain(std::optional<UniqueFd> fd);
// Reads to the pipe's end, keeping the first `keep` bytes, or until `stop` is set: a
// grandchild that outlived the run may hold the pipe open.
std::string read_pipe_until_stopped(UniqueFd fd, const std::atomic<bool>& stop, std::size_t keep = SIZE_MAX);
void write_lines_to_pipe(const std::vector<std::string>& lines, UniqueFd fd);
// Writes the text a syntax checker reads, then closes its input; a failed write is dropped.
void feed_checker_input(std::optional<UniqueFd> fd, std::string text);

}  // namespace drav::platform
