/*
 * Covers how a file's state is recorded, obtained and compared. The first tests fix the JSON forms
 * of observations and target keys, the next ones observe real temporary files and normalise paths.
 * The remote path has two halves: a shell command is built for a file, and its output is read back
 * into an observation. The command is run on this machine, so both halves can be checked against
 * the length, hash and time also expected from local observation. The last test sets the rule for
 * calling two observations the same content.
 */
#include "agent/relay_client/wire/records/file_observation.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/agent/relay_client/wire/records/record_checks.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::check_rows;
using drav::test::reads_as;
namespace fs = std::filesystem;

// `mtime_ns` is an unsigned 128-bit count sent as a decimal string, so a plain JSON 5 is a type
// error. 340282366920938463463374607431768211455 is the largest value, 2^128 - 1, and one more is
// too large. A leading plus is accepted and disappears on writing, so "+5" becomes "5", but a lone
// plus, a minus or a space is an invalid digit. `len` and `hash64` are ordinary JSON integers up
// to the u64 maximum.
TEST(FileObservation, ObservationForms) {
  check_rows<Observation>({
      {R"({"obs":"absent","len":5})", reads_as(R"({"obs":"absent"})")},
      {R"({"hash64":16919744041952114874,"mtime_ns":"0","len":3,"obs":"present"})",
       reads_as(R"({"obs":"present","len":3,"mtime_ns":"0","hash64":16919744041952114874})")},
      {R"({"obs":"present","len":3,"hash64":1})", "missing field `mtime_ns`"},
      {R"({"obs":"present","len":0,"mtime_ns":5,"hash64":0})", "invalid type: integer `5`, expected a string"},
      {R"({"obs":"present","len":0,"mtime_ns":"+5","hash64":0})",
       reads_as(R"({"obs":"present","len":0,"mtime_ns":"5","hash64":0})")},
      {R"({"obs":"present","len":0,"mtime_ns":"-5","hash64":0})", "invalid digit found in string"},
      {R"({"obs":"present","len":0,"mtime_ns":"","hash64":0})", "cannot parse integer from empty string"},
      {R"({"obs":"present","len":0,"mtime_ns":"+","hash64":0})", "invalid digit found in string"},
      {R"({"obs":"present","len":0,"mtime_ns":" 5","hash64":0})", "invalid digit found in string"},
      {R"({"obs":"present","len":0,"mtime_ns":"340282366920938463463374607431768211455","hash64":0})",
       reads_as(R"({"obs":"present","len":0,"mtime_ns":"340282366920938463463374607431768211455","hash64":0})")},
      {R"({"obs":"present","len":0,"mtime_ns":"340282366920938463463374607431768211456","hash64":0})",
       "number too large to fit in target type"},
      {R"({"obs":"present","len":18446744073709551615,"mtime_ns":"1","hash64":18446744073709551615})",
       reads_as(R"({"obs":"present","len":18446744073709551615,"mtime_ns":"1","hash64":18446744073709551615})")},
      {R"({"obs":"present","len":-1,"mtime_ns":"1","hash64":0})", "invalid value: integer `-1`, expected u64"},
      {R"({"obs":"here"})", "unknown variant `here`, expected `present` or `absent`"},
      {R"({"len":1})", "missing field `obs`"},
      {"[]", "missing field `obs`"},
      {"null", "invalid type: null, expected internally tagged enum Observation"},
  });
  // A file version has no tag of its own, so the message for a wrong type names a struct here and
  // not a tagged enum.
  check_rows<FileVersion>({
      {"7", "invalid type: integer `7`, expected struct FileVersion"},
  });
}

