/*
 * Lower-cases a tool name and looks for keywords anywhere inside it, list by list, so a name that
 * fits several kinds gets the kind whose list comes first.
 */
#include "agent/ui/helpers/tool_kind.h"

#include <array>
#include <initializer_list>
#include <string>

namespace drav::agent {

ToolKind classify_tool_name(std::string_view name) {
  // Called for every card header in every frame: a buffer kept across calls allocates once.
  thread_local std::string lower;
  lower.assign(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  using Words = std::initializer_list<std::string_view>;
  // The lists stand in the order of the ToolKind values because the index is cast straight to the
  // enum: "search_web" stops at list 3 and gives Search, though "web" is in list 4.
  const std::array<Words, 6> lists{
      Words{"read", "view", "list", "open file"},
      Words{"write", "edit", "patch", "delete", "create", "move", "rename", "save"},
      Words{"command", "shell", "job", "run", "terminal", "process"},
      Words{"search", "grep", "glob", "find", "lookup"},
      Words{"web", "fetch", "http", "browser", "url", "page", "download"},
      Words{"agent", "worker", "spawn", "pane", "orchestr", "send", "task"},
  };
  for (std::size_t k = 0; k < lists.size(); ++k)
    for (std::string_view w : lists[k])
      if (lower.find(w) != std::string::npos) return ToolKind(k);
  return ToolKind::Other;
}

}  // namespace drav::agent
