/*
 * Reads a JSON file of captured blocks into the shell's own block type, with filters kept beside
 * the blocks under their ids. The private structs mirror the JSON layout, and the json_desc
 * overloads tell the parser how keys map to members. Loading parses the whole file first and then
 * moves each record across, so a parse failure returns an error and no partial fixture.
 */
#include "support/block_fixture.h"

#include <fstream>
#include <sstream>

#include "drav/core/json/record.h"

namespace drav::test {

namespace {

struct FixtureFilter {
  std::string text;
  bool use_regex = false;
  bool match_case = false;
};

struct FixtureBlock {
  std::uint64_t id = 0;
  std::string command;
  std::string cwd;
  std::string output;
  std::optional<std::int32_t> exit_code;
  std::optional<std::uint64_t> duration_ms;
  std::optional<FixtureFilter> filter;
};

struct FixtureFile {
  std::vector<FixtureBlock> blocks;
};

// The Tag parameter selects the overload for a type. The descriptor is a function-local static:
// built on the first call, then returned by reference.
const json::TypeDesc& json_desc(json::Tag<FixtureFilter>) {
  static const json::TypeDesc d = json::record<FixtureFilter>("FixtureFilter")
                                      .field<&FixtureFilter::text>("text")
                                      .field<&FixtureFilter::use_regex>("use_regex", json::defaulted)
                                      .field<&FixtureFilter::match_case>("match_case", json::defaulted)
                                      .done();
  return d;
}

// An absent exit code, duration or filter is an empty optional, which the loader treats
// differently from a zero.
const json::TypeDesc& json_desc(json::Tag<FixtureBlock>) {
  static const json::TypeDesc d =
      json::record<FixtureBlock>("FixtureBlock")
          .field<&FixtureBlock::id>("id")
          .field<&FixtureBlock::command>("command")
          .field<&FixtureBlock::cwd>("cwd", json::defaulted)
          .field<&FixtureBlock::output>("output", json::defaulted)
          .field<&FixtureBlock::exit_code>("exit_code", json::skip_if_none)
          .field<&FixtureBlock::duration_ms>("duration_ms", json::skip_if_none)
          .field<&FixtureBlock::filter>("filter", json::skip_if_none)
          .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<FixtureFile>) {
  static const json::TypeDesc d =
      json::record<FixtureFile>("FixtureFile").field<&FixtureFile::blocks>("blocks").done();
  return d;
}

}  // namespace

// Both failures carry the file's path, so a failing test shows which fixture was at fault.
Result<BlockFixture> load_block_fixture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot read " + file.string());
  std::stringstream ss;
  ss << in.rdbuf();
  auto parsed = json::from_json<FixtureFile>(ss.str());
  if (!parsed) return fail(file.string() + ": " + parsed.error().text());
  BlockFixture out;
  for (auto& fb : parsed->blocks) {
    shell::CommandBlock b;
    b.id = fb.id;
    b.command = std::move(fb.command);
    b.cwd = std::move(fb.cwd);
    b.output = std::move(fb.output);
    b.exit_code = fb.exit_code;
    b.duration_ms = fb.duration_ms;
    // Exit code 0 gives Succeeded and any other, such as 1 or -1, gives Failed. Without a code the
    // block keeps the state it was constructed with.
    if (fb.exit_code) b.state = *fb.exit_code == 0 ? shell::BlockState::Succeeded : shell::BlockState::Failed;
    // The block's id is the key, so ids should be unique within a file: a later filter under the
    // same id replaces the earlier one.
    if (fb.filter)
      out.filters[b.id] = block_view::BlockFilter{fb.filter->text, fb.filter->use_regex,
                                                  fb.filter->match_case, false};
    out.blocks.push_back(std::move(b));
  }
  return out;
}

}  // namespace drav::test
