#pragma once
// The to-do list inside the tasks card: a status marker and the wrapped text per task.
#include <span>

namespace drav::agent {

struct TaskEntry;

// At the fold's opacity; 6 points of space above the list and 8 below.
void draw_task_rows(std::span<const TaskEntry> tasks, float opacity);

}  // namespace drav::agent
