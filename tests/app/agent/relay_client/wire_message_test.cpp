/*
 * Holds two families of message types to one JSON form: the plain wire message and the stored one.
 * A table of texts, each paired with its rewritten form or an error, fixes what the first family
 * reads and leaves out. Shorter tests cover repeated keys, escaping and the file name, where the
 * families differ. The last test passes a varied set of messages through JSON values from one
 * family to the other and back, comparing bytes and values.
 */
#include "agent/relay_client/wire/wire_message.h"

#include <gtest/gtest.h>

#include "agent/relay_client/wire/wire_msg.h"
#include "app/agent/relay_client/frame_checks.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::check_text_verdicts;
using drav::test::reads_as;

TEST(WireMessage, ReadsAndWritesWithOmissions) {
  // Defaults vanish on writing: outcome `ok`, source `user`, a null tool_call_id and empty lists
  // are dropped, while role and content are written even when content was absent. Missing and null
  // are different things: content may be left out, but null is refused for it and for tool_calls.
  // Objects may also come as arrays in field order, so `["user"]` sets the role alone.
  check_text_verdicts<WireMessage>({
      {R"({"role":"user"})", reads_as(R"({"role":"user","content":""})")},
      {R"({"role":"tool","content":"x","outcome":"failed"})",
       reads_as(R"({"role":"tool","content":"x","outcome":"failed"})")},
      {R"({"role":"tool","outcome":"ok","source":"user","tool_call_id":null})",
       reads_as(R"({"role":"tool","content":""})")},
      {R"({"role":"tool","outcome":{"denied":null}})", reads_as(R"({"role":"tool","content":"","outcome":"denied"})")},
      {R"({"role":"a","tool_calls":[],"images":[],"files":[]})", reads_as(R"({"role":"a","content":""})")},
      {R"({"role":"a","extra":{"deep":[1,{"x":null}]}})", reads_as(R"({"role":"a","content":""})")},
      {R"({"role":"a","source":"harness_projection","tool_call_id":"c1"})",
       reads_as(R"({"role":"a","content":"","tool_call_id":"c1","source":"harness_projection"})")},
      {R"({"role":"a","files":[{"media_type":"text/plain","data_b64":"QQ=="}]})",
       reads_as(R"({"role":"a","content":"","files":[{"media_type":"text/plain","data_b64":"QQ==","name":""}]})")},
      {R"({"role":"a","files":[["text/plain","QQ=="]]})",
       reads_as(R"({"role":"a","content":"","files":[{"media_type":"text/plain","data_b64":"QQ==","name":""}]})")},
      {R"(["user"])", reads_as(R"({"role":"user","content":""})")},
      {R"({"role":"a","content":null})", "invalid type: null, expected a string"},
      {R"({"role":"a","tool_calls":null})", "invalid type: null, expected a sequence"},
      {R"({"Role":"a"})", "missing field `role`"},
      {R"({"role":"a","outcome":"OK"})", "unknown variant `OK`, expected one of `ok`, `failed`, `denied`"},
      {R"({"role":"a","outcome":"error"})", "unknown variant `error`, expected one of `ok`, `failed`, `denied`"},
      {R"({"role":"a","tool_calls":[{"id":"1","name":"n"}]})", "missing field `arguments`"},
      {R"({"role":"a","tool_calls":[{"id":"1","name":"n","arguments":{}}]})", "invalid type: map, expected a string"},
      {R"({"role":"a","images":[["image/png","AA==","x"]]})", ""},
      {"[]", ""},
      {R"(["a","",null,[],[],[],"ok","user","x"])", ""},
      {"5", ""},
  });
}

TEST(WireMessage, DuplicateKeyRefusesTheText) {
  // A repeated key is an error and not a case of the last one winning, although unknown keys are
  // skipped.
  auto r = wire_message_from_json(R"({"role":"a","role":"b"})");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("duplicate field `role`"), std::string::npos);
}

