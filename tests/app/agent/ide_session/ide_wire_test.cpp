#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "agent/ide_session/ide_session.h"
#include "agent/ide_session/ide_wire.h"
#include "app/agent/relay_client/wire/records/record_checks.h"
#include "support/test_dirs.h"
#include <random>

namespace drav::agent::ide {
namespace {

struct Golden {
  IdeEvent event;
  std::string line;
};

IdeModelChoice m() { return {"m", "M"}; }

const std::vector<Golden>& golden_events() {
  static const std::vector<Golden> cases = {
      {ev::Ready{2, "V", true, {m()}, m()},
       R"({"type":"ready","protocol":2,"app_version":"V","signed_in":true,"models":[{"id":"m","label":"M"}],"model":{"id":"m","label":"M"}})"},
      {ev::Opened{std::nullopt, "T", "/w", m(), {item::User{"hi"}}, false},
       R"({"type":"opened","title":"T","cwd":"/w","model":{"id":"m","label":"M"},"items":[{"item":"user","text":"hi"}],"running":false})"},
      {ev::Opened{"c1", "T", "/w", m(), {}, true},
       R"({"type":"opened","conversation_id":"c1","title":"T","cwd":"/w","model":{"id":"m","label":"M"},"items":[],"running":true})"},
      {ev::Conversations{{{"a", "T", "/w", "just now", 17, "auto", 3}}},
       R"({"type":"conversations","items":[{"id":"a","title":"T","cwd":"/w","ago":"just now","updated":17,"model":"auto","turns":3}]})"},
      {ev::Library{{{IdeLibraryKind::Prompt, "p", std::nullopt, "d", IdeLibrarySource::BuiltIn, true,
                     {{"x", std::nullopt, true, std::nullopt}, {"y", "why", false, "z"}}, std::nullopt},
                    {IdeLibraryKind::Mcp, "s", "S", "", IdeLibrarySource::Workspace, false, {}, "git"}}},
       R"({"type":"library","items":[{"kind":"prompt","name":"p","description":"d","source":"built_in","enabled":true,"inputs":[{"name":"x","required":true},{"name":"y","description":"why","required":false,"default":"z"}]},{"kind":"mcp","name":"s","title":"S","description":"","source":"workspace","enabled":false,"imported_from":"git"}]})"},
      {ev::Model{m()}, R"({"type":"model","model":{"id":"m","label":"M"}})"},
      {ev::Route{"r"}, R"({"type":"route","model":"r"})"},
      {ev::TurnStart{"t1"}, R"({"type":"turn_start","turn_id":"t1"})"},
      {ev::TurnEnd{"t1", IdeEndReason::Completed, "Task completed.", std::nullopt, std::nullopt},
       R"({"type":"turn_end","turn_id":"t1","reason":"completed","text":"Task completed."})"},
      {ev::TurnEnd{"t2", IdeEndReason::ContextExceeded, "x", "go on", "c"},
       R"({"type":"turn_end","turn_id":"t2","reason":"context_exceeded","text":"x","follow_up":"go on","conversation_id":"c"})"},
      {ev::User{0, "a"}, R"({"type":"user","index":0,"text":"a"})"},
      {ev::Item{4, item::Hidden{}}, R"({"type":"item","index":4,"item":{"item":"hidden"}})"},
      {ev::Truncate{3}, R"({"type":"truncate","len":3})"},
      {ev::AssistantDelta{1, "He"}, R"({"type":"assistant_delta","index":1,"text":"He"})"},
      {ev::ThinkingDelta{1, "hm"}, R"({"type":"thinking_delta","index":1,"text":"hm"})"},
      {ev::ToolStart{"2", 2, "Run", "ls"}, R"({"type":"tool_start","id":"2","index":2,"title":"Run","detail":"ls"})"},
      {ev::ToolOutput{"2", "out"}, R"({"type":"tool_output","id":"2","text":"out"})"},
      {ev::ToolEnd{"2", IdeToolStatus::Denied, "p"}, R"({"type":"tool_end","id":"2","outcome":"denied","preview":"p"})"},
      {ev::SkillUsed{"pdf"}, R"({"type":"skill_used","name":"pdf"})"},
      {ev::Diff{5, "a.txt", 1, 1, {{-1, "x"}, {1, "y"}}, std::nullopt, "y\n"},
       R"({"type":"diff","index":5,"path":"a.txt","adds":1,"dels":1,"lines":[{"op":-1,"text":"x"},{"op":1,"text":"y"}],"after":"y\n"})"},
      {ev::Approval{"7", 7, IdeApprovalKind::Edit, "write a",
                    {IdeApprovalOption::Allow, IdeApprovalOption::Deny, IdeApprovalOption::AllowForConversation}},
       R"({"type":"approval","id":"7","index":7,"kind":"edit","text":"write a","options":["allow","deny","allow_for_conversation"]})"},
      {ev::Question{"3", 3, {{"Which?", {"a", "b"}}, {"Why?", {}}}},
       R"({"type":"question","id":"3","index":3,"questions":[{"question":"Which?","options":["a","b"]},{"question":"Why?","options":[]}]})"},
      {ev::Settled{"7", IdeSettledOutcome::Approved, std::nullopt}, R"({"type":"settled","id":"7","outcome":"approved"})"},
      {ev::Settled{"3", IdeSettledOutcome::Answered, "a"}, R"({"type":"settled","id":"3","outcome":"answered","text":"a"})"},
      {ev::Notice{IdeNoticeKind::Toast, "t", std::nullopt}, R"({"type":"notice","kind":"toast","text":"t"})"},
      {ev::Notice{IdeNoticeKind::Info, "i", 0}, R"({"type":"notice","kind":"info","text":"i","index":0})"},
      {ev::Tasks{2, {{"a", IdeTaskState::InProgress}, {"b", IdeTaskState::Done}}},
       R"({"type":"tasks","index":2,"items":[{"text":"a","state":"in_progress"},{"text":"b","state":"done"}]})"},
      {ev::Usage{1, {"gpt", 10, 20, 5, 3, 1, 4200, 37.5f}},
       R"({"type":"usage","index":1,"usage":{"model":"gpt","prompt_tokens":10,"completion_tokens":20,"cached_tokens":5,"tool_calls":3,"files_changed":1,"total_ms":4200,"context_used_pct":37.5}})"},
      {ev::Artifact{9, IdeArtifactKind::Audio, "/a.mp3", "Sound"},
       R"({"type":"artifact","index":9,"kind":"audio","path":"/a.mp3","title":"Sound"})"},
      {ev::Queued{}, R"({"type":"queued"})"},
      {ev::Queued{"q"}, R"({"type":"queued","text":"q"})"},
      {ev::Steer{}, R"({"type":"steer"})"},
      {ev::Returned{" /logout "}, R"({"type":"returned","text":" /logout "})"},
      {ev::Plan{true, std::nullopt, std::nullopt}, R"({"type":"plan","mode":true})"},
      {ev::Plan{false, "P", "# P"}, R"({"type":"plan","mode":false,"title":"P","markdown":"# P"})"},
      {ev::Preview{}, R"({"type":"preview"})"},
      {ev::Preview{"http://x/"}, R"({"type":"preview","url":"http://x/"})"},
      {ev::Error{"bad_request", "no"}, R"({"type":"error","code":"bad_request","text":"no"})"},
  };
  return cases;
}

// One line per event type, members in the tabled order, optional ones left out when absent.
TEST(IdeWire, EveryEventHasItsGoldenLine) {
  const auto& cases = golden_events();
  std::set<std::size_t> seen;
  for (const auto& c : cases) {
    EXPECT_EQ(c.event.write(), c.line);
    seen.insert(c.event.index());
  }
  EXPECT_EQ(seen.size(), std::variant_size_v<IdeEvent::variant>);
}

TEST(IdeWire, EveryItemKindHasItsGoldenForm) {
  const std::vector<std::pair<IdeItem, std::string>> cases = {
      {item::User{"u"}, R"({"item":"user","text":"u"})"},
      {item::Assistant{"a", "", false, std::nullopt}, R"({"item":"assistant","text":"a","done":false})"},
      {item::Assistant{"a", "t", true, IdeUsage{"m", 1, 2, 3, 4, 5, 6, 40.0f}},
       R"({"item":"assistant","text":"a","thinking":"t","done":true,"usage":{"model":"m","prompt_tokens":1,"completion_tokens":2,"cached_tokens":3,"tool_calls":4,"files_changed":5,"total_ms":6,"context_used_pct":40.0}})"},
      {item::Tool{"T", "d", IdeToolStatus::Running, ""}, R"({"item":"tool","title":"T","detail":"d","status":"running"})"},
      {item::Tool{"T", "d", IdeToolStatus::Ok, "o"}, R"({"item":"tool","title":"T","detail":"d","status":"ok","output":"o"})"},
      {item::Shell{"ls", "x", std::nullopt}, R"({"item":"shell","command":"ls","output":"x"})"},
      {item::Shell{"ls", "x", -1}, R"({"item":"shell","command":"ls","output":"x","exit":-1})"},
      {item::Diff{"p", 1, 0, {{0, "k"}, {1, "n"}}}, R"({"item":"diff","path":"p","adds":1,"dels":0,"lines":[{"op":0,"text":"k"},{"op":1,"text":"n"}]})"},
      {item::Approval{IdeApprovalKind::Connector, "c", std::nullopt}, R"({"item":"approval","kind":"connector","text":"c"})"},
      {item::Approval{IdeApprovalKind::Command, "c", false}, R"({"item":"approval","kind":"command","text":"c","decided":false})"},
      {item::Question{"q", {"a"}, std::nullopt, std::nullopt}, R"({"item":"question","question":"q","options":["a"]})"},
      {item::Question{"q", {}, "x", "y"}, R"({"item":"question","question":"q","options":[],"answer":"x","abandoned":"y"})"},
      {item::Tasks{{{"a", IdeTaskState::Pending}}}, R"({"item":"tasks","items":[{"text":"a","state":"pending"}]})"},
      {item::Notice{IdeNoticeKind::Worker, "w"}, R"({"item":"notice","kind":"worker","text":"w"})"},
      {item::Artifact{IdeArtifactKind::Pdf, "/a.pdf", "A"}, R"({"item":"artifact","kind":"pdf","path":"/a.pdf","title":"A"})"},
      {item::Images{2}, R"({"item":"images","count":2})"},
      {item::Hidden{}, R"({"item":"hidden"})"},
  };
  std::set<std::size_t> seen;
  for (const auto& [it, line] : cases) {
    std::string out;
    EXPECT_TRUE(write_transcript_item(out, it));
    EXPECT_EQ(out, line);
    seen.insert(it.index());
  }
  EXPECT_EQ(seen.size(), std::variant_size_v<IdeItem::variant>);
}

TEST(IdeWire, TextsAndNumbersUseTheProtocolsEncodings) {
  EXPECT_EQ(IdeEvent(ev::Route{"a\n\tb\"\\/\x01\x1f\xC3\xA9"}).write(),
            "{\"type\":\"route\",\"model\":\"a\\n\\tb\\\"\\\\/\\u0001\\u001f\xC3\xA9\"}");
  EXPECT_EQ(IdeEvent(ev::Route{"\b\f\r"}).write(), R"({"type":"route","model":"\b\f\r"})");
  auto pct = [](float f) {
    return IdeEvent(ev::Usage{0, {"", 0, 0, 0, 0, 0, 0, f}}).write();
  };
  EXPECT_NE(pct(12.5f).find("\"context_used_pct\":12.5}"), std::string::npos);
  EXPECT_NE(pct(1e-7f).find("\"context_used_pct\":1e-7}"), std::string::npos);
  EXPECT_NE(pct(std::numeric_limits<float>::quiet_NaN()).find("\"context_used_pct\":null}"), std::string::npos);
  EXPECT_NE(pct(std::numeric_limits<float>::infinity()).find("\"context_used_pct\":null}"), std::string::npos);
  EXPECT_EQ(IdeEvent(ev::Conversations{{{"", "", "", "", UINT64_MAX, "", UINT32_MAX}}}).write(),
            R"({"type":"conversations","items":[{"id":"","title":"","cwd":"","ago":"","updated":18446744073709551615,"model":"","turns":4294967295}]})");
}

// The reference writer, given the same event as its own record, writes the same line back.
TEST(IdeWire, LinesAgreeWithTheReference) {
#ifndef DRAV_JSON_ORACLE
  FAIL() << "the JSON oracle is built by tests/oracle (Debian's cargo, from scripts/install-deps)";
#else
  std::vector<std::string> lines;
  for (const auto& c : golden_events()) lines.push_back(c.event.write());
  std::mt19937 gen(7);
  auto rng = [&] { return static_cast<std::uint32_t>(gen()); };
  const std::string pieces[] = {"a", "\"", "\\", "/", "\n", "\t", "\b", "\f", "\r", std::string(1, '\x01'), std::string(1, '\x1f'),
                                std::string(1, '\x7f'), "\xC3\xA9", "\xE2\x80\x94", "\xF0\x9F\x94\x92", "\xE2\x80\xA8", " "};
  auto text = [&] {
    std::string t;
    for (int n = static_cast<int>(rng() % 12); n > 0; --n) t += pieces[rng() % std::size(pieces)];
    return t;
  };
  const float floats[] = {0.f, 12.5f, 40.f, 1e-7f, 3.4028235e38f, 1e16f, 0.1f, 99.99f, 1.17549435e-38f};
  for (int i = 0; i < 300; ++i) {
    lines.push_back(IdeEvent(ev::ToolOutput{text(), text()}).write());
    lines.push_back(IdeEvent(ev::Usage{static_cast<std::uint32_t>(rng()), {text(), rng(), rng(), rng(), rng(), rng(),
                                                                           (std::uint64_t{rng()} << 32) | rng(), floats[rng() % std::size(floats)]}})
                        .write());
    lines.push_back(IdeEvent(ev::Item{1, item::Question{text(), {text(), text()}, text(), std::nullopt}}).write());
    lines.push_back(IdeEvent(ev::Diff{2, text(), 1, 2, {{static_cast<std::int8_t>(rng() % 3 - 1), text()}}, text(), std::nullopt}).write());
  }
  std::string ask;
  for (const auto& l : lines) ask += "IdeEvent str " + test::hex(l) + "\n";
  auto out = test::pipe_through({std::string(DRAV_BINARY_DIR) + "/" + DRAV_JSON_ORACLE}, ask);
  ASSERT_TRUE(out) << "the oracle did not run";
  const auto answers = test::lines_of(*out);
  ASSERT_EQ(answers.size(), lines.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto want = test::oracle_unescape(answers[i]);
    if (want != "ok " + lines[i] && ++differ <= 10) ADD_FAILURE() << "ours:      " << lines[i] << "\nreference: " << want;
  }
  EXPECT_EQ(differ, 0u);
#endif
}

TEST(IdeWire, AnUnwritableEventBecomesTheEncodeLine) {
  const std::string line = IdeEvent(ev::Route{"bad \xFF byte"}).write();
  EXPECT_TRUE(line.starts_with(R"({"type":"error","code":"encode","text":")")) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(encode_error_line("expected \"x\""), R"({"type":"error","code":"encode","text":"expected 'x'"})");
  EXPECT_TRUE(nlohmann::json::accept(line));
}

TEST(IdeWire, ABadByteAnywhereInAnEventRefusesTheWholeEvent) {
  const std::vector<IdeDiffLine> bad_line = {{1, "fine"}, {-1, "cut \xC3"}};
  const IdeEvent bad[] = {
      ev::Route{"\xED\xA0\x80"},  // an encoded surrogate
      ev::Diff{3, "a.cpp", 1, 1, bad_line, std::nullopt, std::nullopt},
      ev::Item{4, item::Question{"which?", {"yes", "\xC0\xAF"}, std::nullopt, std::nullopt}},
      ev::ToolOutput{"t1", std::string(100, 'x') + "\xF4\x90\x80\x80"},
  };
  for (const auto& e : bad) EXPECT_TRUE(e.write().starts_with(R"({"type":"error","code":"encode",)")) << e.write();
  const std::vector<IdeDiffLine> good_line = {{0, "caf\xC3\xA9 \xF0\x9F\x94\x92"}};
  const std::string good = IdeEvent(ev::Diff{3, "a.cpp", 0, 0, good_line, std::nullopt, std::nullopt}).write();
  EXPECT_NE(good.find("caf\xC3\xA9 \xF0\x9F\x94\x92"), std::string::npos) << good;
}

TEST(IdeWire, TwoThreadsWriteWholeLines) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  IdeOutput out(fds[1]);
  std::string collected;
  std::thread reader([&] {
    char buf[65536];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) collected.append(buf, static_cast<std::size_t>(n));
  });
  const std::string long_text(3000, 'x');
  auto writer = [&](std::string who) {
    for (int i = 0; i < 10000; ++i) out(ev::ToolOutput{who, long_text});
  };
  std::thread a(writer, "a"), b(writer, "b");
  a.join();
  b.join();
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  std::size_t lines = 0, at = 0;
  const std::string want_a = IdeEvent(ev::ToolOutput{"a", long_text}).write();
  const std::string want_b = IdeEvent(ev::ToolOutput{"b", long_text}).write();
  while (at < collected.size()) {
    const auto nl = collected.find('\n', at);
    ASSERT_NE(nl, std::string::npos);
    const auto line = std::string_view(collected).substr(at, nl - at);
    ASSERT_TRUE(line == want_a || line == want_b);
    ++lines;
    at = nl + 1;
  }
  EXPECT_EQ(lines, 20000u);
}

// ---- requests ----

TEST(IdeRequest, TheDocumentedLinesReadAsTheirVariants) {
  auto r = Request::read(R"({"type":"stop","why":"user"})");
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::holds_alternative<req::Stop>(*r));
  r = Request::read(R"({"client":"x","client_version":"1.0","type":"hello"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<req::Hello>(*r).protocol, 0u);
  r = Request::read(R"({"type":"approve","id":"a1","allow":true})");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<req::Approve>(*r).scope, IdeApproveScope::Once);
  r = Request::read(R"({"type":"open","cwd":"/w","conversation_id":null})");
  ASSERT_TRUE(r);
  EXPECT_FALSE(std::get<req::Open>(*r).conversation_id);
  r = Request::read(R"({"type":"prompt","text":"hi","context":[{"path":"a.txt","range":{"start":3,"end":9}}]})");
  ASSERT_TRUE(r);
  const auto& ctx = std::get<req::Prompt>(*r).context;
  ASSERT_EQ(ctx.size(), 1u);
  EXPECT_EQ(ctx[0].range->end, 9u);
  EXPECT_FALSE(ctx[0].text);
  r = Request::read(R"({"type":"run_prompt","name":"p","inputs":{"lang":"en","lang":"de"}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<req::RunPrompt>(*r).inputs.at("lang"), "de");
}

TEST(IdeRequest, RefusalsCarryTheReadersWording) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"type":"approve","id":"a1","allow":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({})", "missing field `type`"},
      {R"({"type":"nope"})", "unknown variant `nope`, expected one of `hello`, `open`, `prompt`, `send_now`, `stop`, "
                            "`approve`, `answer`, `set_model`, `list_conversations`, `resume`, `leave_plan_mode`, "
                            "`list_library`, `run_prompt`"},
      {R"({"type":"approve","id":"a","allow":true,"scope":"always"})", "unknown variant `always`, expected `once` or `conversation`"},
      {R"({"type":"send_now"})", "missing field `text`"},
      {R"({"type":"send_now","text":"a","text":"b"})", "duplicate field `text`"},
      {R"({"type":"prompt","text":"hi","context":null})", "invalid type: null"},
      {R"({"type":"prompt","text":"hi","context":[{"path":"a","range":{"start":-1,"end":2}}]})", "invalid value: integer `-1`, expected u32"},
      {R"({"type":"hello","client":"c","client_version":"1","protocol":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"stop"} {"type":"stop"})", "trailing characters"},
      // The system reads a path only up to its first NUL: "/tmp" is not the folder asked for.
      {R"({"type":"open","cwd":"/tmp\u0000/elsewhere"})", "invalid value: a path with a NUL character in `cwd`"},
      {R"({"type":"open","cwd":"\u0000"})", "invalid value: a path with a NUL character in `cwd`"},
      {R"({"type":"prompt","text":"hi","context":[{"path":"a.txt"},{"path":"b\u0000.txt"}]})",
       "invalid value: a path with a NUL character in `path`"},
  };
  for (const auto& [line, start] : cases) {
    auto r = Request::read(line);
    ASSERT_FALSE(r) << line;
    EXPECT_TRUE(r.error().message.starts_with(start)) << line << " -> " << r.error().message;
    EXPECT_NE(r.error().message.find(" at line 1 column "), std::string::npos) << r.error().message;
  }
  std::string deep = R"({"type":"run_prompt","name":"p","x":)" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_FALSE(Request::read(deep));
}

}  // namespace
}  // namespace drav::agent::ide
