#pragma once
// Leftovers of file writers that were killed between writing their temporary file and
// renaming it: the per-write names ".<stem>.<pid>.<n>.tmp" of older builds and of the
// settings writer, and the reusable ".<name>.drav-tmp".
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace drav::platform {

struct TemporaryName {
  std::string_view stem;  // the target's name without its last extension
  pid_t owner = 0;        // the writer's process
};

// The parts of ".<stem>.<pid>.<n>.tmp", or nothing for any other name.
std::optional<TemporaryName> parse_temporary_name(std::string_view name);

// Removes from `folder` the ".<stem>.<pid>.<n>.tmp" files whose writer is no live copy of
// this program.
void remove_stale_temporaries(const std::filesystem::path& folder);

// Removes the ".<stem>.<pid>.<n>.tmp" leftovers of `target`'s stem whose writer is gone; done
// once per target in a process, as this program's own writers no longer make such names.
void remove_stale_temporaries_of(const std::filesystem::path& target);

// At start: the stale per-write temporaries of `folder` and every ".<name>.drav-tmp" in it
// that no writer holds.
void sweep_temporaries(const std::filesystem::path& folder);

// sweep_temporaries, done once per folder in a process: for stores whose first use is their start.
void sweep_temporaries_once(const std::filesystem::path& folder);

}  // namespace drav::platform
