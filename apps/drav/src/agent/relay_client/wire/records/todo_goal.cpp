#include "agent/relay_client/wire/records/todo_goal.h"

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<TodoStatus>) {
  static const json::TypeDesc d =
      json::words<TodoStatus>("TodoStatus", {"pending", "in_progress", "completed"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<GoalStatus>) {
  static const json::TypeDesc d =
      json::words<GoalStatus>("GoalStatus", {"active", "paused", "blocked", "complete"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<WallNoteReason>) {
  static const json::TypeDesc d = json::words<WallNoteReason>(
      "WallNoteReason", {"host_clock", "credits", "step_budget", "continuation_cap"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<TodoItem>) {
  static const json::TypeDesc d = json::record<TodoItem>("TodoItem")
                                      .field<&TodoItem::content>("content")
                                      .field<&TodoItem::status>("status")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<TodoList>) {
  static const json::TypeDesc d = json::record<TodoList>("TodoList")
                                      .field<&TodoList::items>("items")
                                      .field<&TodoList::rev>("rev")
                                      .field<&TodoList::opened_at>("opened_at")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<Goal>) {
  static const json::TypeDesc d = json::record<Goal>("Goal")
                                      .field<&Goal::objective>("objective")
                                      .field<&Goal::status>("status")
                                      .field<&Goal::rev>("rev")
                                      .field<&Goal::round>("round")
                                      .field<&Goal::max_rounds>("max_rounds")
                                      .field<&Goal::armed>("armed")
                                      .field<&Goal::opened_at>("opened_at")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<WallNote>) {
  static const json::TypeDesc d = json::record<WallNote>("WallNote")
                                      .field<&WallNote::current_work>("current_work")
                                      .field<&WallNote::next_step>("next_step")
                                      .field<&WallNote::pending_jobs>("pending_jobs")
                                      .done();
  return d;
}

}  // namespace drav::relay
