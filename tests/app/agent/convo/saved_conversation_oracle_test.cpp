// Saved conversations read and written beside the serde reference program (tests/oracle):
// generated records and mutations of them are read or refused alike, with the same compact text
// when they read. A conversation is read in one pass and stops at its first failure, as serde's
// stream does, so a refusal's class is serde's. The checkpoint envelope is read whole first
// (its class follows the text's well-formedness, which python's json decides).
#include <gtest/gtest.h>

#include <random>

#include "agent/saved/checkpoint.h"
#include "agent/convo/saved_conversation.h"
#include "app/agent/relay_client/wire/records/record_checks.h"

namespace drav::agent {
namespace {

// "ok <compact>" or "err <category>", as the oracle answers without its message.
std::string verdict_of(const json::ReadError& e) {
  switch (e.category) {
    case json::Category::Syntax: return "err syntax";
    case json::Category::Data: return "err data";
    case json::Category::Eof: return "err eof";
  }
  return "err ?";
}

// A text that reads is written out again and returned with "ok ", so comparing verdicts tests the
// reader and the writer together.
std::string our_envelope_verdict(const std::string& text) {
  auto r = read_checkpoint_envelope(text);
  if (!r) return verdict_of(r.error());
  std::string out;
  write_checkpoint_envelope(*r, out);
  return "ok " + out;
}

// Pretty and compact forms of one record give the same verdict, because what is returned is the
// compact rewrite and not the input.
std::string our_verdict(const std::string& text) {
  auto r = read_saved_conversation(text);
  if (r) {
    std::string out;
    write_saved_conversation_compact(*r, out);
    return "ok " + out;
  }
  switch (r.error().category) {
    case json::Category::Syntax: return "err syntax";
    case json::Category::Data: return "err data";
    case json::Category::Eof: return "err eof";
  }
  return "err ?";
}

std::string oracle_verdict(const std::string& line) {
  // A successful answer is kept whole, since its text is compared. A refusal is cut at the first
  // space from index 4 on, which drops the message: `err data missing field` has that space at
  // index 8 and becomes `err data`. Without a message nothing is cut.
  const std::string l = drav::test::oracle_unescape(line);
  if (l.rfind("ok ", 0) == 0) return l;
  const auto sp = l.find(' ', 4);
  return l.substr(0, sp);
}

// Line i of python's answers.
bool python_says_well_formed(const std::string& answers, std::size_t i) {
  // Skips i line ends from the start, so `i` must be below the number of answers. The comparison
  // length 11 is that of `well-formed`.
  std::size_t start = 0;
  for (std::size_t n = 0; n < i; ++n) start = answers.find('\n', start) + 1;
  return answers.compare(start, 11, "well-formed") == 0;
}

// The record depends on the generator's state alone. Where draws stand inside braces they run from
// left to right by the language's rules, so a seed gives the same record under different
// compilers. Reordering the draws changes all the later ones.
SavedConversation generated(std::mt19937_64& rng) {
  auto pick = [&](std::uint64_t n) { return rng() % n; };
  const char* texts[] = {"", "a", "\xC3\xA9\x01\"\\/", "line\nbreak\t", "\xF0\x9F\x93\xA8 x", "\x7f\x1f"};
  SavedConversation c;
  c.title = texts[pick(6)];
  // Half the time the full 64-bit range is used, which would expose a reader or writer that goes
  // through a double or a signed number.
  c.created_epoch = pick(2) ? rng() : pick(100);
  // Casts 0 to 3 straight to the enum, so those four values must all be real sources.
  c.source = static_cast<ConversationSource>(pick(4));
  c.cwd = texts[pick(6)];
  c.updated_at = pick(2) ? 0 : rng();
  c.orchestrator = pick(2);
  for (auto w = pick(3); w > 0; --w) c.worker_panes.push_back(SavedWorker{rng(), texts[pick(6)], "drav", "m", texts[pick(6)], texts[pick(6)]});
  c.owner_uid = pick(2) ? "" : "0123456789abcdef";
  c.plan_mode = pick(2);
  if (pick(2)) c.plan = SavedPlan{texts[pick(6)], texts[pick(6)], texts[pick(6)], "completed", ""};
  // These test how a float becomes text: a whole number needs its `.0`, 1.2345678 needs enough
  // digits to read back as the same float, and 3e-8 is very small.
  const float ratios[] = {0.0f, 0.6f, 1.0f, 1.8f, 1.2345678f, 3e-8f};
  c.token_ratio = ratios[pick(6)];
  c.auto_approve_edits = pick(2);
  c.auto_approve_commands = pick(2);
  c.token_ratio_epoch = std::uint32_t(rng());
  if (pick(2)) c.handoff = Handoff{"j", rng(), "b", texts[pick(6)], rng(), pick(2) ? std::optional<std::string>("1.5") : std::nullopt};
  for (auto k = pick(4); k > 0; --k) c.items.push_back(pick(2) ? ChatItem::user(texts[pick(6)]) : ChatItem::notice(texts[pick(6)]));
  return c;
}

// A text change that may or may not keep the record readable.
std::string mutate(std::string text, std::mt19937_64& rng) {
  // The count must match the `% 16` below. `model` is absent, as `generated` does not set it.
  static const char* keys[] = {"title", "created_epoch", "source", "cwd", "updated_at", "orchestrator", "worker_panes",
                               "owner_uid", "plan_mode", "plan", "token_ratio", "auto_approve_edits",
                               "auto_approve_commands", "token_ratio_epoch", "handoff", "items"};
  // 18446744073709551616 is 2^64, one more than a 64-bit field holds, and 4294967296 is 2^32, the
  // same for a 32-bit field. The draws below use `% 13`, the length of this list.
  static const char* values[] = {"null", "-1", "1.5", "\"x\"", "true", "[]", "{}", "18446744073709551616", "4294967296",
                                 "\"cloud\"", "{\"remote\":null}", "1e3", "[1,2]"};
  const std::string key = keys[rng() % 16];
  switch (rng() % 6) {
    case 0: return text.substr(0, rng() % (text.size() + 1));                // cut short
    case 1: return text + (rng() % 2 ? " x" : "  \n");                      // trailing bytes
    // `substr(1)` drops the opening brace, so the new member comes first and the record's own
    // member of that name follows as a repeat.
    case 2: return "{\"" + key + "\":" + values[rng() % 13] + "," + text.substr(1);  // a repeat or a new value first
    case 3: {  // drop one member
      // Removes the text from the key up to the next `,"`, so `{"title":"a","cwd":""}` becomes
      // `{"cwd":""}`. When the value is an object or a list, that `,"` may lie inside it, and the
      // rest is then no longer well formed.
      const auto at = text.find("\"" + key + "\":");
      if (at == std::string::npos) return text;
      auto end = text.find(",\"", at + 1);
      if (end == std::string::npos) return text;
      return text.substr(0, at) + text.substr(end + 1);
    }
    case 4: return "{\"unknown\":{\"a\":[1,{\"b\":null}]}," + text.substr(1);
    default: {  // replace one value's first character run
      const auto at = text.find("\"" + key + "\":");
      if (at == std::string::npos) return text;
      // The 3 stands for the two quotes and the colon: with `"title":` at index 1, the value
      // starts at 1 + 5 + 3 = 9.
      const auto from = at + key.size() + 3;
      auto end = text.find(",\"", from);
      // When no further member follows, the new value runs up to the last character, so the
      // closing brace stays.
      if (end == std::string::npos) end = text.size() - 1;
      return text.substr(0, from) + values[rng() % 13] + text.substr(end);
    }
  }
}

// Asks the oracle and python about every input and counts the disagreements with `ours`.
struct Tally {
  std::size_t readable = 0, refused = 0, disagreements = 0;
};
Tally compare_with_oracle(const std::string& type, const std::vector<std::string>& inputs,
                          std::string (*ours_of)(const std::string&)) {
  Tally t;
#ifdef DRAV_JSON_ORACLE
  // Both programs get one line per input, so answer i belongs to input i. Hex keeps line breaks
  // inside a pretty record from splitting it.
  std::string ask, hexes;
  for (const auto& in : inputs) {
    ask += type + " text " + drav::test::hex(in) + "\n";
    hexes += drav::test::hex(in) + "\n";
  }
  auto out = drav::test::pipe_through({std::string(DRAV_BINARY_DIR) + "/" + DRAV_JSON_ORACLE}, ask);
  // The decoding stands outside the `try`, so `surrogateescape` matters: without it, bytes that
  // are not UTF-8, such as a character cut in half, would end the script and shift the answers.
  const std::string script =
      "import sys,json\n"
      "for l in sys.stdin:\n"
      "  t=bytes.fromhex(l.strip()).decode('utf-8','surrogateescape')\n"
      "  try:\n"
      "    json.loads(t); print('well-formed')\n"
      "  except Exception:\n"
      "    print('malformed')\n";
  auto formed = drav::test::pipe_through({"/usr/bin/python3", "-c", script}, hexes);
  if (!out || !formed) {
    ADD_FAILURE() << "oracle or python did not run";
    return t;
  }
  const std::vector<std::string> lines = drav::test::lines_of(*out);
  // A missing or extra line would pair inputs with the wrong answers, so nothing is compared.
  if (lines.size() != inputs.size()) {
    ADD_FAILURE() << "oracle answered " << lines.size() << " of " << inputs.size();
    return t;
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string theirs = oracle_verdict(lines[i]);
    const std::string ours = ours_of(inputs[i]);
    const bool ok = theirs.rfind("ok", 0) == 0;
    (ok ? t.readable : t.refused)++;
    const bool data = python_says_well_formed(*formed, i);
    // Where the oracle reads, the rewritten text must match exactly. Where it refuses, Python
    // decides: well-formed text must give `err data`, and malformed text any other error, with
    // syntax and early end treated alike.
    const bool agree = ok ? ours == theirs : (data ? ours == "err data" : ours != "err data" && ours.rfind("err", 0) == 0);
    // The counter goes up for each disagreement, but just the first ten are printed.
    if (!agree && ++t.disagreements <= 10) ADD_FAILURE() << inputs[i] << "\n  ours:  " << ours << "\n  serde: " << theirs;
  }
#else
  (void)type, (void)inputs, (void)ours_of;
#endif
  return t;
}

TEST(SavedConversationOracle, CheckpointEnvelopesAndMutationsAgree) {
#ifndef DRAV_JSON_ORACLE
  FAIL() << "the JSON oracle was not built: scripts/install-deps installs Debian's cargo";
#else
  // The standard fixes this engine's output for a given seed, and the code takes remainders
  // instead of library distributions, whose results may differ. A failure can therefore be
  // repeated elsewhere.
  std::mt19937_64 rng(2026);
  std::vector<std::string> inputs;
  for (int i = 0; i < 1000; ++i) {
    std::vector<relay::stored::WireMsg> msgs;
    for (auto k = rng() % 3; k > 0; --k) {
      relay::stored::WireMsg m;
      m.role = rng() % 2 ? "user" : "tool";
      m.content = rng() % 2 ? "" : "x\n\"";
      if (rng() % 2) m.tool_call_id = "t" + std::to_string(rng() % 9);
      if (rng() % 3 == 0) m.outcome = relay::stored::ToolOutcome::Failed;
      msgs.push_back(std::move(m));
    }
    Checkpoint c = Checkpoint::make(generated(rng), msgs);
    // About a quarter of the envelopes carry version 2; the oracle's answer says how these are to
    // be treated.
    c.version = rng() % 4 == 0 ? 2 : 1;
    std::string text;
    write_checkpoint_envelope(c, text);
    inputs.push_back(text);
    // Each envelope goes in as written and once altered, which makes 2000 inputs.
    switch (rng() % 5) {
      case 0: inputs.push_back(text.substr(0, rng() % (text.size() + 1))); break;
      case 1: inputs.push_back("{\"convo\":null," + text.substr(1)); break;
      case 2: inputs.push_back("{\"extra\":[1,{}]," + text.substr(1)); break;
      case 3: {
        // Rebuilds the envelope as an array by cutting out the keys: `{"version":` has 11
        // characters, `,"convo":` 9 and `,"msgs":` 8, and the last length takes off one more for
        // the closing brace. Quotes inside stored text are escaped, so such text cannot be
        // mistaken for a key.
        const auto convo = text.find(",\"convo\":"), msgs_at = text.rfind(",\"msgs\":");
        inputs.push_back("[" + text.substr(11, convo - 11) + "," + text.substr(convo + 9, msgs_at - convo - 9) + "," +
                         text.substr(msgs_at + 8, text.size() - msgs_at - 9) + "]");
        break;
      }
      default: inputs.push_back(text + " ]"); break;
    }
  }
  const Tally t = compare_with_oracle("CheckpointEnvelope", inputs, our_envelope_verdict);
  EXPECT_EQ(t.disagreements, 0u);
  // Agreement alone would also hold if nearly all inputs were refused, so both outcomes must occur
  // often.
  EXPECT_GT(t.readable, 1000u);
  EXPECT_GT(t.refused, 300u);
#endif
}

TEST(SavedConversationOracle, GeneratedRecordsAndMutationsAgree) {
#ifndef DRAV_JSON_ORACLE
  FAIL() << "the JSON oracle was not built: scripts/install-deps installs Debian's cargo";
#else
  std::mt19937_64 rng(1217);
  std::vector<std::string> inputs;
  for (int i = 0; i < 2000; ++i) {
    const SavedConversation c = generated(rng);
    std::string compact;
    write_saved_conversation_compact(c, compact);
    inputs.push_back(compact);
    // The same record goes in compact, pretty and mutated, so 2000 rounds give 6000 inputs.
    inputs.push_back(*write_saved_conversation(c));
    inputs.push_back(mutate(compact, rng));
  }
  std::string ask;
  for (const auto& in : inputs) ask += "ConvoConversation text " + drav::test::hex(in) + "\n";
  auto out = drav::test::pipe_through({std::string(DRAV_BINARY_DIR) + "/" + DRAV_JSON_ORACLE}, ask);
  ASSERT_TRUE(out);
  const std::vector<std::string> lines = drav::test::lines_of(*out);
  ASSERT_EQ(lines.size(), inputs.size());
  std::size_t readable = 0, refused = 0, disagreements = 0;
  // An early end and a syntax error count as one class here, while `err data` and the full text of
  // an "ok" must match exactly.
  auto klass = [](const std::string& v) { return v == "err eof" ? std::string("err syntax") : v; };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string theirs = oracle_verdict(lines[i]);
    const std::string ours = our_verdict(inputs[i]);
    const bool ok = theirs.rfind("ok", 0) == 0;
    (ok ? readable : refused)++;
    if (klass(ours) != klass(theirs) && ++disagreements <= 10)
      ADD_FAILURE() << inputs[i] << "\n  ours:   " << ours << "\n  serde:  " << theirs;
  }
  EXPECT_EQ(disagreements, 0u);
  // 4000 of the inputs are not mutated, so passing this bound takes mutations that still read as
  // well.
  EXPECT_GT(readable, 4000u);
  EXPECT_GT(refused, 500u);
#endif
}

}  // namespace
}  // namespace drav::agent
