/*
 * Converts workflows and environment sets between JSON text and records, and reads and writes the
 * Drive's files. The json_desc overloads name the JSON keys; the parse and text functions convert
 * whole records, and the read and write functions add the file access on top. Writes go through
 * write_drive_text, so they share one way of replacing a file.
 */
#include "agent/drive/drive_records.h"

#include <system_error>

#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/record.h"

namespace drav::relay {

// Stands in relay because argument-dependent lookup through Tag<EnvVar> searches EnvVar's
// namespace. The description is built on the first call and shared from then on.
const json::TypeDesc& json_desc(json::Tag<EnvVar>) {
  static const json::TypeDesc d = json::record<EnvVar>("EnvVar")
                                      .field<&EnvVar::name>("name")
                                      .field<&EnvVar::value>("value")
                                      .field<&EnvVar::source>("source")
                                      .field<&EnvVar::description>("description")
                                      .done();
  return d;
}

}  // namespace drav::relay

namespace drav::agent {

namespace fs = std::filesystem;

// The strings are the keys in saved files, so a renamed one no longer matches workflows already on
// disk.
const json::TypeDesc& json_desc(json::Tag<Workflow>) {
  static const json::TypeDesc d = json::record<Workflow>("Workflow")
                                      .field<&Workflow::name>("name")
                                      .field<&Workflow::description>("description")
                                      .field<&Workflow::command>("command")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<EnvSet>) {
  static const json::TypeDesc d = json::record<EnvSet>("EnvSet")
                                      .field<&EnvSet::title>("title")
                                      .field<&EnvSet::description>("description")
                                      .field<&EnvSet::vars>("vars")
                                      .done();
  return d;
}

std::optional<Workflow> parse_workflow(std::string_view text) {
  auto r = json::from_json<Workflow>(text);
  if (!r) return std::nullopt;
  return std::move(*r);
}

std::optional<EnvSet> parse_env_set(std::string_view text) {
  auto r = json::from_json<EnvSet>(text);
  if (!r) return std::nullopt;
  return std::move(*r);
}

std::string read_drive_text(const fs::path& path) {
  auto text = core::read_utf8_file(path);
  return text ? std::move(*text) : std::string();
}

// A failed read and a failed parse both give the empty record, which looks like a file with empty
// fields; parse_workflow reports invalid text as none instead.
Workflow read_workflow(const fs::path& path) {
  auto text = core::read_utf8_file(path);
  if (!text) return {};
  return parse_workflow(*text).value_or(Workflow{});
}

EnvSet read_env_set(const fs::path& path) {
  auto text = core::read_utf8_file(path);
  if (!text) return {};
  return parse_env_set(*text).value_or(EnvSet{});
}

std::string workflow_text(const Workflow& workflow) { return json::to_json_pretty(workflow); }
std::string env_set_text(const EnvSet& set) { return json::to_json_pretty(set); }

bool write_drive_text(const fs::path& path, std::string_view text) {
  core::AtomicWriteOptions options;
  options.reusable_temp = true;  // a save killed midway leaves one temporary, swept at the next start
  return core::replace_file_atomically(path, text, options).has_value();
}

bool write_workflow(const fs::path& path, const Workflow& workflow) {
  return write_drive_text(path, workflow_text(workflow));
}

bool write_env_set(const fs::path& path, const EnvSet& set) { return write_drive_text(path, env_set_text(set)); }

// Does not check the content; that it is unreadable is the caller's finding. None can also mean a
// failed rename, with the file still in place.
std::optional<fs::path> set_aside_unreadable(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
  const std::string base = path.filename().string() + ".corrupt";
  for (int n = 0;; ++n) {
    const fs::path target = path.parent_path() / (n == 0 ? base : base + "." + std::to_string(n));
    // rename would replace an existing file, so taken names are passed over: with
    // "a.env.json.corrupt" present the next is "a.env.json.corrupt.1".
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    fs::rename(path, target, ec);
    if (ec) return std::nullopt;
    return target;
  }
}

}  // namespace drav::agent
