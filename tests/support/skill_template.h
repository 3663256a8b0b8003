#pragma once
// The text a new skill starts from, as its Part gives it line by line: each line ended by a
// line feed and no carriage return, the name and the title made from it filled in.
#include <string>
#include <string_view>

namespace drav::test {

inline std::string expected_skill_template(std::string_view name, std::string_view title) {
  const std::string lines[] = {
      "---",
      "name: " + std::string(name),
      "description: Say what this skill does and when to use it, in one or two sentences. The model reads only this "
      "line before it decides to load the rest.",
      "---",
      "",
      "# " + std::string(title),
      "",
      "## When to use",
      "",
      "- Describe the task this procedure is for.",
      "",
      "## Steps",
      "",
      "1. The first thing to do.",
      "2. The next thing.",
      "",
      "## Check the work",
      "",
      "- How to prove it worked (a command to run, a result to see).",
      "",
      "Files in `references/` and `scripts/` beside this file are loaded only when a step points to them.",
  };
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace drav::test
