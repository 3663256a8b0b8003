/*
 * Checks how text from the relay is read into a ServerFrame, and which error comes back when it
 * cannot be read. Most tests are tables that go through check_frames, pairing an input with either
 * the form it reads as or words of its error. The event and journal tests also look inside the
 * resulting variant. The last test takes a failed read one step further: unreadable_tool_request
 * gets the original text and the error, and recovers the request's id so that the failure can
 * still be tied to a call.
 */
#include "agent/relay_client/wire/server_frame.h"

#include <gtest/gtest.h>

#include "app/agent/relay_client/frame_checks.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::check_verdicts;
using drav::test::reads_as;

void check_frames(const std::vector<drav::test::Row>& rows) {
  check_verdicts<ServerFrame>(rows, [](const std::string& s) { return ServerFrame::deserialize(s); });
}

std::string nested(int levels) {
  // The frame is the first level; each further level is one more array.
  std::string inner;
  // Both loops start at 1 because the frame object is itself a level: nested(127) holds 126 arrays
  // and is accepted, nested(128) holds 127 and goes past the limit.
  for (int i = 1; i < levels; ++i) inner += "[";
  for (int i = 1; i < levels; ++i) inner += "]";
  // With a single level there are no arrays, so a 0 keeps the text valid JSON.
  return R"({"type":"ping","nonce":1,"x":)" + (inner.empty() ? std::string("0") : inner) + "}";
}

TEST(ServerFrame, PingEnvelope) {
  // The nonce is an unsigned 64-bit number: 18446744073709551615 is accepted, -1 is a bad value,
  // and 1.5, "7" and null are bad types. Field order does not matter and unknown fields are
  // dropped, but a repeated "type" is an error, and so is anything but blanks after the frame. A
  // ping may also come as an array with its fields in order.
  check_frames({
      {R"({"type":"ping","nonce":7})", reads_as(R"({"type":"ping","nonce":7})")},
      {R"({"nonce":7,"extra":{"a":[1]},"type":"ping"})", reads_as(R"({"type":"ping","nonce":7})")},
      {R"({"type":"ping","nonce":18446744073709551615})", reads_as(R"({"type":"ping","nonce":18446744073709551615})")},
      {R"( ["ping",5] )", reads_as(R"({"type":"ping","nonce":5})")},
      {R"(["ping"])", ""},
      {"[]", "missing field `type`"},
      {R"({"type":"ping"})", "missing field `nonce`"},
      {R"({"type":"ping","nonce":-1})", "invalid value"},
      {R"({"type":"ping","nonce":1.5})", "invalid type"},
      {R"({"type":"ping","nonce":"7"})", "invalid type"},
      {R"({"type":"ping","nonce":null})", "invalid type"},
      {R"({"type":"ping","type":"ping","nonce":1})", "duplicate field `type`"},
      {R"({"type":"Ping","nonce":1})",
       "unknown variant `Ping`, expected one of `event`, `stream`, `status`, `tool_request`, "
       "`approval_request`, `ask_request`, `ping`, `turn_end`, `catalog`, `rows`, `journal`"},
      {R"({"type":5,"nonce":1})", "invalid type"},
      {R"({"nonce":1})", "missing field `type`"},
      {R"("ping")", "invalid type: string \"ping\", expected internally tagged enum ServerFrame"},
      {"null", "invalid type: null, expected internally tagged enum ServerFrame"},
      {"12", "invalid type"},
      {R"({"type":"ping","nonce":1} {})", "trailing characters"},
      {"", "EOF while parsing a value"},
      {"  \n", "EOF while parsing a value"},
      {nested(127), reads_as(R"({"type":"ping","nonce":1})")},
      {nested(128), "recursion limit exceeded"},
  });
}

