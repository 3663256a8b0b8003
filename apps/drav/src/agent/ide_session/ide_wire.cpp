// Events are written straight into one buffer in their member order; requests are read through
// the record engine, so their refusals read as the editor's reference reader words them.
#include "agent/ide_session/ide_wire.h"

#include <array>
#include <charconv>
#include <cstring>

#include "drav/core/json/writer.h"

namespace drav::agent::ide {

namespace {

// These word tables are indexed by the enumerator's numeric value, so each must list its words in
// the order of the matching enum in ide_wire.h. IdeEndReason::RateLimited has the value 5 and so
// goes out as "rate_limited". A word put in out of place renames its neighbours on the wire
// without a compile error.
constexpr std::array<std::string_view, 10> kEndReasons = {
    "completed", "stopped", "failed", "auth_required", "credits_exhausted", "rate_limited", "context_exceeded",
    "vanished", "deadline", "ended"};
// Serves both the "outcome" of a tool_end event and the "status" of a tool item in the transcript,
// so a changed word shows up in both.
constexpr std::array<std::string_view, 4> kToolStatus = {"running", "ok", "failed", "denied"};
constexpr std::array<std::string_view, 4> kApprovalKind = {"command", "background", "edit", "connector"};
constexpr std::array<std::string_view, 3> kApprovalOption = {"allow", "deny", "allow_for_conversation"};
constexpr std::array<std::string_view, 4> kSettled = {"approved", "denied", "answered", "abandoned"};
constexpr std::array<std::string_view, 4> kNotice = {"info", "summary", "worker", "toast"};
constexpr std::array<std::string_view, 2> kArtifact = {"pdf", "audio"};
constexpr std::array<std::string_view, 3> kLibraryKind = {"skill", "prompt", "mcp"};
constexpr std::array<std::string_view, 4> kLibrarySource = {"built_in", "user", "project", "workspace"};
constexpr std::array<std::string_view, 3> kTaskState = {"pending", "in_progress", "done"};

// One object being written: members go in call order, separated by commas. A text that is not
// UTF-8 fails the whole event, as the reference writer cannot hold one.
struct Obj {
  // The buffer is shared with the enclosing object: a nested Obj appends to the same string, so it
  // has to be ended before the outer one writes its next key.
  std::string& out;
  // Once false it stays false. Writing still goes on to the closing brace, and the caller learns
  // of the failure from end().
  bool ok = true;
  bool first = true;

