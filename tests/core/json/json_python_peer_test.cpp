#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/toy_records.h"
#include "drav/platform/command.h"

namespace drav::json {
namespace {

// Python's own reader parses each text with the key order kept (duplicates refused) and
// writes it again compact and with a two-space indent; both must equal our texts.
constexpr const char* kPeer = R"PY(
import json, sys
def pairs(p):
    keys = [k for k, _ in p]
    if len(keys) != len(set(keys)):
        raise SystemExit("repeated key")
    return dict(p)
for text in sys.argv[1:]:
    v = json.loads(text, object_pairs_hook=pairs)
    print(json.dumps(json.dumps(v, separators=(",", ":"), ensure_ascii=False), ensure_ascii=True))
    print(json.dumps(json.dumps(v, indent=2, ensure_ascii=False), ensure_ascii=True))
)PY";

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t nl = s.find('\n', start);
    if (nl == std::string::npos) nl = s.size();
    out.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

TEST(JsonWriterPythonPeer, WrittenTextsParseWithDeclarationOrder) {
  toy::Prefs p;
  p.zoom = 1.25f;
  p.ratio = 2.0;
  p.keys = {{"z", "\x1f\x7f/\xc3\xa9\n\"q\"\\"}, {"a", ""}};
  p.usages = {toy::Usage{1, 2, "n", "m", 3}, toy::Usage{}};
  p.ends = {toy::Completed{}, toy::Aborted{toy::Cause::Timeout}, toy::Route::Busy};
  p.offset = -7;
  toy::Fact f{toy::EnvKey{std::string("3000")}, "v", {"a", "b"}, toy::Arm{std::string("s")}};
  toy::Line l{1, 2, toy::Usage{5, 6, std::nullopt, std::nullopt, 7}, "surface"};

  std::vector<std::string> compact = {to_json(p), to_json(f), to_json(l)};
  std::vector<std::string> pretty = {to_json_pretty(p), to_json_pretty(f), to_json_pretty(l)};

  platform::Command cmd("/usr/bin/python3");
  cmd.arg("-c").arg(kPeer);
  for (const auto& t : compact) cmd.arg(t);
  for (const auto& t : pretty) cmd.arg(t);
  auto out = cmd.output();
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_TRUE(out->status.success()) << out->stderr_text;
  auto lines = split_lines(out->stdout_text);
  ASSERT_EQ(lines.size(), 4 * compact.size());
  for (std::size_t i = 0; i < compact.size(); ++i) {
    // Each printed line is a JSON string holding Python's text; read it with our reader.
    auto py_compact = from_json<std::string>(lines[2 * i]);
    auto py_pretty = from_json<std::string>(lines[2 * i + 1]);
    ASSERT_TRUE(py_compact && py_pretty);
    EXPECT_EQ(*py_compact, compact[i]);
    EXPECT_EQ(*py_pretty, pretty[i]);
    // The pretty text, parsed by Python, writes back to the same compact text.
    auto again = from_json<std::string>(lines[2 * (compact.size() + i)]);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, compact[i]);
  }
}

}  // namespace
}  // namespace drav::json