// The local scope can be read from "local", {"local":null} or {"local":{}}, and is written back as
// the plain word. The remote scope must be an object, since it carries a name: the bare word
// "remote" is refused. A scope object must have exactly one key.
TEST(FileObservation, TargetKeyAndScope) {
  check_rows<TargetKey>({
      {R"({"path":"/a","scope":"local"})", reads_as(R"({"scope":"local","path":"/a"})")},
      {R"({"scope":{"local":null},"path":"/a"})", reads_as(R"({"scope":"local","path":"/a"})")},
      {R"({"scope":{"local":{}},"path":"/a"})", reads_as(R"({"scope":"local","path":"/a"})")},
      {R"({"scope":{"remote":"box"},"path":"/a"})", reads_as(R"({"scope":{"remote":"box"},"path":"/a"})")},
      {R"({"scope":"remote","path":"/a"})", "invalid type: unit variant, expected newtype variant"},
      {R"({"scope":{"remote":1},"path":"/a"})", "invalid type: integer `1`, expected a string"},
      {R"({"scope":"moon","path":"/a"})", "unknown variant `moon`, expected `local` or `remote`"},
      {R"({"scope":{},"path":"/a"})", "invalid value: map, expected map with a single key"},
      {R"({"scope":{"local":null,"remote":"x"},"path":"/a"})", "invalid value: map, expected map with a single key"},
      {R"({"scope":5,"path":"/a"})", "invalid type: integer `5`, expected string or map"},
      {R"({"scope":"local"})", "missing field `path`"},
      {"true", "invalid type: boolean `true`, expected struct TargetKey"},
  });
  // The same path under three scopes has to give three different keys; a comparison on the path
  // alone would mix up files on different machines.
  TargetKey local{target_scope::Local{}, "/a"};
  TargetKey remote{std::string("box"), "/a"};
  TargetKey other{std::string("box2"), "/a"};
  EXPECT_NE(local, remote);
  EXPECT_NE(remote, other);
  // Which key sorts first does not matter, only that one of them does. If neither did, an ordered
  // container would take the two keys for the same one.
  EXPECT_TRUE(local < remote || remote < local);
  EXPECT_TRUE(remote < other || other < remote);
}

// sha256sum's first 16 hex digits, read little-endian as the digest's first 8 bytes.
std::uint64_t coreutils_hash64(const fs::path& p) {
  auto out = drav::test::pipe_through({"/usr/bin/sha256sum", p.string()}, "");
  EXPECT_TRUE(out);
  std::uint64_t h = 0;
  // Goes from the eighth byte down to the first, so the first byte of the digest ends up lowest.
  // For a digest starting ba7816bf8f01cfea the result is 0xeacf018fbf1678ba, which is
  // 16919744041952114874.
  for (int i = 7; i >= 0; --i) h = (h << 8) | std::stoull(out->substr(static_cast<std::size_t>(2 * i), 2), nullptr, 16);
  return h;
}

// Checks the hash against both a fixed number and the sha256sum program, so a mistake shared by
// the observer and this test's own arithmetic would still show.
TEST(FileObservation, LocalObservation) {
  drav::test::TempDir dir;
  const fs::path abc = dir.path() / "abc";
  const fs::path empty = dir.path() / "empty";
  std::ofstream(abc) << "abc";
  std::ofstream(empty).flush();
  // 1700000000 seconds and 250000 microseconds make 1700000000250000000 nanoseconds, the value
  // expected below. The fraction shows that local observation keeps more than whole seconds.
  struct timeval times[2] = {{1700000000, 250000}, {1700000000, 250000}};
  ASSERT_EQ(utimes(abc.c_str(), times), 0);

  auto o = observe_local_file(abc);
  ASSERT_TRUE(o.present());
  EXPECT_EQ(o.version()->len, 3u);
  EXPECT_EQ(o.version()->hash64, 16919744041952114874ull);
  EXPECT_EQ(o.version()->hash64, coreutils_hash64(abc));
  EXPECT_EQ(u128_to_string(o.version()->mtime_ns), "1700000000250000000");

  auto e = observe_local_file(empty);
  ASSERT_TRUE(e.present());
  // An empty file still has a digest, so its hash is not 0. That matters because 0 stands for a
  // missing hash in remote observations.
  EXPECT_EQ(e.version()->hash64, 1449310910991872227ull);
  EXPECT_EQ(e.version()->hash64, coreutils_hash64(empty));

  // Ten seconds before the epoch cannot be held in an unsigned time, and is recorded as 0 instead
  // of wrapping to a huge number.
  struct timeval before[2] = {{-10, 0}, {-10, 0}};
  ASSERT_EQ(utimes(empty.c_str(), before), 0);
  EXPECT_EQ(observe_local_file(empty).version()->mtime_ns, 0u);

  const fs::path link = dir.path() / "link";
  fs::create_symlink(abc, link);
  // Links are followed: the observation equals that of the target, including its modification
  // time, and not that of the link.
  EXPECT_EQ(observe_local_file(link), o);
  // A directory counts as absent, just like a path that does not exist.
  EXPECT_FALSE(observe_local_file(dir.path()).present());
  EXPECT_FALSE(observe_local_file(dir.path() / "missing").present());
}

