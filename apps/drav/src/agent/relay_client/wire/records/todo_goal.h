#pragma once
// The agent's to-do list, its goal, and the wall note written when a request stops early.
#include <cstdint>
#include <string>
#include <vector>

#include "drav/core/json/record.h"

namespace drav::relay {

enum class TodoStatus : std::uint8_t { Pending, InProgress, Completed };
enum class GoalStatus : std::uint8_t { Active, Paused, Blocked, Complete };
enum class WallNoteReason : std::uint8_t { HostClock, Credits, StepBudget, ContinuationCap };
const json::TypeDesc& json_desc(json::Tag<TodoStatus>);
const json::TypeDesc& json_desc(json::Tag<GoalStatus>);
const json::TypeDesc& json_desc(json::Tag<WallNoteReason>);

struct TodoItem {
  std::string content;
  TodoStatus status = TodoStatus::Pending;
  bool operator==(const TodoItem&) const = default;
};

struct TodoList {
  std::vector<TodoItem> items;
  std::uint32_t rev = 0;
  std::uint64_t opened_at = 0;
  bool operator==(const TodoList&) const = default;
};

struct Goal {
  std::string objective;
  GoalStatus status = GoalStatus::Active;
  std::uint32_t rev = 0;
  std::uint32_t round = 0;
  std::uint32_t max_rounds = 0;
  bool armed = false;
  std::uint64_t opened_at = 0;
  bool operator==(const Goal&) const = default;
};

struct WallNote {
  std::string current_work;
  std::string next_step;
  std::string pending_jobs;  // one text, not a list
  bool operator==(const WallNote&) const = default;
};

const json::TypeDesc& json_desc(json::Tag<TodoItem>);
const json::TypeDesc& json_desc(json::Tag<TodoList>);
const json::TypeDesc& json_desc(json::Tag<Goal>);
const json::TypeDesc& json_desc(json::Tag<WallNote>);

}  // namespace drav::relay
