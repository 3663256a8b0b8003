#pragma once
// The session context of the working folder, as the turn start carries it.
#include <optional>
#include <string>

#include "drav/core/json/record.h"
#include "startup/env_probe.h"

namespace drav::relay {

struct SessionContext {
  std::string date;
  std::optional<std::string> shell;  // written as null when absent
  std::string git;
  std::string instructions;
  std::string check;
  std::optional<app::EnvFacts> env;  // the environment probe's facts
  bool operator==(const SessionContext&) const = default;

  static void write(const SessionContext& c, std::string& out);
};

const json::TypeDesc& json_desc(json::Tag<SessionContext>);

// The JSON forms into the turn start's writer; empty members are left out as the records say.
void write_session_context(const SessionContext& c, json::Writer& w);

}  // namespace drav::relay