TEST(FileObservation, LocalTargetPaths) {
  drav::test::TempDir dir;
  // The temporary directory may itself be reached through a link. The expected paths are built
  // from its resolved form, otherwise they could differ from the result for that reason alone.
  const fs::path real = fs::canonical(dir.path());
  fs::create_directory(real / "sub");
  std::ofstream(real / "sub" / "f") << "x";
  fs::create_symlink(real / "sub", real / "ln");
  EXPECT_EQ(local_target_path(real / "ln" / "f"), (real / "sub" / "f").string());
  // `new` does not exist, so the whole path cannot be resolved as it stands; the existing
  // directory part must still be, turning `ln` into `sub`.
  EXPECT_EQ(local_target_path(real / "ln" / "." / "new"), (real / "sub" / "new").string());
  EXPECT_EQ(local_target_path(real / "sub" / ".." / "sub" / "new"), (real / "sub" / "new").string());
  EXPECT_EQ(local_target_path(real / "ln" / "new"), local_target_path(real / "ln" / "new"));
}

// Only the text is worked on, as these paths belong to another machine. Outer spaces, doubled
// slashes, `.` and a trailing slash go away, and `..` removes the name before it. With nothing
// left to remove, `..` stays in a relative path but is dropped at the root: "../x" is kept, while
// "/../x" becomes "/x".
TEST(FileObservation, RemotePaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a//b/./c", "/a/b/c"}, {" a/b/../c ", "a/c"}, {"../x", "../x"}, {"/../x", "/x"}, {"a/", "a"}, {"./a", "a"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(remote_target_path(in), want) << in;
}

// The remote command run here through sh, as it would be on the remote machine.
std::string run_remote_command(const fs::path& file, const std::string& path_var) {
  // env -i clears the environment, so path_var alone decides which programs the command can find.
  // The test without a digest program depends on this.
  auto out = drav::test::pipe_through(
      {"/usr/bin/env", "-i", "PATH=" + path_var, "/bin/sh", "-c", remote_observation_command(file.string())}, "");
  // If the command could not be run, the empty string is returned, which the reader turns into an
  // absent file.
  return out.value_or("");
}

// The file name holds a quote and a space, so the command works only if it quotes the path
// properly for the shell.
TEST(FileObservation, RemoteCommandRunLocally) {
  drav::test::TempDir dir;
  const fs::path f = dir.path() / "it's here";
  std::ofstream(f) << "abc";
  // Whole seconds are used because the command's output gives the time in seconds, which the
  // reader multiplies by 1000000000.
  struct timeval times[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(utimes(f.c_str(), times), 0);
  auto o = read_remote_observation(run_remote_command(f, "/usr/bin:/bin"));
  ASSERT_TRUE(o && o->present());
  EXPECT_EQ(o->version()->len, 3u);
  EXPECT_EQ(o->version()->hash64, 16919744041952114874ull);
  EXPECT_EQ(u128_to_string(o->version()->mtime_ns), "1600000000000000000");

  // Only the tools the command needs besides a digest program.
  const fs::path bin = dir.path() / "bin";
  fs::create_directory(bin);
  // With these three links as the whole PATH, no digest program can be found. The length is still
  // reported and the hash falls back to 0, so the file remains present.
  for (const char* tool : {"wc", "cut", "stat"}) fs::create_symlink(fs::path("/usr/bin") / tool, bin / tool);
  auto nohash = read_remote_observation(run_remote_command(f, bin.string()));
  ASSERT_TRUE(nohash && nohash->present());
  EXPECT_EQ(nohash->version()->len, 3u);
  EXPECT_EQ(nohash->version()->hash64, 0u);

  auto missing = read_remote_observation(run_remote_command(dir.path() / "nope", "/usr/bin:/bin"));
  // A missing file is a successful observation whose answer is absent, which differs from getting
  // no observation at all.
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->present());
}