  // The opening brace is written here, so a constructed Obj must reach end() exactly once or the
  // braces do not balance.
  explicit Obj(std::string& o) : out(o) { out += '{'; }
  // One write per key: a diff's lines are mostly keys and short texts.
  void key(std::string_view k) {
    const std::size_t n = out.size();
    // Four extra bytes are the most a key needs: a comma, two quotes and a colon. The key is
    // copied without escaping, so it must be a plain literal that holds no quote, backslash or
    // control character.
    out.resize_and_overwrite(n + k.size() + 4, [&](char* b, std::size_t) {
      char* w = b + n;
      if (!first) *w++ = ',';
      *w++ = '"';
      std::memcpy(w, k.data(), k.size());
      w += k.size();
      *w++ = '"';
      *w++ = ':';
      // The real length is returned because a first key has no comma: "op" as first member takes 5
      // of the 6 bytes made room for, and the string is cut to that.
      return static_cast<std::size_t>(w - b);
    });
    first = false;
  }
  Obj& str(std::string_view k, std::string_view v) {
    key(k);
    text(v);
    return *this;
  }
  void text(std::string_view v) {
    // A refused text leaves the key without a complete value, which is why the result must be
    // dropped when end() returns false.
    if (!json::append_escaped(out, v)) ok = false;
  }
  // An absent value leaves the key out altogether instead of writing null. A present but empty
  // string is still written, as "".
  Obj& opt_str(std::string_view k, const std::optional<std::string>& v) {
    if (v) str(k, *v);
    return *this;
  }
  // Here the empty string itself means absent, unlike opt_str, so an editor cannot tell an empty
  // text from a missing one.
  Obj& nonempty_str(std::string_view k, std::string_view v) {
    if (!v.empty()) str(k, v);
    return *this;
  }
  template <class N>
  Obj& num(std::string_view k, N v) {
    key(k);
    // The longest output is 20 characters, either the 20 digits of the largest uint64 or a sign
    // with 19 digits. The conversion therefore cannot run out of room, and r.ptr is used without a
    // test of r.ec.
    char buf[24];
    std::to_chars_result r;
    // Unsigned 64-bit values keep their own branch because a cast to int64 would turn those above
    // 2^63 - 1 negative. The narrower types used here fit in int64, and a diff line's int8 op of
    // -1 comes out as the number -1.
    if constexpr (std::is_same_v<N, std::uint64_t>) r = std::to_chars(buf, buf + sizeof buf, v);
    else r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
    out.append(buf, r.ptr);
    return *this;
  }
  Obj& boolean(std::string_view k, bool v) {
    key(k);
    out += v ? "true" : "false";
    return *this;
  }
  template <std::size_t N, class E>
  Obj& word(std::string_view k, const std::array<std::string_view, N>& words, E v) {
    // A value beyond the table gives an empty word, so the member reads "" and nothing is read
    // past the array.
    const auto i = static_cast<std::size_t>(v);
    return bare_word(k, i < N ? words[i] : std::string_view{});
  }
  // Depends on neither the table size nor the enum type, so the instantiations of word() share
  // this one body. The word is not escaped, so the tables may hold plain words only.
  [[gnu::noinline]] Obj& bare_word(std::string_view k, std::string_view w) {
    key(k);
    out += '"';
    out.append(w.data(), w.size());
    out += '"';
    return *this;
  }
  template <class T, class F>
  Obj& list(std::string_view k, const std::vector<T>& xs, F&& each) {
    // An empty vector still gives [], so the member is present. The callback must append exactly
    // one JSON value for its element, since only the commas and brackets are written here.
    key(k);
    out += '[';
    for (std::size_t i = 0; i < xs.size(); ++i) {
      if (i) out += ',';
      // A failed element does not stop the loop; the failure is kept in ok and surfaces at end().
      if (!each(xs[i])) ok = false;
    }
    out += ']';
    return *this;
  }
  template <class T, class F>
  Obj& nonempty_list(std::string_view k, const std::vector<T>& xs, F&& each) {
    if (!xs.empty()) list(k, xs, each);
    return *this;
  }
  template <class F>
  Obj& nested(std::string_view k, F&& write) {
    // The callback writes the member's value into the same buffer straight after the key, so it
    // has to append exactly one value and report whether that worked.
    key(k);
    if (!write()) ok = false;
    return *this;
  }
  bool end() {
    // Closes the object even after a failure; the returned flag covers this object and the nested
    // ones whose callbacks reported into it.
    out += '}';
    return ok;
  }
};

bool write_strings(std::string& out, const std::string& s) { return json::append_escaped(out, s); }

// The chain works on a temporary Obj that lives until the end of the full expression, so the
// references its calls return stay valid up to end(). An op of 1 with text "x" gives
// {"op":1,"text":"x"}.
bool write_diff_line(std::string& out, const IdeDiffLine& l) {
  return Obj(out).num("op", l.op).str("text", l.text).end();
}
bool write_task(std::string& out, const IdeTask& t) {
  return Obj(out).str("text", t.text).word("state", kTaskState, t.state).end();
}
bool write_question(std::string& out, const IdeQuestion& q) {
  return Obj(out).str("question", q.question).list("options", q.options, [&](auto& s) { return write_strings(out, s); }).end();
}
bool write_prompt_input(std::string& out, const IdePromptInput& p) {
  return Obj(out)
      .str("name", p.name)
      .opt_str("description", p.description)
      .boolean("required", p.required)
      .opt_str("default", p.default_value)
      .end();
}
// Optional texts and an empty inputs list are left out, while "enabled" is written even when
// false.
bool write_library_item(std::string& out, const IdeLibraryItem& l) {
  return Obj(out)
      .word("kind", kLibraryKind, l.kind)
      .str("name", l.name)
      .opt_str("title", l.title)
      .str("description", l.description)
      .word("source", kLibrarySource, l.source)
      .boolean("enabled", l.enabled)
      .nonempty_list("inputs", l.inputs, [&](auto& p) { return write_prompt_input(out, p); })
      .opt_str("imported_from", l.imported_from)
      .end();
}
bool write_conversation_entry(std::string& out, const IdeConversationEntry& c) {
  return Obj(out)
      .str("id", c.id)
      .str("title", c.title)
      .str("cwd", c.cwd)
      .str("ago", c.ago)
      .num("updated", c.updated)
      .str("model", c.model)
      .num("turns", c.turns)
      .end();
}

// Binds the buffer to a plain writer function so that list() can call it with the element alone.
// The buffer is held by reference, so the callable must not outlive the call it is made for.
template <class T>
auto lister(std::string& out, bool (*fn)(std::string&, const T&)) {
  return [&out, fn](const T& x) { return fn(out, x); };
}

// Appends one event to the buffer without clearing it. When it returns false the buffer holds an
// unusable line, which IdeEvent::write replaces by the error line.
bool write_event(std::string& out, const IdeEvent& e) {
  Obj o(out);
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        // Each branch calls this before its other members, so "type" is the first key of the
        // object and a reader can pick the event kind at once.
        auto type = [&](std::string_view name) { o.str("type", name); };
        if constexpr (std::is_same_v<T, ev::Ready>) {
          type("ready");
          o.num("protocol", x.protocol).str("app_version", x.app_version).boolean("signed_in", x.signed_in);
          o.list("models", x.models, lister(out, &write_model_choice));
          // The current model goes out as a whole record beside the list, not as an index into it,
          // so it need not be one of the listed models.
          o.nested("model", [&] { return write_model_choice(out, x.model); });
        } else if constexpr (std::is_same_v<T, ev::Opened>) {
          type("opened");
          o.opt_str("conversation_id", x.conversation_id).str("title", x.title).str("cwd", x.cwd);
          o.nested("model", [&] { return write_model_choice(out, x.model); });
          o.list("items", x.items, lister(out, &write_transcript_item)).boolean("running", x.running);
        } else if constexpr (std::is_same_v<T, ev::Conversations>) {
          type("conversations");
          o.list("items", x.items, lister(out, &write_conversation_entry));
        } else if constexpr (std::is_same_v<T, ev::Library>) {
          type("library");
          o.list("items", x.items, lister(out, &write_library_item));
        } else if constexpr (std::is_same_v<T, ev::Model>) {
          type("model");
          o.nested("model", [&] { return write_model_choice(out, x.model); });
        } else if constexpr (std::is_same_v<T, ev::Route>) {
          type("route");
          o.str("model", x.model);
        } else if constexpr (std::is_same_v<T, ev::TurnStart>) {
          type("turn_start");
          o.str("turn_id", x.turn_id);
        } else if constexpr (std::is_same_v<T, ev::TurnEnd>) {
          type("turn_end");
          o.str("turn_id", x.turn_id).word("reason", kEndReasons, x.reason).str("text", x.text);
          o.opt_str("follow_up", x.follow_up).opt_str("conversation_id", x.conversation_id);
        } else if constexpr (std::is_same_v<T, ev::User>) {
          type("user");
          o.num("index", x.index).str("text", x.text);
        } else if constexpr (std::is_same_v<T, ev::Item>) {
          type("item");
          o.num("index", x.index).nested("item", [&] { return write_transcript_item(out, x.item); });
        } else if constexpr (std::is_same_v<T, ev::Truncate>) {
          type("truncate");
          o.num("len", x.len);
        } else if constexpr (std::is_same_v<T, ev::AssistantDelta>) {
          type("assistant_delta");
          o.num("index", x.index).str("text", x.text);
        } else if constexpr (std::is_same_v<T, ev::ThinkingDelta>) {
          type("thinking_delta");
          o.num("index", x.index).str("text", x.text);
        } else if constexpr (std::is_same_v<T, ev::ToolStart>) {
          type("tool_start");
          o.str("id", x.id).num("index", x.index).str("title", x.title).str("detail", x.detail);
        } else if constexpr (std::is_same_v<T, ev::ToolOutput>) {
          type("tool_output");
          o.str("id", x.id).str("text", x.text);
        } else if constexpr (std::is_same_v<T, ev::ToolEnd>) {
          type("tool_end");
          o.str("id", x.id).word("outcome", kToolStatus, x.outcome).str("preview", x.preview);
        } else if constexpr (std::is_same_v<T, ev::SkillUsed>) {
          type("skill_used");
          o.str("name", x.name);
        } else if constexpr (std::is_same_v<T, ev::Diff>) {
          type("diff");
          o.num("index", x.index).str("path", x.path).num("adds", x.adds).num("dels", x.dels);
          o.list("lines", x.lines, lister(out, &write_diff_line)).opt_str("before", x.before).opt_str("after", x.after);
        } else if constexpr (std::is_same_v<T, ev::Approval>) {
          type("approval");
          o.str("id", x.id).num("index", x.index).word("kind", kApprovalKind, x.kind).str("text", x.text);
          // The options are bare strings in an array, so they are written by hand: word() would
          // add a key before each of them.
          o.list("options", x.options, [&](IdeApprovalOption opt) {
            out += '"';
            out += kApprovalOption[static_cast<std::size_t>(opt)];
            out += '"';
            return true;
          });
        } else if constexpr (std::is_same_v<T, ev::Question>) {
          type("question");
          o.str("id", x.id).num("index", x.index).list("questions", x.questions, lister(out, &write_question));
        } else if constexpr (std::is_same_v<T, ev::Settled>) {
          type("settled");
          o.str("id", x.id).word("outcome", kSettled, x.outcome).opt_str("text", x.text);
        } else if constexpr (std::is_same_v<T, ev::Notice>) {
          type("notice");
          o.word("kind", kNotice, x.kind).str("text", x.text);
          // A notice may stand apart from any transcript index; the member is then left out, while
          // index 0 is still written.
          if (x.index) o.num("index", *x.index);
        } else if constexpr (std::is_same_v<T, ev::Tasks>) {
          type("tasks");
          o.num("index", x.index).list("items", x.items, lister(out, &write_task));
        } else if constexpr (std::is_same_v<T, ev::Usage>) {
          type("usage");
          o.num("index", x.index).nested("usage", [&] { return write_ide_usage(out, x.usage); });
        } else if constexpr (std::is_same_v<T, ev::Artifact>) {
          type("artifact");
          o.num("index", x.index).word("kind", kArtifact, x.kind).str("path", x.path).str("title", x.title);
        } else if constexpr (std::is_same_v<T, ev::Queued>) {
          type("queued");
          o.opt_str("text", x.text);
        } else if constexpr (std::is_same_v<T, ev::Steer>) {
          type("steer");
          o.opt_str("text", x.text);
        } else if constexpr (std::is_same_v<T, ev::Returned>) {
          type("returned");
          o.str("text", x.text);
        } else if constexpr (std::is_same_v<T, ev::Plan>) {
          type("plan");
          o.boolean("mode", x.mode).opt_str("title", x.title).opt_str("markdown", x.markdown);
        } else if constexpr (std::is_same_v<T, ev::Preview>) {
          type("preview");
          o.opt_str("url", x.url);
        } else {
          // Reached by ev::Error. A new event type without its own branch also lands here, and it
          // fails to compile unless it has members named code and text.
          type("error");
          o.str("code", x.code).str("text", x.text);
        }
        return o.end();
      },
      static_cast<const IdeEvent::variant&>(e));
}

}  // namespace

