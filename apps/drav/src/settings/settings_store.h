#pragma once
// The process-wide settings snapshot and settings.json.
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drav/core/json/value_fwd.h"
#include "drav/platform/stale_temps.h"
#include "settings/settings_record.h"

namespace drav::settings {

using SettingsSnapshot = std::shared_ptr<const DravSettings>;

// The current record; never fails. After a failed commit poisoned the store every call
// returns a fresh default record.
SettingsSnapshot settings_snapshot();

// Makes a copy of the record the current snapshot at once and hands it to the writer
// thread, which replaces the file; of commits made while it is busy only the newest is
// written.
void commit_settings(const DravSettings& settings);

// Copies the latest record, applies `change` and commits it, all under one commit lock, so
// a one-field change never writes back a stale copy.
void update_settings(const std::function<void(DravSettings&)>& change);

// The file's record, or the defaults when it is missing or does not read. A commit still
// on its way to the file counts as its content.
DravSettings load_settings_file();

// Waits until every commit made so far has reached the file (or failed to). The exit path
// calls it, so no change is lost when the program ends.
void flush_settings_writes();

// Replaces settings.json atomically; a file there that does not read is first moved to
// settings.corrupt (then .1 … .99). Failures are ignored.
void save_settings_file(const DravSettings& settings);

// Removes the writer's temporaries (".<name>.<pid>.<n>.tmp") from `folder` whose process is
// no longer a running copy of this program: a write cut short by a kill leaves one behind.
// Runs once per process, for the configuration folder and its tab configs, before the
// settings are first read.
using platform::remove_stale_temporaries;

// The path of settings.json, writing `settings` there first when no file exists.
std::filesystem::path settings_file_path(const DravSettings& settings);

// Copies of the elements that are strings, in order.
std::vector<std::string> json_string_items(std::span<const json::Value> items);

namespace testing {
// Waits for queued writes, then empties the cell: the next snapshot reads the file again;
// poison is cleared.
void reset_settings_store();
// Runs `fault` under the write lock of the next commits, as a failing holder would.
void set_commit_fault(std::function<void()> fault);
// Runs `hook` on the writer thread before each file write, as a slow disk would.
void set_write_hook(std::function<void()> hook);
}  // namespace testing

}  // namespace drav::settings