TEST(FileObservation, RemoteOutputReader) {
  // An unreachable machine says nothing about the file, so no observation is returned. Empty
  // output, in the table below, does count as absent.
  EXPECT_FALSE(read_remote_observation("<ssh: unreachable>\n"));
  struct Case {
    const char* out;
    const char* want;
  };
  // The output has three lines: length, hex digest, and time in seconds. Without a valid u64
  // length the file is absent, which includes 18446744073709551616, one past the maximum. A bad
  // digest, or one with 15 digits instead of at least 16, gives hash 0, and a blank time gives 0.
  // The largest time would overflow when turned into nanoseconds, so it stays at the 128-bit
  // maximum.
  const Case cases[] = {
      {"3\nba7816bf8f01cfea414140de5dae2223\n5\n", R"({"obs":"present","len":3,"mtime_ns":"5000000000","hash64":16919744041952114874})"},
      {"  7  \nzz\n\n", R"({"obs":"present","len":7,"mtime_ns":"0","hash64":0})"},
      {"7\nba7816bf8f01cfe\n1\n", R"({"obs":"present","len":7,"mtime_ns":"1000000000","hash64":0})"},
      {"7\n\n340282366920938463463374607431768211455\n", R"({"obs":"present","len":7,"mtime_ns":"340282366920938463463374607431768211455","hash64":0})"},
      {"x\n", R"({"obs":"absent"})"},
      {"18446744073709551616\n", R"({"obs":"absent"})"},
      {"", R"({"obs":"absent"})"},
  };
  for (const auto& c : cases) {
    auto o = read_remote_observation(c.out);
    ASSERT_TRUE(o) << c.out;
    EXPECT_EQ(json::to_json(*o), c.want) << c.out;
  }
}

// Lengths must match first. When both hashes are known they decide, and times are ignored: times 1
// and 2 with hash 9 are the same content. When one hash is 0 the times decide instead, and a time
// of 0 is unknown and matches the other. Absent equals only absent, not a present file whose
// fields are all zero.
TEST(FileObservation, ComparisonRule) {
  // The arguments are length, time and hash, in that order, in the rows below.
  auto present = [](std::uint64_t len, unsigned __int128 mtime, std::uint64_t hash) {
    return Observation(FileVersion{len, mtime, hash});
  };
  const Observation absent = observation::Absent{};
  struct Case {
    Observation a, b;
    bool same;
  };
  const Case cases[] = {
      {present(3, 1, 9), present(3, 2, 9), true},
      {present(3, 1, 9), present(3, 1, 8), false},
      {present(3, 1, 9), present(4, 1, 9), false},
      {present(3, 1, 0), present(3, 1, 9), true},
      {present(3, 1, 0), present(3, 2, 9), false},
      {present(3, 0, 0), present(3, 2, 9), true},
      {present(3, 5, 7), present(3, 0, 0), true},
      {absent, absent, true},
      {absent, present(0, 0, 0), false},
      {present(0, 0, 0), absent, false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_content(c.a, c.b), c.same) << json::to_json(c.a) << " " << json::to_json(c.b);
}

}  // namespace