bool write_model_choice(std::string& out, const IdeModelChoice& c) {
  return Obj(out).str("id", c.id).str("label", c.label).end();
}

bool write_ide_usage(std::string& out, const IdeUsage& u) {
  Obj o(out);
  o.str("model", u.model)
      .num("prompt_tokens", u.prompt_tokens)
      .num("completion_tokens", u.completion_tokens)
      .num("cached_tokens", u.cached_tokens)
      .num("tool_calls", u.tool_calls)
      .num("files_changed", u.files_changed)
      .num("total_ms", u.total_ms);
  // Obj has no method for floats, so the key is written by hand and the number must follow
  // directly, before any other member.
  o.key("context_used_pct");
  json::append_f32(out, u.context_used_pct);  // null when not finite
  return o.end();
}

// An item names its kind under "item", where an event uses "type". An ev::Item event therefore
// carries "type":"item" and, under its own "item" key, an object such as {"item":"tool",...}.
bool write_transcript_item(std::string& out, const IdeItem& it) {
  Obj o(out);
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, item::User>) {
          o.str("item", "user").str("text", x.text);
        } else if constexpr (std::is_same_v<T, item::Assistant>) {
          // Empty thinking and absent usage are left out, but "done" is always written, so a
          // reader can tell an unfinished answer from a finished one.
          o.str("item", "assistant").str("text", x.text).nonempty_str("thinking", x.thinking).boolean("done", x.done);
          if (x.usage) o.nested("usage", [&] { return write_ide_usage(out, *x.usage); });
        } else if constexpr (std::is_same_v<T, item::Tool>) {
          o.str("item", "tool").str("title", x.title).str("detail", x.detail).word("status", kToolStatus, x.status);
          // A tool's empty output is left out, whereas the shell branch below writes its output
          // even when empty.
          o.nonempty_str("output", x.output);
        } else if constexpr (std::is_same_v<T, item::Shell>) {
          o.str("item", "shell").str("command", x.command).str("output", x.output);
          // No exit code means no member, which keeps it apart from a code of 0.
          if (x.exit) o.num("exit", *x.exit);
        } else if constexpr (std::is_same_v<T, item::Diff>) {
          o.str("item", "diff").str("path", x.path).num("adds", x.adds).num("dels", x.dels);
          o.list("lines", x.lines, lister(out, &write_diff_line));
        } else if constexpr (std::is_same_v<T, item::Approval>) {
          o.str("item", "approval").word("kind", kApprovalKind, x.kind).str("text", x.text);
          if (x.decided) o.boolean("decided", *x.decided);
        } else if constexpr (std::is_same_v<T, item::Question>) {
          o.str("item", "question").str("question", x.question);
          o.list("options", x.options, [&](auto& s) { return write_strings(out, s); });
          o.opt_str("answer", x.answer).opt_str("abandoned", x.abandoned);
        } else if constexpr (std::is_same_v<T, item::Tasks>) {
          o.str("item", "tasks").list("items", x.items, lister(out, &write_task));
        } else if constexpr (std::is_same_v<T, item::Notice>) {
          o.str("item", "notice").word("kind", kNotice, x.kind).str("text", x.text);
        } else if constexpr (std::is_same_v<T, item::Artifact>) {
          o.str("item", "artifact").word("kind", kArtifact, x.kind).str("path", x.path).str("title", x.title);
        } else if constexpr (std::is_same_v<T, item::Images>) {
          o.str("item", "images").num("count", x.count);
        } else {
          // Stands for item::Hidden. It reads nothing from x, so a new item type without its own
          // branch would compile and go out as "hidden".
          o.str("item", "hidden");
        }
      },
      static_cast<const IdeItem::variant&>(it));
  return o.end();
}