TEST(ServerFrame, PayloadKinds) {
  // "at" is 32 bits wide, so 4294967295 is the last value accepted. A message without content
  // reads as one with empty content, but a missing role is an error. A tool request's args must be
  // a string holding JSON; a plain object is refused as a map.
  check_frames({
      {R"({"type":"stream","part":"reasoning","text":"t"})", reads_as(R"({"type":"stream","part":"reasoning","text":"t"})")},
      {R"({"type":"stream","part":"Reasoning","text":"t"})", "unknown variant `Reasoning`"},
      {R"({"type":"stream","part":"thinking","text":"t"})", "unknown variant `thinking`"},
      {R"({"type":"stream","part":"text"})", "missing field `text`"},
      {R"({"type":"rows","at":4294967295,"rows":[]})", reads_as(R"({"type":"rows","at":4294967295,"rows":[]})")},
      {R"({"type":"rows","at":4294967296,"rows":[]})", "invalid value"},
      {R"({"type":"rows","at":0,"rows":[{"role":"assistant","outcome":{"ok":{}}}]})",
       reads_as(R"({"type":"rows","at":0,"rows":[{"role":"assistant","content":""}]})")},
      {R"({"type":"rows","at":0,"rows":[{"content":"x"}]})", "missing field `role`"},
      {R"({"type":"catalog","rows":[]})", reads_as(R"({"type":"catalog","rows":[]})")},
      {R"({"type":"catalog","rows":[{"label":"L","id":"i","window":8,"modalities":["text","image"]}]})",
       reads_as(R"({"type":"catalog","rows":[{"label":"L","id":"i","window":8,"modalities":["text","image"]}]})")},
      {R"({"type":"catalog","rows":[{"label":"L","id":"i","modalities":[]}]})", "missing field `window`"},
      {R"({"type":"catalog","rows":[{"label":"L","id":"i","window":1,"modalities":["video"]}]})", "unknown variant `video`"},
      {R"({"type":"turn_end","reason":{"reason":"completed"}})", reads_as(R"({"type":"turn_end","reason":{"reason":"completed"}})")},
      {R"({"type":"turn_end","reason":"completed"})", "invalid type"},
      {R"({"type":"status","status":"notice","message":"m"})", reads_as(R"({"type":"status","status":"notice","message":"m"})")},
      {R"(["status","notice","m"])", reads_as(R"({"type":"status","status":"notice","message":"m"})")},
      {R"({"type":"tool_request","id":"1","name":"n","args":"{}","deadline_ms":9})",
       reads_as(R"({"type":"tool_request","id":"1","name":"n","args":"{}","deadline_ms":9})")},
      {R"({"type":"tool_request","id":"1","name":"n","args":{},"deadline_ms":9})", "invalid type: map"},
  });
}

TEST(ServerFrame, EventTags) {
  // The event tag may be a number in place of a name: 0 selects step_start. The table below shows
  // that 26 is out of range.
  auto step = ServerFrame::deserialize(R"({"type":"event","ev":0,"turn":3,"step":2})");
  ASSERT_TRUE(step) << step.error().text();
  // Checked first because std::get on the next line throws if the frame holds another kind.
  ASSERT_EQ(step->kind(), FrameKind::Event);
  auto* s = std::get_if<se::StepStart>(&std::get<RelaySessionEvent>(*step));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->step, 2u);
  auto am = ServerFrame::deserialize(
      R"({"ev":"assistant_message","type":"event","text":"hi","calls":[],"usage":{"prompt":4,"completion":5}})");
  ASSERT_TRUE(am) << am.error().text();
  auto* m = std::get_if<se::AssistantMessage>(&std::get<RelaySessionEvent>(*am));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->text, "hi");
  // turn_start is refused as an event, though a journal row may carry it; "notice" is the other
  // way round, accepted as an event and refused in a journal row.
  check_frames({
      {R"({"type":"event","ev":"turn_start","turn":1,"flags":""})", "unknown variant `turn_start`"},
      {R"({"type":"event","ev":"tool_progress"})", "unknown variant `tool_progress`"},
      {R"({"type":"event","ev":26})", "invalid value"},
      {R"({"type":"event"})", "missing field `ev`"},
      {R"({"type":"event","ev":"step_start","turn":1})", "missing field `step`"},
      {R"({"type":"event","ev":"step_start","turn":1,"step":-1})", "invalid value"},
  });
}

