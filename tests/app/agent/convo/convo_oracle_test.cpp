// The one-pass conversation readers beside the serde reference program (tests/oracle): a
// generated corpus of every record and transcript item, and mutations of it from a fixed seed,
// read on the text road (serde from_str) and the bytes road (serde from_slice). They must agree
// on the verdict, the class, a data error's message and a syntax error's line and column.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "agent/convo/saved_conversation.h"
#include "app/agent/relay_client/wire/records/record_checks.h"
#include "drav/core/json/stream_read.h"

namespace drav::agent {
namespace {

using Ordered = nlohmann::ordered_json;

// One answer, ours or serde's, split into its parts.
struct Answer {
  // Parts that do not apply keep their defaults: an accepted input leaves klass and message empty
  // and the position 0:0, a refused one leaves text empty.
  bool ok = false;
  std::string text;     // compact record when ok
  std::string klass;    // "syntax" (eof included) or "data"
  std::string message;  // without the position
  std::size_t line = 0, column = 0;
};

// Undoes the oracle's escaping first and splits after that, so the offsets below count in the real
// message. The two shapes are "ok <record>" and "err <cat> <message> at line L column C".
Answer parse_oracle(const std::string& raw) {
  const std::string l = drav::test::oracle_unescape(raw);
  Answer a;
  // rfind with start 0 can only match at the front, so this is a prefix test, and the record
  // begins at offset 3.
  if (l.rfind("ok ", 0) == 0) {
    a.ok = true;
    a.text = l.substr(3);
    return a;
  }
  // "err <cat> <message> at line L column C"
  const auto sp = l.find(' ', 4);
  const std::string cat = l.substr(4, sp - 4);
  a.klass = cat == "data" ? "data" : cat;
  // An early end counts as syntax here because ours() puts each category other than Data under
  // "syntax"; without this, every truncated input would differ in class.
  if (cat == "eof") a.klass = "syntax";
  std::string msg = sp == std::string::npos ? "" : l.substr(sp + 1);
  // Searched from the end, since a message can quote input text that itself holds " at line ".
  // Only the last one is the position.
  const auto at = msg.rfind(" at line ");
  if (at != std::string::npos) {
    // The position is read before the resize cuts it off, leaving a message that can be compared
    // with our own, which carries none.
    std::sscanf(msg.c_str() + at, " at line %zu column %zu", &a.line, &a.column);
    msg.resize(at);
  }
  a.message = msg;
  return a;
}

template <class T>
Answer ours(const std::string& in, bool bytes) {
  // The flag picks the road: true reads the input as raw bytes, false as text already known to be
  // UTF-8.
  auto r = json::from_json_stream<T>(in, bytes);
  Answer a;
  if (r) {
    a.ok = true;
    // The record is written out again from what was read, so the comparison covers filled-in
    // defaults and converted numbers, not just the verdict.
    a.text = json::to_json(*r);
    return a;
  }
  a.klass = r.error().category == json::Category::Data ? "data" : "syntax";
  a.message = r.error().message;
  a.line = r.error().line;
  a.column = r.error().column;
  return a;
}

// The codec names a whole float with its ".0" ("floating point `1.0`"); Debian's serde drops it.
std::string whole_floats_bare(std::string m) {
  // Only the first quoted float in the message is considered: "floating point `1000.0`, expected
  // u32" becomes "floating point `1000`, expected u32", while `1.5` stays as it is.
  static const std::string mark = "floating point `";
  const auto at = m.find(mark);
  if (at == std::string::npos) return m;
  const auto end = m.find('`', at + mark.size());
  // end >= 2 keeps end - 2 from wrapping below zero. The two characters before the closing
  // backtick must be exactly ".0".
  if (end != std::string::npos && end >= 2 && m.compare(end - 2, 2, ".0") == 0) m.erase(end - 2, 2);
  return m;
}

// The position of a data error and the wording of a syntax error are left out of the comparison,
// so a difference there does not fail a test. Only our message goes through whole_floats_bare, as
// the oracle's already lacks the ".0".
bool agree(const Answer& us, const Answer& them) {
  if (us.ok != them.ok) return false;
  if (us.ok) return us.text == them.text;
  if (us.klass != them.klass) return false;
  if (us.klass == "data") return whole_floats_bare(us.message) == them.message;
  return us.line == them.line && us.column == them.column;
}

// Prints the parts that agree() ignores as well, so a failure shows both answers in full.
std::string show(const Answer& a) {
  if (a.ok) return "ok " + a.text;
  return a.klass + " " + a.message + " at " + std::to_string(a.line) + ":" + std::to_string(a.column);
}


// ---------------------------------------------------------------- corpus

struct Gen {
  // Every choice in the corpus and the mutations is drawn from this one engine. The same seed
  // repeats the same inputs, and one draw added or removed changes all that follow it.
  std::mt19937_64 rng;
  // Gives 0 to n - 1. n must not be zero, as the remainder would be undefined, so callers test for
  // an empty container first.
  std::uint64_t pick(std::uint64_t n) { return rng() % n; }
  std::string text() {
    // Covers the empty string, two-byte and four-byte UTF-8, a control character, and the
    // characters that JSON escapes or may escape. The 6 in pick(6) is the length of this list.
    static const char* texts[] = {"", "a", "\xC3\xA9\x01\"\\/", "line\nbreak\t", "\xF0\x9F\x93\xA8 x", "plain words"};
    return texts[pick(6)];
  }
  std::optional<std::string> maybe_text() { return pick(2) ? std::optional<std::string>(text()) : std::nullopt; }
  float seconds() {
    // Accepted records are compared as text, so both sides must print these floats with the same
    // digits and the same choice of exponent.
    const float v[] = {0.0f, 0.5f, 3.0f, 1.2345678f, 1e-7f, 12345.5f};
    return v[pick(6)];
  }
  UsageView usage() {
    UsageView u;
    // The cast keeps the low 32 bits of the draw, which reaches the whole u32 range. The u64
    // members below take the full draw, including values a double could not hold exactly.
    u.prompt_tokens = std::uint32_t(rng());
    u.completion_tokens = std::uint32_t(pick(1000));
    u.route_reason = text();
    u.tool_calls = std::uint32_t(pick(9));
    u.model = "gpt-5";
    u.context_used_pct = seconds();
    u.time_to_first_token_ms = rng();
    u.total_ms = pick(100000);
    u.budget_capped = pick(2);
    u.ended_at_epoch = pick(2) ? 0 : rng();
    return u;
  }
  ChatItem item() {
    // Thirteen named cases and the default make fourteen. A new kind needs its own case and a
    // larger count here, or it is never built.
    switch (pick(14)) {
      case kUser: return ChatItem::user(text());
      case kImages: {
        chat::Images b;
        for (auto n = pick(3); n > 0; --n) b.thumbs.push_back({"image/png", "iVBOR"});
        return ChatItem(b);
      }
      case kAssistant:
        // Values in a braced list are evaluated left to right, so the draws keep one order on
        // every compiler. Passed as ordinary function arguments, they could be drawn in another
        // order and give another corpus.
        return ChatItem(chat::Assistant{text(), text(), bool(pick(2)), pick(2) ? std::optional(usage()) : std::nullopt,
                                        pick(3) == 0 ? std::nullopt : std::optional<bool>(pick(2)), seconds()});
      case kTasks: {
        chat::Tasks b;
        for (auto n = pick(4); n > 0; --n) b.items.push_back({std::uint8_t(pick(3)), text()});
        return ChatItem(b);
      }
      case kTool:
        return ChatItem(chat::Tool{text(), text(), ToolStatus(pick(4)), text(), maybe_text()});
      case kShell:
        // The cast to a signed 32-bit value gives negative exit codes as well as positive ones.
        return ChatItem(chat::Shell{text(), text(), pick(2) ? std::optional<std::int32_t>(std::int32_t(rng())) : std::nullopt});
      case kQuestion:
        return ChatItem(chat::Question{text(), pick(2) ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{},
                                       maybe_text(), maybe_text()});
      case kApproval:
        return ChatItem(chat::Approval{text(), pick(2) ? "command" : "danger",
                                       pick(3) == 0 ? std::nullopt : std::optional<bool>(pick(2)), maybe_text()});
      case kDiff: {
        chat::Diff b{text(), std::uint32_t(rng()), std::uint32_t(pick(10)), {}};
        // Cast to int before the subtraction, so that the draws 0, 1 and 2 become -1, 0 and 1 in
        // signed arithmetic.
        for (auto n = pick(4); n > 0; --n) b.lines.push_back({std::int8_t(int(pick(3)) - 1), text()});
        return ChatItem(b);
      }
      case kPdf: return ChatItem(chat::Pdf{text(), "chromium", text(), text()});
      case kAudio: return ChatItem(chat::Audio{text(), "alloy", "tts", rng(), pick(1000), seconds()});
      case kNotice: return ChatItem::notice(text());
      case kWorkerNote: return ChatItem(chat::WorkerNote{text(), WorkerNoteKind(pick(6)), text()});
      default: return ChatItem(chat::Summary{text()});
    }
  }
  SavedPlan plan() { return SavedPlan{text(), text(), text(), pick(2) ? "completed" : "", text()}; }
  SavedWorker worker() { return SavedWorker{rng(), text(), "drav", "m", text(), text()}; }
  Handoff handoff() { return Handoff{"j", rng(), "b", text(), rng(), maybe_text()}; }
  // Each optional part is present about half the time and the lists may be empty, so short and
  // full records both occur: up to two workers and up to five items.
  SavedConversation conversation() {
    SavedConversation c;
    c.title = text();
    c.created_epoch = pick(2) ? rng() : pick(100);
    c.source = static_cast<ConversationSource>(pick(4));
    c.cwd = text();
    c.updated_at = pick(2) ? 0 : rng();
    c.orchestrator = pick(2);
    for (auto w = pick(3); w > 0; --w) c.worker_panes.push_back(worker());
    c.owner_uid = pick(2) ? "" : "0123456789abcdef";
    c.plan_mode = pick(2);
    if (pick(2)) c.plan = plan();
    c.token_ratio = seconds();
    c.auto_approve_edits = pick(2);
    c.auto_approve_commands = pick(2);
    c.token_ratio_epoch = std::uint32_t(rng());
    if (pick(2)) c.handoff = handoff();
    for (auto k = pick(6); k > 0; --k) c.items.push_back(item());
    return c;
  }