std::string encode_error_line(std::string_view description) {
  std::string d(description);
  // Double quotes become single ones first, so the escaping loop below has no quote to deal with.
  for (char& c : d)
    if (c == '"') c = '\'';
  // Plain formatting: the line must come out even when the JSON writer is what failed.
  std::string line = "{\"type\":\"error\",\"code\":\"encode\",\"text\":\"";
  // Backslashes and newlines are escaped and other control characters become a space: a"b, a tab
  // and c come out as a'b c. The cast to unsigned char matters where char is signed, because bytes
  // from 0x80 up would otherwise compare below 0x20 and turn into spaces.
  for (char c : d) {
    if (c == '\\') line += "\\\\";
    else if (c == '\n') line += "\\n";
    else if (static_cast<unsigned char>(c) < 0x20) line += ' ';
    else line += c;
  }
  line += "\"}";
  return line;
}

std::string IdeEvent::write() const {
  // Encoded into a buffer the thread keeps, so a long event grows it once per thread rather
  // than once per event; the line itself is one allocation of its size.
  thread_local std::string buffer;
  // Clearing drops what the last event left, a half-written one included, but keeps the capacity.
  // It is needed because write_event only appends.
  buffer.clear();
  if (buffer.capacity() < 128) buffer.reserve(128);
  if (!write_event(buffer, *this)) return encode_error_line("a text of this event is not valid UTF-8");
  std::string line(buffer);
  // clear() would keep the memory, so the buffer is swapped with an empty temporary that frees it.
  // The bound is 1,048,576 bytes of capacity, and line already holds its own copy.
  if (buffer.capacity() > (1u << 20)) std::string().swap(buffer);  // a huge event does not stay held
  return line;
}

