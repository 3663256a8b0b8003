// The signed part of a release document against keys and signatures made by minisign, and the
// record of the last applied manifest.
#include "drav/update/signature.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "update/release_fixture.h"

namespace drav::update {
namespace {

namespace fs = std::filesystem;
using test::AssetEntry;

// Both digests are 64 lower-case hex digits, the form the validation table below accepts. They
// differ in their first four characters, aaaa and 0000, which is all verdict_text prints of a
// digest.
const std::string kSumA(64, 'a');
const std::string kSumB = std::string(32, '0') + std::string(32, 'f');

// Flattens a verdict to one line so that a table can compare it as text and a failure shows the
// whole outcome. A signed verdict gives slot, sequence and each asset with four digits of its sum,
// as in "signed stable 7 SHA256SUMS=0000".
std::string verdict_text(const ManifestVerdict& v) {
  if (std::holds_alternative<Absent>(v)) return "absent";
  if (auto* s = std::get_if<Signed>(&v)) {
    std::string out = std::string("signed ") + (s->slot == KeySlot::Stable ? "stable" : "beta") + " " +
                      std::to_string(s->sequence);
    for (const auto& [n, h] : s->sha256) out += " " + n + "=" + h.substr(0, 4);
    return out;
  }
  // With the two cases above ruled out this takes Rejected for granted; std::get throws if the
  // variant holds anything else.
  return "rejected: " + std::get<Rejected>(v).fault.text();
}

// Every test gets a new fixture, and so a new directory and two new key pairs. dir_ has to stay
// declared before the keys: members are built in declaration order, and the keys write their files
// into it.
class UpdateSignature : public ::testing::Test {
 protected:
  test::TempDir dir_;
  test::MinisignKey stable_{dir_.path(), "stable"};
  test::MinisignKey beta_{dir_.path(), "beta"};
  UpdateTrust trust() const { return {std::nullopt, stable_.key(), beta_.key(), true}; }
  std::vector<AssetEntry> assets_{{"app-windows-arm64-setup.exe", kSumA}, {"SHA256SUMS", kSumB}};
  // The tag v0.2.0, the sequence 7 and the assets are given to both the payload and the document,
  // and the two must agree or the signature would not cover the document. assets_ is deliberately
  // not in name order; payload_for sorts its own copy.
  std::string signed_doc(const test::MinisignKey& key, bool legacy = false) const {
    const std::string sig = key.sign(test::payload_for("v0.2.0", 7, assets_), legacy);
    return test::manifest_json("v0.2.0", "7", assets_, &sig);
  }
};

// B is passed before A, so the expected text holds only if the function sorts by name itself. No
// whitespace is allowed between the parts, since the signature is over exact bytes.
TEST_F(UpdateSignature, PayloadIsTheDocumentedConcatenation) {
  EXPECT_EQ(canonical_manifest_payload("T", 7, {{"B", "HB"}, {"A", "HA"}}),
            R"({"assets":[{"name":"A","sha256":"HA"},{"name":"B","sha256":"HB"}],"sequence":7,"tag_name":"T"})");
}

// The stable key is accepted on both channels, the beta key on Beta alone. An UpdateTrust with
// nothing set gives its own fault, distinct from a key that is present but wrong. In the last case
// minisign itself has verified the legacy signature inside sign(), so the refusal is for its
// format and not for a mismatch.
TEST_F(UpdateSignature, KeysByChannel) {
  EXPECT_EQ(verdict_text(parse_release_manifest(signed_doc(stable_), UpdateChannel::Stable, trust())),
            "signed stable 7 SHA256SUMS=0000 app-windows-arm64-setup.exe=aaaa");
  EXPECT_EQ(verdict_text(parse_release_manifest(signed_doc(stable_), UpdateChannel::Beta, trust())),
            "signed stable 7 SHA256SUMS=0000 app-windows-arm64-setup.exe=aaaa");
  EXPECT_EQ(verdict_text(parse_release_manifest(signed_doc(beta_), UpdateChannel::Beta, trust())),
            "signed beta 7 SHA256SUMS=0000 app-windows-arm64-setup.exe=aaaa");
  EXPECT_EQ(verdict_text(parse_release_manifest(signed_doc(beta_), UpdateChannel::Stable, trust())),
            "rejected: signed by a key this channel does not trust");
  EXPECT_EQ(verdict_text(parse_release_manifest(signed_doc(stable_), UpdateChannel::Stable, UpdateTrust{})),
            "rejected: no key in this build");
  EXPECT_EQ(verdict_text(parse_release_manifest(signed_doc(stable_, true), UpdateChannel::Stable, trust())),
            "rejected: legacy (non-prehashed) minisign signature");
}

// One signature is used for all the documents, and each differs from the signed one in a single
// respect, so a verdict can be put down to that one change.
TEST_F(UpdateSignature, TheSignatureCoversTheSignedFieldsOnly) {
  const std::string sig = stable_.sign(test::payload_for("v0.2.0", 7, assets_));
  auto changed = assets_;
  // The digest stays 64 lower-case hex digits, so the document still passes the shape checks and
  // only the signature can refuse it. The changed asset name likewise keeps to the permitted
  // characters.
  changed[0].sha256[10] = 'b';
  auto renamed = assets_;
  renamed[1].name = "SHA256SUMT";
  auto moved = assets_;
  moved[0].url = "https://elsewhere.invalid/y";
  auto reordered = assets_;
  // The signature still holds for the reversed list because the payload is rebuilt in name order
  // before it is checked.
  std::reverse(reordered.begin(), reordered.end());
  struct Case {
    const char* what;
    std::string doc;
    std::string want;
  } cases[] = {
      {"as signed", test::manifest_json("v0.2.0", "7", assets_, &sig), "signed"},
      {"tag", test::manifest_json("v0.2.1", "7", assets_, &sig), "altered"},
      {"sequence", test::manifest_json("v0.2.0", "8", assets_, &sig), "altered"},
      {"a checksum", test::manifest_json("v0.2.0", "7", changed, &sig), "altered"},
      {"an asset name", test::manifest_json("v0.2.0", "7", renamed, &sig), "altered"},
      {"html_url", test::manifest_json("v0.2.0", "7", assets_, &sig, "https://other.invalid/"), "signed"},
      {"a download address", test::manifest_json("v0.2.0", "7", moved, &sig), "signed"},
      {"asset order", test::manifest_json("v0.2.0", "7", reordered, &sig), "signed"},
  };
  for (const auto& c : cases) {
    const auto v = parse_release_manifest(c.doc, UpdateChannel::Stable, trust());
    // Reduces the verdict to the two words the table uses. Any other outcome keeps its full text,
    // so an unexpected rejection shows its reason in the failure message.
    const std::string got = std::holds_alternative<Signed>(v) ? "signed"
                            : verdict_text(v) == "rejected: the manifest was altered after it was signed"
                                ? "altered"
                                : verdict_text(v);
    EXPECT_EQ(got, c.want) << c.what;
  }
  // The trusted comment is signed too.
  std::string tampered = sig;
  // The replacement has the same four-character length as "drav", which leaves the layout of the
  // signature text intact. The phrase searched for is the one MinisignKey::sign passes with -t; if
  // the two drift apart, find returns npos and replace throws.
  tampered.replace(tampered.find("drav test release"), 4, "evil");
  EXPECT_EQ(verdict_text(parse_release_manifest(test::manifest_json("v0.2.0", "7", assets_, &tampered),
                                                UpdateChannel::Stable, trust())),
            "rejected: the manifest was altered after it was signed");
}

TEST_F(UpdateSignature, ValidationTable) {
  // A well-formed signature over unrelated bytes is enough here, because no row gets as far as
  // comparing it with the document's content.
  const std::string some_sig = stable_.sign("anything");
  const std::string good_tag(128, 'x');
  const std::vector<AssetEntry> one{{"a.exe", kSumA}};
  // The sequence is raw JSON text, so a row can supply -1, 5.0 or a quoted "7", and an empty
  // string leaves the field out altogether.
  auto doc = [&](const std::string& tag, const std::string& seq, const std::vector<AssetEntry>& assets) {
    return test::manifest_json(tag, seq, assets, &some_sig);
  };
  struct Case {
    const char* what;
    std::string body;
    std::string want;
  } cases[] = {
      {"not JSON", "{", "rejected: the manifest is not JSON"},
      {"no signature, nothing else", R"({"tag_name":"v1.0.0"})", "absent"},
      {"signature null", R"({"tag_name":"v1","signature":null})", "rejected: the signature field is not a minisign signature"},
      {"signature number", R"({"tag_name":"v1","signature":5})", "rejected: the signature field is not a minisign signature"},
      {"signature text", R"({"tag_name":"v1","signature":"hello"})", "rejected: the signature field is not a minisign signature"},
      {"tag of 129", doc(std::string(129, 'x'), "1", one), "rejected: tag_name missing or outside the signed alphabet"},
      {"tag with a space", doc("v 1", "1", one), "rejected: tag_name missing or outside the signed alphabet"},
      {"tag with a slash", doc("v/1", "1", one), "rejected: tag_name missing or outside the signed alphabet"},
      {"tag of 128 passes on", doc(good_tag, "0", one), "rejected: signed by a key this channel does not trust"},
      {"sequence -1", doc("v1", "-1", one), "rejected: sequence missing or not an unsigned integer"},
      {"sequence 1.5", doc("v1", "1.5", one), "rejected: sequence missing or not an unsigned integer"},
      {"sequence 5.0", doc("v1", "5.0", one), "rejected: sequence missing or not an unsigned integer"},
      {"sequence \"7\"", doc("v1", "\"7\"", one), "rejected: sequence missing or not an unsigned integer"},
      {"no sequence", doc("v1", "", one), "rejected: sequence missing or not an unsigned integer"},
      {"largest sequence", doc("v1", "18446744073709551615", one), "rejected: signed by a key this channel does not trust"},
      {"no assets", doc("v1", "1", {}), "rejected: assets missing or empty"},
      {"asset name with a space", doc("v1", "1", {{"a b", kSumA}}),
       "rejected: an asset name is missing or outside the signed alphabet"},
      {"upper-case sha256", doc("v1", "1", {{"a.exe", std::string(64, 'A')}}),
       "rejected: an asset carries no lower-case sha256"},
      {"short sha256", doc("v1", "1", {{"a.exe", std::string(63, 'a')}}), "rejected: an asset carries no lower-case sha256"},
      {"listed twice", doc("v1", "1", {{"a.exe", kSumA}, {"a.exe", kSumA}}), "rejected: an asset is listed twice"},
  };
  // Only the beta key is trusted, so a well-formed document that gets as far as the keys is
  // refused for its key (the signature was made with the stable one).
  const UpdateTrust beta_only{std::nullopt, beta_.key(), std::nullopt, true};
  // The "does not trust" verdict stands for success of the shape checks: it shows that a tag of
  // 128 characters, sequence 0 and the largest 64-bit sequence were all let through to the key
  // check.
  for (const auto& c : cases)
    EXPECT_EQ(verdict_text(parse_release_manifest(c.body, UpdateChannel::Stable, beta_only)), c.want) << c.what;
}

TEST_F(UpdateSignature, LogLines) {
  // Must exist before the first logging call, as its constructor installs the handler and empties
  // the list of caught lines.
  test::CaughtLog caught;
  const std::string long_tag(41, 'v');
  log_manifest_verdict(UpdateChannel::Beta, "v0.2.0", Absent{}, false, 0, true);
  log_manifest_verdict(UpdateChannel::Stable, "v0.2.0", Signed{KeySlot::Beta, 7, {}}, false, 0, false);
  // The true and the 9 turn an otherwise good signature of sequence 7 into a warning with
  // replay_of=9. In the calls that pass false, the number does not appear in the line.
  log_manifest_verdict(UpdateChannel::Stable, "v0.2.0", Signed{KeySlot::Stable, 7, {}}, true, 9, true);
  // The 41-character tag is replaced by (unprintable) in the log, while v0.2.0 is printed as it
  // stands.
  log_manifest_verdict(UpdateChannel::Stable, long_tag, Rejected{{FaultKind::Legacy, {}}}, false, 0, true);
  EXPECT_EQ(caught.take(),
            (std::vector<std::string>{
                "INFO drav_update: manifest_signature=absent channel=Beta tag=v0.2.0 enforced=true",
                "INFO drav_update: manifest_signature=ok slot=beta sequence=7 channel=Stable tag=v0.2.0 enforced=false",
                "WARN drav_update: manifest_signature=ok slot=stable sequence=7 replay_of=9 channel=Stable tag=v0.2.0 "
                "enforced=true",
                "WARN drav_update: manifest_signature=bad reason=\"legacy (non-prehashed) minisign signature\" "
                "channel=Stable tag=(unprintable) enforced=true",
            }));
}

TEST(UpdateState, PathByEnvironment) {
  test::TempHome home;
  // The fields are in order of precedence. An empty variable counts as unset: in the fourth row
  // APPDATA and HOME are both empty, so the path falls through to /u, with .local/share added as
  // it is for HOME.
  struct Case {
    const char* xdg;
    const char* appdata;
    const char* home_dir;
    const char* profile;
    std::string want;
  } cases[] = {
      {"/x", "/a", "/h", "/u", "/x/drav/update-state.json"},
      {"", "/a", "/h", "/u", "/a/drav/update-state.json"},
      {nullptr, nullptr, "/h", "/u", "/h/.local/share/drav/update-state.json"},
      {nullptr, "", "", "/u", "/u/.local/share/drav/update-state.json"},
      {nullptr, nullptr, nullptr, nullptr, "none"},
  };
  // Keeps null and "" apart, removing the variable for one and setting it empty for the other. All
  // four are put for every row, so nothing carries over from the row before.
  auto put = [&](const char* name, const char* v) {
    if (v)
      home.set_env(name, v);
    else
      home.unset_env(name);
  };
  for (const auto& c : cases) {
    put("XDG_DATA_HOME", c.xdg);
    put("APPDATA", c.appdata);
    put("HOME", c.home_dir);
    put("USERPROFILE", c.profile);
    const auto p = update_state_path();
    EXPECT_EQ(p ? p->string() : "none", c.want);
  }
}

TEST(UpdateState, RecordAndRead) {
  test::TempDir dir;
  // Neither deep nor er exists yet, so the record can succeed only by creating both.
  const fs::path path = dir / "deep" / "er" / "update-state.json";
  EXPECT_FALSE(read_update_state(path));
  // The result is an optional error text, so false means the write succeeded.
  EXPECT_FALSE(record_update_state(path, {"v0.2.0", 7}));
  // Pins the exact bytes: two-space indent, keys in alphabetical order and no newline at the end.
  EXPECT_EQ(test::read_all(path), "{\n  \"sequence\": 7,\n  \"version\": \"v0.2.0\"\n}");
  const auto back = read_update_state(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version, "v0.2.0");
  EXPECT_EQ(back->sequence, 7u);
  EXPECT_EQ(record_update_state("update-state.json", {"v1", 1}), "the update-state path has no parent");
  // A parent that is a file cannot be made.
  test::touch_file(dir / "file");
  const auto failed = record_update_state(dir / "file" / "update-state.json", {"v1", 1});
  ASSERT_TRUE(failed);
  // Only the start of the message is compared, up to the path and the colon; the rest is left
  // free.
  EXPECT_EQ(failed->rfind("create " + (dir / "file").string() + ": ", 0), 0u) << *failed;
}

TEST(UpdateState, UnusableRecordsAreNoRecord) {
  test::TempDir dir;
  test::CaughtLog caught;
  // Text that is not JSON gives a warning with its size, 5 bytes for "{nope". JSON with a missing
  // or wrongly typed field is refused without a log line.
  struct Case {
    std::string text;
    bool warns;
  } cases[] = {
      {"{nope", true},
      {R"({"version":"v1"})", false},
      {R"({"version":1,"sequence":2})", false},
      {R"({"version":"v1","sequence":-2})", false},
      {R"({"version":"v1","sequence":2.5})", false},
  };
  for (const auto& c : cases) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // read below.
    std::ofstream(dir / "s.json", std::ios::binary) << c.text;
    EXPECT_FALSE(read_update_state(dir / "s.json")) << c.text;
    // take() also empties the list, so each row sees only its own lines.
    const auto lines = caught.take();
    if (c.warns)
      EXPECT_EQ(lines, (std::vector<std::string>{"WARN drav_update: update-state record does not parse (5 bytes) "
                                                 "\u2014 ignored"}));
    else
      EXPECT_TRUE(lines.empty()) << c.text;
  }
}

TEST(UpdateState, TwoProcessesRecordingNeverLeaveAnUnparsableFile) {
  test::TempDir dir;
  const fs::path path = dir / "update-state.json";
  // Seeds a record before the fork, so that a read made before either child has written still
  // finds one and is not counted as bad.
  ASSERT_FALSE(record_update_state(path, {"v0.0.1", 0}));
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = ::fork();
    ASSERT_GE(kids[k], 0);
    // The child leaves through _exit, which skips destructors; otherwise its copy of dir would be
    // torn down while the others still use the directory. The two children write versions of 2 and
    // 24 characters, so a short record laid over a long one in place would leave a tail that does
    // not parse.
    if (kids[k] == 0) {
      for (int i = 0; i < 300; ++i)
        if (record_update_state(path, {k ? "v1.0.0-long-version-name" : "v2", std::uint64_t(i)})) ::_exit(1);
      ::_exit(0);
    }
  }
  int bad = 0, reads = 0;
  for (;;) {
    int status = 0;
    // With WNOHANG, waitpid gives 0 while a child runs, its pid once when it has ended, and -1
    // after that, so nonzero means finished on every later pass too. The second child is not
    // polled until the first has ended.
    const bool both_done = ::waitpid(kids[0], &status, WNOHANG) != 0 && ::waitpid(kids[1], &status, WNOHANG) != 0;
    // The read comes after the poll and before the break, so there is at least one read and the
    // last one sees the file after both writers have finished.
    if (!read_update_state(path)) ++bad;
    ++reads;
    if (both_done) break;
  }
  for (pid_t k : kids) {
    int status = 0;
    ::waitpid(k, &status, 0);
  }
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  EXPECT_TRUE(read_update_state(path));
}

}  // namespace
}  // namespace drav::update