TEST(ServerFrame, JournalRowsAreObjectsOnly) {
  // The row's own fields (seq, at, surface) and those of its event lie side by side in one object,
  // and the event ends up in the row's event member.
  auto row = ServerFrame::deserialize(
      R"({"type":"journal","seq":1,"at":2,"surface":{"op":"append"},"ev":"user_message","text":"hi"})");
  ASSERT_TRUE(row) << row.error().text();
  const auto& r = std::get<JournalRow>(*row);
  EXPECT_EQ(r.seq, 1u);
  auto* um = std::get_if<se::UserMessage>(&r.event);
  ASSERT_NE(um, nullptr);
  EXPECT_EQ(um->text, "hi");
  // Both "at" and "surface" are required. The array form, which ping and status frames accept, is
  // refused for a journal row.
  check_frames({
      {R"({"type":"journal","seq":1,"at":2,"ev":"user_message","text":"x"})", "missing field `surface`"},
      {R"({"type":"journal","seq":1,"ev":"user_message","text":"x"})", "missing field `at`"},
      {R"({"type":"journal","seq":1,"at":2,"surface":{"op":"none"},"ev":"notice"})", "unknown variant `notice`"},
      {R"(["journal",1,2,{"op":"none"},"user_message","x"])", ""},
  });
}

struct BadRequestCase {
  std::string text;
  std::optional<std::string> id;  // none: skipped as a frame with no readable id
  // The faulty field in backticks followed by the reader's message, without a line or column; the
  // b6 text spread over several lines gives the same words as a one-line text would.
  std::string reason;
};

TEST(ServerFrame, AToolRequestWithAReadableIdIsStillNamed) {
  // In b3 the deadline is too large for 64 bits, so it is read as a floating point number and
  // reported as a wrong type, whereas the -5 in b2 is still an integer and is reported as a bad
  // value. No request comes back if the id is absent, not a string, empty or given twice, if the
  // frame is of another kind or an array, or if the JSON breaks off.
  const BadRequestCase cases[] = {
      {R"({"type":"tool_request","id":"b1","name":"read_file","args":5,"deadline_ms":5000})", "b1",
       "`args`: invalid type: integer `5`, expected a string"},
      {R"({"type":"tool_request","id":"b2","name":"read_file","args":"{}","deadline_ms":-5})", "b2",
       "`deadline_ms`: invalid value: integer `-5`, expected u64"},
      {R"({"type":"tool_request","id":"b3","name":"read_file","args":"{}","deadline_ms":1180591620717411303424})",
       "b3", "`deadline_ms`: invalid type: floating point `1180591620717411300000.0`, expected u64"},
      {R"({"type":"tool_request","id":"b4","name":["read_file"],"args":"{}","deadline_ms":1})", "b4",
       "`name`: invalid type: sequence, expected a string"},
      {R"({"id":"b5","type":"tool_request","args":{"path":"a"},"name":"read_file","deadline_ms":1})", "b5",
       "`args`: invalid type: map, expected a string"},
      {"{\n\"type\":\"tool_request\",\n\"id\":\"b6\",\n\"args\":5, \"name\":\"x\", \"deadline_ms\":1}", "b6",
       "`args`: invalid type: integer `5`, expected a string"},
      {R"({"type":"tool_request","name":"read_file","args":5,"deadline_ms":1})", std::nullopt, ""},
      {R"({"type":"tool_request","id":7,"name":"read_file","args":5,"deadline_ms":1})", std::nullopt, ""},
      {R"({"type":"tool_request","id":"","name":"read_file","args":5,"deadline_ms":1})", std::nullopt, ""},
      {R"({"type":"tool_request","id":"a","id":"b","name":"read_file","args":5,"deadline_ms":1})", std::nullopt, ""},
      {R"({"type":"stream","id":"s1","part":5})", std::nullopt, ""},
      {R"({"type":"tool_request","id":"b6","args":5)", std::nullopt, ""},
      {R"(["tool_request","b7"])", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto frame = ServerFrame::deserialize(c.text);
    // The call below needs the read's error, which exists only when the read failed.
    ASSERT_FALSE(frame);
    auto got = unreadable_tool_request(c.text, frame.error());
    if (!c.id) {
      EXPECT_FALSE(got);
      // Without this the next assertion would fail on a result that is rightly absent.
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->id, *c.id);
    EXPECT_EQ(got->reason, c.reason);
  }
}

}  // namespace