// ---- requests ----

namespace {
const json::TypeDesc& scope_desc() {
  // The words follow the enumerators of IdeApproveScope, so Once reads as "once". The static is
  // built on first use, and the language makes that safe across threads.
  static const json::TypeDesc d = json::words<IdeApproveScope>("IdeApproveScope", {"once", "conversation"});
  return d;
}
}  // namespace

const json::TypeDesc& json_desc(json::Tag<IdeApproveScope>) { return scope_desc(); }

// Builds one descriptor function for each request type, with the .field chain spliced in between
// record() and done(). For SendNow the name passed is "SendNow" and the chain has the single field
// "text". It has to be used inside namespace req, because the chains name the members as
// &Hello::client without a qualifier.
#define DRAV_IDE_REQ(Type, ...)                                           \
  const json::TypeDesc& json_desc(json::Tag<req::Type>) {                \
    static const json::TypeDesc d = json::record<req::Type>(#Type) __VA_ARGS__.done(); \
    return d;                                                             \
  }
namespace req {
DRAV_IDE_REQ(Hello, .field<&Hello::client>("client")
                        .field<&Hello::client_version>("client_version")
                        .field<&Hello::protocol>("protocol", json::defaulted))
DRAV_IDE_REQ(Open, .field<&Open::cwd>("cwd").field<&Open::conversation_id>("conversation_id", json::defaulted))
DRAV_IDE_REQ(Prompt, .field<&Prompt::text>("text").field<&Prompt::context>("context", json::defaulted))
DRAV_IDE_REQ(SendNow, .field<&SendNow::text>("text"))
DRAV_IDE_REQ(Approve, .field<&Approve::id>("id")
                          .field<&Approve::allow>("allow")
                          .field<&Approve::scope>("scope", json::defaulted))
DRAV_IDE_REQ(Answer, .field<&Answer::id>("id").field<&Answer::answers>("answers"))
DRAV_IDE_REQ(SetModel, .field<&SetModel::model>("model"))
DRAV_IDE_REQ(Resume, .field<&Resume::conversation_id>("conversation_id"))
DRAV_IDE_REQ(RunPrompt, .field<&RunPrompt::name>("name").field<&RunPrompt::inputs>("inputs", json::defaulted))
}  // namespace req
#undef DRAV_IDE_REQ

// The numbers are positions in the Request variant, counted from 0: 3 is SendNow and 4 is Stop. An
// alternative inserted in the middle of that list shifts the later ones, so their numbers here
// must move with it. The unit entries are the structs without members.
const json::TypeDesc& json_desc(json::Tag<Request>) {
  static const json::TypeDesc d = json::tagged<Request>("Request", "type")
                                      .fields<0>("hello")
                                      .fields<1>("open")
                                      .fields<2>("prompt")
                                      .fields<3>("send_now")
                                      .unit<4>("stop")
                                      .fields<5>("approve")
                                      .fields<6>("answer")
                                      .fields<7>("set_model")
                                      .unit<8>("list_conversations")
                                      .fields<9>("resume")
                                      .unit<10>("leave_plan_mode")
                                      .unit<11>("list_library")
                                      .fields<12>("run_prompt")
                                      .done();
  return d;
}

namespace {

// 1-based line and column of byte `at`.
std::pair<std::size_t, std::size_t> position_of(std::string_view text, std::size_t at) {
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return {line, col};
}

// The byte of the closing brace of the first top-level object, or none.
std::optional<std::size_t> object_end(std::string_view t) {
  // Both bracket kinds share one depth counter, so a top-level array is found as well, and
  // Request::read relies on that. In {"a":[1]} the depth goes 1, 2, 1, 0 and the result is byte 8.
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (in_string) {
      // Steps over the escaped byte, so an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      // A closing bracket before any opening one gives no result, and the test also keeps the
      // unsigned depth from wrapping below zero.
      if (depth == 0) return std::nullopt;
      if (--depth == 0) return i;
    }
  }
  return std::nullopt;
}

// The end of the string token that starts at `at` (its closing quote).
std::size_t string_end(std::string_view t, std::size_t at) {
  for (std::size_t i = at + 1; i < t.size(); ++i) {
    if (t[i] == '\\') ++i;
    else if (t[i] == '"') return i;
  }
  // An unclosed string gives the length of the text, one past its last byte. Callers that add 1
  // then stand beyond the end, so they test the bound before they index.
  return t.size();
}

// The last byte of the value token at `at`; an array or object counts by its opening bracket,
// where a reader refuses it at once.
std::size_t value_last(std::string_view t, std::size_t at) {
  if (at >= t.size()) return at;
  if (t[at] == '"') return string_end(t, at);
  // In {"type":[1]} the bracket is byte 8 and the result is 7. At byte 0 there is nothing before
  // it, so 0 is returned.
  if (t[at] == '[' || t[at] == '{') return at ? at - 1 : at;  // seen, not yet taken
  // A bare token runs up to a comma, a closing bracket or white space; the 12 in {"type":12}
  // starts at byte 8 and ends at byte 9. Its spelling is not checked.
  std::size_t i = at;
  while (i + 1 < t.size() && std::string_view(",}] \t\r\n").find(t[i + 1]) == std::string_view::npos) ++i;
  return i;
}

// Skips one value from `at`, giving the byte after it.
std::size_t skip_value(std::string_view t, std::size_t at) {
  if (at >= t.size()) return at;
  if (t[at] == '"') return string_end(t, at) + 1;
  if (t[at] != '[' && t[at] != '{') return value_last(t, at) + 1;
  // The first byte is an opening bracket here, so depth is at least 1 before any closing one is
  // met. Strings are jumped over whole, which keeps brackets inside them out of the count. An
  // unclosed value gives the end of the text.
  std::size_t depth = 0;
  for (std::size_t i = at; i < t.size(); ++i) {
    if (t[i] == '"') i = string_end(t, i);
    else if (t[i] == '[' || t[i] == '{') ++depth;
    else if ((t[i] == ']' || t[i] == '}') && --depth == 0) return i + 1;
  }
  return t.size();
}

std::size_t skip_space(std::string_view t, std::size_t i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n')) ++i;
  return i;
}

// Where the tag member of the top-level object is: the end of its n-th key and its value.
struct TagAt {
  // The key's closing quote and the first byte of its value: 6 and 8 for {"type":"stop"}.
  std::size_t key_end = 0;
  std::size_t value = 0;
};
// Counts nth from 1 and looks at top-level members only, as skip_value steps over nested objects
// with a "type" of their own. The line may be broken JSON, so the search gives up at the first
// byte that does not fit.
std::optional<TagAt> tag_member(std::string_view t, int nth) {
  std::size_t i = skip_space(t, 0);
  if (i >= t.size() || t[i] != '{') return std::nullopt;
  ++i;
  for (;;) {
    i = skip_space(t, i);
    if (i >= t.size() || t[i] != '"') return std::nullopt;
    const std::size_t key_end = string_end(t, i);
    const bool tag = t.substr(i, key_end + 1 - i) == "\"type\"";
    i = skip_space(t, key_end + 1);
    if (i >= t.size() || t[i] != ':') return std::nullopt;
    i = skip_space(t, i + 1);
    // Returned before the value is looked at, so value can equal the text's length when nothing
    // follows the colon.
    if (tag && --nth == 0) return TagAt{key_end, i};
    i = skip_space(t, skip_value(t, i));
    // Anything but a comma, the closing brace included, means there are no further members to
    // search.
    if (i >= t.size() || t[i] != ',') return std::nullopt;
    ++i;
  }
}

}  // namespace

