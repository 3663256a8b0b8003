/*
 * Holds a fixed JSON array of five items that share the same outer fields and differ in kind and
 * body.
 */
#pragma once
// The relay's team-shared listing the mirror tests read: one item of each kind.
#include <string_view>

namespace drav::test {

// The shape of `body` follows the kind: a command, Markdown, TOML or the fields of a prompt. The
// rules item has a null updated_by. In the raw string, \n and \" stay as JSON escapes for the
// parser to decode.
inline constexpr std::string_view kTeamSharedItems = R"([
  {"id":"wf-deploy-1","kind":"drive_workflow","name":"Deploy app","version":7,
   "body":{"name":"Deploy app","command":"make deploy"},"updated_by":"ada@example.com","updated_at":1700000000},
  {"id":"rules-style-1","kind":"rules","name":"Style","version":2,"body":{"markdown":"Use tabs."},
   "updated_by":null,"updated_at":1700000001},
  {"id":"tab-dev-1","kind":"tab_config","name":"dev","version":1,"body":{"toml":"name = \"dev\"\n"},
   "updated_by":"bob@example.com","updated_at":5},
  {"id":"nb-a-1","kind":"drive_notebook","name":"alpha","version":3,"body":{"markdown":"# A\n"},
   "updated_by":"ada@example.com","updated_at":9},
  {"id":"prompt-fix-1","kind":"prompt","name":"fix-tests","version":1,
   "body":{"name":"fix-tests","body":"Fix the tests.","title":"Fix: tests"},"updated_by":"ada@example.com","updated_at":10}
])";

}  // namespace drav::test