TEST(WireMessage, ControlCharactersAndNonAsciiEscapedAsTheRelayExpects) {
  WireMessage m;
  m.role = "user";
  m.content = std::string("\x1f\b\t\n\f\r\"\\\x7f") + "é";
  std::string out;
  write_wire_message(m, out);
  EXPECT_EQ(out, std::string(R"({"role":"user","content":"\u001f\b\t\n\f\r\"\\)") + "\x7f" + "é\"}");
}

TEST(WireMsg, FileNameIsRequiredOnTheStoredSide) {
  const char* no_name = R"({"role":"a","files":[{"media_type":"t","data_b64":"QQ=="}]})";
  EXPECT_TRUE(wire_message_from_json(no_name));
  auto stored = stored::WireMsg::from_json(no_name);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message, "missing field `name`");
  EXPECT_FALSE(stored::WireMsg::from_json(R"({"role":"a","files":[["t","QQ=="]]})"));
  EXPECT_TRUE(stored::WireMsg::from_json(R"({"role":"a","files":[["t","QQ==","n"]]})"));
  // A checkpoint list fails as a whole.
  EXPECT_FALSE(stored::wire_msgs_from_json(std::string("[{\"role\":\"a\"},") + no_name + "]"));
}

TEST(WireMsg, RowsConversionGivesTheEmptyName) {
  auto wire = wire_message_from_json(R"({"role":"a","files":[{"media_type":"t","data_b64":"QQ=="}]})");
  ASSERT_TRUE(wire);
  // The value carries the name that the first reader filled in, so the stored reader accepts here
  // what it refuses as the original text.
  auto stored = stored::WireMsg::from_value(wire_message_to_value(*wire));
  ASSERT_TRUE(stored) << stored.error().text();
  std::string out;
  stored::WireMsg::write(*stored, out);
  EXPECT_EQ(out, R"({"role":"a","content":"","files":[{"media_type":"t","data_b64":"QQ==","name":""}]})");
}

// Optional parts switch on at different divisors, so they meet in many mixtures: message 0 has
// control characters, an image, a nameless file and the harness source, message 3 a tool_call_id
// and an outcome.
std::vector<stored::WireMsg> corpus() {
  std::vector<stored::WireMsg> out;
  const char* roles[] = {"system", "user", "assistant", "tool"};
  for (int i = 0; i < 50; ++i) {
    stored::WireMsg m;
    m.role = roles[i % 4];
    m.content = "message " + std::to_string(i) + (i % 7 == 0 ? "\n\"q\"\x01" : "");
    // The message before has i % 4 == 2 and made this call, so message 3 answers `call_2`.
    if (i % 4 == 3) m.tool_call_id = "call_" + std::to_string(i - 1);
    if (i % 4 == 2) m.tool_calls.push_back({"call_" + std::to_string(i), "read_files", R"({"p":"a"})"});
    if (i % 5 == 0) m.images.push_back({"image/png", "iVBORw0KGgo="});
    if (i % 6 == 0) m.files.push_back({"text/plain", "QUJD", i % 12 == 0 ? "" : "notes.txt"});
    // Messages 3, 7 and 11 give 0, 1 and 2, so the cast reaches three different outcomes.
    if (i % 4 == 3) m.outcome = static_cast<stored::ToolOutcome>(i % 3);
    if (i % 9 == 0) m.source = stored::MsgSource::HarnessProjection;
    out.push_back(std::move(m));
  }
  return out;
}

TEST(WireMsg, BothFamiliesWriteEqualBytesAndRoundTripThroughValues) {
  auto msgs = corpus();
  auto wire = wire_messages_from_value(stored::wire_msgs_to_value(msgs));
  ASSERT_TRUE(wire) << wire.error().text();
  // Must stop the test on a mismatch, as the loop indexes both lists by the same i.
  ASSERT_EQ(wire->size(), msgs.size());
  for (std::size_t i = 0; i < msgs.size(); ++i) {
    std::string a, b;
    stored::WireMsg::write(msgs[i], a);
    write_wire_message((*wire)[i], b);
    EXPECT_EQ(a, b);
    auto back = stored::WireMsg::from_value(wire_message_to_value((*wire)[i]));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, msgs[i]);
    auto reread = stored::WireMsg::from_json(a);
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, msgs[i]);
  }
}

}  // namespace