// A reader that streams notices a bad tag as soon as it has read it, before any later syntax
// fault: the tag's own verdict when it came before the fault at byte `fault`.
std::optional<json::ReadError> early_tag_fault(std::string_view line, std::size_t fault) {
  if (auto m = tag_member(line, 1); m && m->value < line.size()) {
    const char c = line[m->value];
    const std::size_t last = value_last(line, m->value);
    // The tag counts only if its last byte lies before the fault; otherwise the syntax error came
    // first and stands.
    if (last < fault) {
      // Reads the tag alone in a small object, so the reader's own wording is used without the
      // later fault. For {"type":"nope","id":} the probe is {"type":"nope"}, and a refusal is
      // placed at the tag's closing quote, byte 13, column 14.
      std::string probe = "{\"type\":";
      // A bracketed tag is refused by its kind, so an empty array or object stands in for contents
      // that may be broken.
      probe += c == '[' ? std::string_view("[]") : c == '{' ? std::string_view("{}") : line.substr(m->value, last + 1 - m->value);
      probe += "}";
      auto r = json::from_json<Request>(probe);
      // A known tag such as "open" fails in the probe merely because its other members are not
      // there. That says nothing against the tag, so "missing field" is passed over.
      if (!r && r.error().category == json::Category::Data && !r.error().message.starts_with("missing field")) {
        json::ReadError e = r.error();
        std::tie(e.line, e.column) = position_of(line, last);
        return e;
      }
    }
  }
  // A repeated tag is placed at the end of its second key, whatever its value, and again only when
  // that came before the fault.
  if (auto m = tag_member(line, 2); m && m->key_end < fault) {
    json::ReadError e{json::Category::Data, "duplicate field `type`", 0, 0};
    std::tie(e.line, e.column) = position_of(line, m->key_end);
    return e;
  }
  return std::nullopt;
}