  // ---------------------------------------------------------------- mutations

  // Every object and array in the tree, so one can be picked.
  static void nodes(Ordered& v, std::vector<Ordered*>& out) {
    // A container is listed before its children. The pointers lead into the tree itself and may
    // dangle once it is edited, so mutate() makes one edit and then only dumps.
    if (v.is_object() || v.is_array()) out.push_back(&v);
    if (v.is_object())
      for (auto& [k, e] : v.items()) nodes(e, out);
    if (v.is_array())
      for (auto& e : v) nodes(e, out);
  }
  // Strict handling throws on a string that is not UTF-8 instead of replacing its bytes.
  static std::string dump(const Ordered& v) { return v.dump(-1, ' ', false, Ordered::error_handler_t::strict); }

  // Makes one change to a well-formed record. Changes of structure go through the parsed tree;
  // those a tree cannot hold, such as a doubled key or a cut, are made on the text. A case that
  // finds nothing to change breaks out to the last line.
  std::string mutate(const std::string& compact) {
    // The ordered type keeps keys as they were written. A sorting one would move them, and the
    // array form in case 5 would then have its values in the wrong places.
    Ordered tree = Ordered::parse(compact);
    std::vector<Ordered*> all;
    nodes(tree, all);
    std::vector<Ordered*> objects, arrays;
    for (Ordered* n : all) (n->is_object() ? objects : arrays).push_back(n);
    // Needs an object with at least one key. The key is returned as a copy, so it outlives the
    // entry that erase removes.
    auto any_key = [&](Ordered& o) -> std::string {
      auto it = o.begin();
      std::advance(it, pick(o.size()));
      return it.key();
    };
    // 4294967296 is one more than a u32 holds and 18446744073709551616 one more than a u64. The
    // parser turns the latter into a double, so it reaches the readers in exponent form.
    static const char* values[] = {"null", "1.0", "-1", "4294967296", "18446744073709551616", "\"x\"", "true", "[]",
                                   "{}", "[[[]]]", "{\"Ok\":null}", "2.5e0"};
    switch (pick(10)) {
      case 0: {  // key dropped
        std::vector<Ordered*> full;
        for (Ordered* o : objects)
          if (!o->empty()) full.push_back(o);
        if (full.empty()) break;
        Ordered& o = *full[pick(full.size())];
        o.erase(any_key(o));
        return dump(tree);
      }
      case 1:    // key doubled (the copy first: null or the same value)
      case 2: {  // key renamed in case
        // Done on the text because an object in the tree holds a key only once.
        std::string t = compact;
        std::vector<std::size_t> keys;
        // The pair `":` marks the end of a key. The corpus has no string value containing it, so
        // each match is a real key.
        for (std::size_t p = t.find("\":"); p != std::string::npos; p = t.find("\":", p + 1)) keys.push_back(p);
        if (keys.empty()) break;
        const std::size_t end = keys[pick(keys.size())];
        // Walks back from the closing quote to the opening one, which works because the key names
        // hold no quotes of their own.
        const std::size_t start = t.rfind('"', end - 1);
        if (start == std::string::npos) break;
        const std::string key = t.substr(start, end - start + 2);  // "name":
        if (pick(2) == 0) {
          // rename: flip the case of the first letter
          std::string k = key;
          // Two quotes and the colon take three characters, so a longer k has a name, whose first
          // letter is k[1]: "title" becomes "Title", which should be treated as an unknown key.
          if (k.size() > 3) k[1] = static_cast<char>(std::isupper(static_cast<unsigned char>(k[1])) ? std::tolower(k[1]) : std::toupper(k[1]));
          return t.substr(0, start) + k + t.substr(end + 2);
        }
        // The text resumes at start, so the original key follows the copy: {"cwd":"a"} becomes
        // {"cwd":null,"cwd":"a"}.
        return t.substr(0, start) + key + (pick(2) ? "null" : "1") + "," + t.substr(start);
      }
      case 3:
      case 4: {  // a value replaced: null, 1.0, -1, 2^32 and others
        const std::string v = values[pick(12)];
        Ordered* n = all[pick(all.size())];
        // An empty container has no member to pick, and pick(0) is not allowed, so the container
        // itself is replaced.
        if (n->empty()) {
          *n = Ordered::parse(v);
        } else if (n->is_object()) {
          (*n)[any_key(*n)] = Ordered::parse(v);
        } else {
          (*n)[pick(n->size())] = Ordered::parse(v);
        }
        return dump(tree);
      }
      case 5: {  // a record given as its array form, shortened or lengthened
        if (objects.empty()) break;
        Ordered& o = *objects[pick(objects.size())];
        Ordered arr = Ordered::array();
        // Collected in a separate array first, since assigning to o while walking it would destroy
        // the values being read.
        for (auto& [k, e] : o.items()) arr.push_back(e);
        const auto how = pick(3);
        if (how == 0 && !arr.empty()) arr.erase(arr.size() - 1);
        // The third outcome, how == 2, keeps the length, so complete array forms are tried too.
        if (how == 1) arr.push_back(pick(2) ? Ordered(nullptr) : Ordered("x"));
        o = arr;
        return dump(tree);
      }
      case 6: {  // an array shortened or lengthened
        if (arrays.empty()) break;
        Ordered& a = *arrays[pick(arrays.size())];
        // An empty array can only grow, and it gets a null as it has no first element to repeat.
        if (pick(2) && !a.empty()) a.erase(a.size() - 1);
        else a.push_back(a.empty() ? Ordered(nullptr) : a[0]);
        return dump(tree);
      }
      // The length runs from 0 to the full size, so both the empty input and the uncut record can
      // come out.
      case 7: return compact.substr(0, pick(compact.size() + 1));  // a byte cut
      case 8: {  // invalid UTF-8 after a quote (in a key, a string, or between)
        std::vector<std::size_t> quotes;
        for (std::size_t p = compact.find('"'); p != std::string::npos; p = compact.find('"', p + 1)) quotes.push_back(p);
        if (quotes.empty()) break;
        const std::size_t at = quotes[pick(quotes.size())] + 1;
        // In turn: a byte that never occurs in UTF-8, a lead byte without its continuation, an
        // encoded surrogate, and a four-byte sequence one byte short. The text road skips these
        // inputs, so they test the bytes road.
        static const char* bad[] = {"\xFF", "\xC3\x28", "\xED\xA0\x80", "\xF0\x9F\x93"};
        return compact.substr(0, at) + bad[pick(4)] + compact.substr(at);
      }
      default: {  // an unknown key holding nested values, well-formed or not
        if (objects.empty()) break;
        std::string t = dump(tree);
        // Searches from a random offset, so nested objects are hit as well as the outer one. Past
        // the last brace nothing is found and the fallback applies.
        const std::size_t brace = t.find('{', pick(t.size()));
        if (brace == std::string::npos) break;
        // Each entry ends in a comma because it goes in front of the existing members. In an empty
        // object that comma is left trailing, which both readers must refuse alike.
        static const char* extra[] = {"\"zz\":{\"a\":[1,{\"b\":null}],\"c\":-0.5e-3},", "\"zz\":[1,2,],",
                                      "\"zz\":\"\\uD800\",", "\"zz\":1e999,", "\"zz\":[[[[[[]]]]]],"};
        return t.substr(0, brace + 1) + extra[pick(5)] + t.substr(brace + 1);
      }
    }
    // Trailing white space is allowed after a JSON value, so this fallback should still read as
    // the same record.
    return compact + " ";
  }
};

struct Road {
  // agree and differ add up to the inputs asked. All stay low when the oracle fails to answer,
  // which the lower bound in run_record catches.
  std::size_t agree = 0, differ = 0, skipped = 0;
};

// Asks the oracle for every input on the given path and compares with ours.
template <class T>
Road compare(const std::string& type, const std::vector<std::string>& inputs, bool bytes) {
  Road road;
  std::string ask;
  // Answers come back by position among the inputs asked, not among all inputs, since some are
  // skipped. The pointers hold while the caller's vector is unchanged.
  std::vector<const std::string*> asked;
  for (const auto& in : inputs) {
    // The text road is handed text that is already UTF-8: serde's from_str takes only that.
    if (!bytes) {
      // The whole input is wrapped as one string value and not parsed, so the strict dump tests
      // its encoding alone; malformed JSON in good UTF-8 is still asked.
      bool valid = true;
      try {
        (void)Ordered(in).dump(-1, ' ', false, Ordered::error_handler_t::strict);
      } catch (const std::exception&) {
        valid = false;
      }
      if (!valid) {
        ++road.skipped;
        continue;
      }
    }
    // The oracle calls the bytes road "text" and the text road "str". Hex keeps a request on one
    // line whatever bytes the input holds.
    ask += type + (bytes ? " text " : " str ") + drav::test::hex(in) + "\n";
    asked.push_back(&in);
  }
  auto out = drav::test::pipe_through({std::string(DRAV_BINARY_DIR) + "/" + DRAV_JSON_ORACLE}, ask);
  if (!out) {
    ADD_FAILURE() << "the oracle did not run";
    return road;
  }
  const std::vector<std::string> lines = drav::test::lines_of(*out);
  // With a line too many or too few, answers would be paired with the wrong inputs, so nothing is
  // compared.
  if (lines.size() != asked.size()) {
    ADD_FAILURE() << "the oracle answered " << lines.size() << " of " << asked.size();
    return road;
  }
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const Answer them = parse_oracle(lines[i]);
    const Answer us = ours<T>(*asked[i], bytes);
    if (agree(us, them)) {
      ++road.agree;
    } else if (++road.differ <= 8) {
      // Only the first eight differences are printed, but the count goes on, and run_record fails
      // on the total.
      ADD_FAILURE() << type << (bytes ? " bytes" : " text") << ": " << *asked[i] << "\n  ours:  " << show(us)
                    << "\n  serde: " << show(them);
    }
  }
  return road;
}

template <class T>
void run_record(const std::string& type, std::uint64_t seed, std::string (*make)(Gen&)) {
  Gen g{std::mt19937_64(seed)};
  std::vector<std::string> inputs;
  for (int i = 0; i < 300; ++i) inputs.push_back(make(g));
  // Taken before mutations are added, so mutate() is only given well-formed records; its parse
  // would throw on many mutated ones.
  const std::size_t corpus = inputs.size();
  for (int i = 0; i < 2400; ++i) inputs.push_back(g.mutate(inputs[g.pick(corpus)]));
  for (bool bytes : {false, true}) {
    const Road r = compare<T>(type, inputs, bytes);
    std::printf("%s %s road: %zu agree, %zu differ (%zu not UTF-8, not asked)\n", type.c_str(),
                bytes ? "bytes" : "text", r.agree, r.differ, r.skipped);
    EXPECT_EQ(r.differ, 0u) << type;
    // Of 2700 inputs the text road skips those that are not UTF-8. The floor stops a run that
    // asked or answered too little from passing merely because nothing differed.
    EXPECT_GE(r.agree, 2000u) << type;
  }
}

#ifdef DRAV_JSON_ORACLE
TEST(ConvoOracle, ConversationsAgreeOnBothRoads) {
  // The lambda captures nothing, so it converts to the plain function pointer run_record takes;
  // all randomness must come through g.
  run_record<SavedConversation>("ConvoConversation", 14201, [](Gen& g) {
    std::string s;
    write_saved_conversation_compact(g.conversation(), s);
    return s;
  });
}
TEST(ConvoOracle, ChatItemsAgreeOnBothRoads) {
  run_record<ChatItem>("ConvoItem", 14210, [](Gen& g) { return json::to_json(g.item()); });
}
TEST(ConvoOracle, NestedRecordsAgreeOnBothRoads) {
  run_record<SavedPlan>("ConvoPlan", 1, [](Gen& g) { return json::to_json(g.plan()); });
  run_record<SavedWorker>("ConvoWorker", 2, [](Gen& g) { return json::to_json(g.worker()); });
  run_record<Handoff>("ConvoHandoff", 3, [](Gen& g) { return json::to_json(g.handoff()); });
  run_record<UsageView>("ConvoUsage", 4, [](Gen& g) { return json::to_json(g.usage()); });
}
TEST(ConvoOracle, DeeplyNestedSkippedValueReadsOnBothRoads) {
  // The second input below is cut at 150,000 bytes: 38 before the brackets, 100,000 opening and
  // 49,962 closing ones, so it ends inside the skipped value.
  const std::string deep = R"({"title":"t","created_epoch":1,"skip":)" + std::string(100000, '[') +
                           std::string(100000, ']') + R"(,"items":[{"User":"u"}]})";
  for (bool bytes : {false, true}) {
    const Road r = compare<SavedConversation>("ConvoConversation", {deep, deep.substr(0, 150000)}, bytes);
    EXPECT_EQ(r.agree, 2u);
    // Agreement alone would also hold if both sides refused the input, so the full text is read
    // once more to show that it is accepted and that the item after the skipped value arrives.
    auto ours = json::from_json_stream<SavedConversation>(deep, bytes);
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->items.size(), 1u);
  }
}
#else
// A build without the oracle fails here, so the missing comparison cannot pass for a success.
TEST(ConvoOracle, OracleBuilt) { FAIL() << "the JSON oracle was not built: scripts/install-deps installs Debian's cargo"; }
#endif

}  // namespace
}  // namespace drav::agent