namespace {
// The path member of a request that holds a NUL: the system would read the path only up to it,
// so the session would work in another folder than the one asked for.
const char* nul_path_member(const Request& r) {
  const auto has_nul = [](const std::string& p) { return p.find('\0') != std::string::npos; };
  // Returns the member's name for the message, or null when the request has no such path. Only
  // Open's cwd and the context paths of Prompt are looked at.
  if (const auto* o = std::get_if<req::Open>(&r)) return has_nul(o->cwd) ? "cwd" : nullptr;
  if (const auto* p = std::get_if<req::Prompt>(&r))
    for (const auto& c : p->context)
      if (has_nul(c.path)) return "path";
  return nullptr;
}
}  // namespace

Result<Request> Request::read(std::string_view line) {
  auto r = json::from_json<Request>(line);
  if (r) {
    if (const char* member = nul_path_member(*r)) {
      json::ReadError e{json::Category::Data,
                        std::string("invalid value: a path with a NUL character in `") + member + "`, expected a path", 0, 0};
      // Placed at the closing brace, where the other faults found after the whole object was read
      // are placed too.
      if (auto at = object_end(line)) std::tie(e.line, e.column) = position_of(line, *at);
      return fail(e.text());
    }
    return std::move(*r);
  }
  json::ReadError e = r.error();
  if (e.category != json::Category::Data) {
    std::size_t fault = 0;
    for (std::size_t l = 1; fault < line.size() && l < e.line; ++fault)
      if (line[fault] == '\n') ++l;
    fault += e.column ? e.column - 1 : 0;
    if (auto early = early_tag_fault(line, fault)) return fail(early->text());
  }
  if (e.category == json::Category::Data) {
    // The request is one internally tagged object: its tag is checked as it is read, so an
    // unknown variant is noticed at the end of the tag's string; everything else once the whole
    // object is held, at its closing brace.
    std::optional<std::size_t> at;
    // The cases are told apart by the message text, so these phrases must match the record
    // engine's wording, and `hello` must stay the first tag listed. Without a match the fault
    // would be placed at the closing brace.
    const bool tag_value = e.message.find("expected variant identifier") != std::string::npos ||
                           e.message.find("expected one of `hello`") != std::string::npos;
    if (tag_value) {
      if (auto m = tag_member(line, 1)) at = value_last(line, m->value);
    } else if (e.message == "duplicate field `type`") {
      if (auto m = tag_member(line, 2)) at = m->key_end;
    }
    // When the line is not an object there is no tag to point at: an array is placed at its
    // closing bracket, any other value at its last byte.
    if (const auto first = skip_space(line, 0); !at && first < line.size() && line[first] != '{')
      at = line[first] == '[' ? object_end(line) : value_last(line, first);
    if (!at) at = object_end(line);
    // If no place was found, the reader's own line and column stay.
    if (at) std::tie(e.line, e.column) = position_of(line, *at);
    // Held values name a whole float as the reference's buffered reader does: `1000`, not `1000.0`.
    for (std::size_t f = e.message.find("floating point `"); f != std::string::npos;
         f = e.message.find("floating point `", f + 1)) {
      // The searched phrase is 16 bytes long, so f + 16 is the first byte of the number and close
      // is the backtick after it. Only a trailing ".0" is cut, so 1000.5 stays as it is.
      const auto close = e.message.find('`', f + 16);
      if (close != std::string::npos && close >= 2 && e.message.compare(close - 2, 2, ".0") == 0)
        e.message.erase(close - 2, 2);
    }
  }
  return fail(e.text());
}

}  // namespace drav::agent::ide
