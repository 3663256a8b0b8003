/*
 * Turns program events into single JSON lines and hands each to core::write_log_line. Every
 * function builds its line with one of two builders: ObjectLine escapes its strings and sorts its
 * members, while TemplateLine keeps the given order and maps its strings to a small set of
 * characters. Longer outside text is masked, cut or reduced to its length first, depending on the
 * event. The only state kept between calls is a pair of locked lists that hold two of the events
 * to one line per subject.
 */
#include "logsink/events.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "drav/core/log_sink.h"
#include "drav/core/redaction.h"
#include "drav/platform/arch.h"
#include "version.h"
#include "settings/settings_store.h"

namespace drav::logsink {

namespace {

// Counted in characters of the mapped text, after masking.
constexpr std::size_t kSafeTokenChars = 48;
constexpr std::size_t kCutBytes = 64;

// An object line: members are collected in any order and written sorted by key.
class ObjectLine {
 public:
  // The event name is a member like the others and is sorted with them, so a line can begin with
  // "arch" rather than "event".
  explicit ObjectLine(std::string_view event) { str("event", event); }
  // Values are stored as finished JSON text, quotes included, so write() can copy them as they
  // are. Keys are escaped only there. Members are not merged, so each key must be given once per
  // line.
  ObjectLine& str(std::string_view key, std::string_view value) {
    std::string v;
    core::append_json_string(v, value);
    members_.emplace_back(std::string(key), std::move(v));
    return *this;
  }
  ObjectLine& num(std::string_view key, std::uint64_t value) {
    members_.emplace_back(std::string(key), std::to_string(value));
    return *this;
  }
  ObjectLine& boolean(std::string_view key, bool value) {
    members_.emplace_back(std::string(key), value ? "true" : "false");
    return *this;
  }
  ObjectLine& null(std::string_view key) {
    members_.emplace_back(std::string(key), "null");
    return *this;
  }
  void write() {
    // Sorting by key makes the order of the calls irrelevant. A thumbnail of w 2, h 3 and len 24
    // is written as {"event":"thumbnail_refused","h":3,"len":24,"w":2}.
    std::sort(members_.begin(), members_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string line = "{";
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (i > 0) line.push_back(',');
      core::append_json_string(line, members_[i].first);
      line.push_back(':');
      line += members_[i].second;
    }
    line.push_back('}');
    core::write_log_line(std::move(line));
  }

 private:
  std::vector<std::pair<std::string, std::string>> members_;
};

// A template line: "event" first, members in the order given. Strings go in without
// escaping, so each one is mapped to safe characters (fixed words pass unchanged).
class TemplateLine {
 public:
  // The name goes in neither escaped nor mapped, so it must be a plain fixed word, as the callers
  // here pass.
  explicit TemplateLine(std::string_view event) {
    line_ = R"({"event":")";
    line_ += event;
    line_ += '"';
  }
  TemplateLine& str(std::string_view key, std::string_view safe) {
    key_(key);
    line_ += '"';
    // The limit is the text's own length, so nothing is cut here and characters are only mapped.
    line_ += safe_token_chars(safe, safe.size());
    line_ += '"';
    return *this;
  }
  TemplateLine& num(std::string_view key, std::uint64_t value) {
    key_(key);
    line_ += std::to_string(value);
    return *this;
  }
  TemplateLine& boolean(std::string_view key, bool value) {
    key_(key);
    line_ += value ? "true" : "false";
    return *this;
  }
  void write() {
    line_ += '}';
    // The text is moved out, so a TemplateLine can be written once.
    core::write_log_line(std::move(line_));
  }

 private:
  // The leading comma is right for every member because the constructor has already put "event"
  // first. Keys are copied unescaped and must be plain words.
  void key_(std::string_view key) {
    line_ += ",\"";
    line_ += key;
    line_ += "\":";
  }
  std::string line_;
};

// A once-only list: a locked, growing list of what was already reported. A holder that
// unwinds poisons it, and a poisoned list writes nothing again. Lookups compare views,
// so a repeated call (every frame) allocates nothing.
template <class T>
class OnceList {
 public:
  // True when no item equal to `probe` was recorded yet; then `make()` is recorded.
  template <class Eq, class Make>
  bool first_time(Eq equal_to_probe, Make make) {
    // The lock covers both the search and the recording, so two threads reporting the same thing
    // cannot both be told they are first.
    std::lock_guard<std::mutex> lock(mutex_);
    if (poisoned_) return false;
    if (std::find_if(items_.begin(), items_.end(), equal_to_probe) != items_.end()) return false;
    try {
      items_.push_back(make());
    } catch (...) {
      // Storing the item can fail for lack of memory. The exception stops here, so a log call does
      // not throw at its caller for that; the list stays silent until clear().
      poisoned_ = true;
      return false;
    }
    return true;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
    poisoned_ = false;
  }

 private:
  std::mutex mutex_;
  std::vector<T> items_;
  bool poisoned_ = false;
};

// Built on first use, which the language makes safe even if several threads call at once.
OnceList<std::string>& ui_degraded_sites() {
  static OnceList<std::string> list;
  return list;
}

// An entry is the list's name with the slot number, so the same slot number in two lists counts as
// two subjects.
OnceList<std::pair<std::string, std::uint64_t>>& font_skipped_slots() {
  static OnceList<std::pair<std::string, std::uint64_t>> list;
  return list;
}

// Plain ASCII ranges, so the result does not depend on the locale.
bool keep_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == ':' || c == '_';
}

// Adds two members, the text under key and "truncated", so it can be used once per line. A text of
// 70 ASCII bytes gives its first 64 and truncated true; one of exactly 64 is kept whole with
// false.
void cut_event(ObjectLine& line, std::string_view key, std::string_view text) {
  std::string_view kept = cut_to_64_bytes(text);
  line.str(key, kept).boolean("truncated", kept.size() < text.size());
}

}  // namespace

// The limit counts characters, not bytes, and each character gives exactly one byte of output. "aé
// b" becomes "a__b": one mark for the two-byte letter and one for the space.
std::string safe_token_chars(std::string_view text, std::size_t max_chars) {
  std::string out;
  out.reserve(std::min(text.size(), max_chars));
  std::size_t chars = 0;
  std::size_t i = 0;
  while (i < text.size() && chars < max_chars) {
    auto b = static_cast<unsigned char>(text[i]);
    // A whole character becomes one "_" however many bytes it has.
    std::size_t n = 1;
    // A lead byte takes up to three continuation bytes with it. A stray continuation byte is below
    // 0xC0 and becomes a mark of its own, so broken text still moves forward.
    if (b >= 0xC0) {
      while (i + n < text.size() && n < 4 && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) {
        ++n;
      }
    }
    out.push_back(b < 0x80 && keep_char(static_cast<char>(b)) ? static_cast<char>(b) : '_');
    i += n;
    ++chars;
  }
  return out;
}

std::string log_safe_token(std::string_view text) {
  // Masking must come first: mapping changes characters it may need to recognise, and cutting
  // could leave it only part of what it looks for.
  std::string masked = core::redact_report_text(text, true).text;
  std::string mapped = safe_token_chars(masked, kSafeTokenChars);
  // An empty text lands here too, since all_of is true for an empty range.
  if (std::all_of(mapped.begin(), mapped.end(), [](char c) { return c == '_'; })) return "?";
  return mapped;
}

std::string_view cut_to_64_bytes(std::string_view text) {
  std::size_t cut = std::min(text.size(), kCutBytes);
  // Steps back while the first byte left out continues a character. If a two-byte letter fills
  // bytes 63 and 64, the cut moves from 64 to 63 and the letter is dropped whole. A text that fits
  // skips the loop. The result is a view into text and lives only as long as it does.
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return text.substr(0, cut);
}

// With build_arch "x86_64" and native "aarch64" this gives "x86_64 (emulated on aarch64)"; without
// a native value just "x86_64".
std::string startup_arch_text(std::string_view build_arch, const std::optional<std::string>& native) {
  std::string out(build_arch);
  if (native) out += " (emulated on " + *native + ")";
  return out;
}

void log_startup_event(std::string_view renderer_reason, bool beta_updates,
                       std::string_view version) {
  ObjectLine("startup")
      .str("arch", startup_arch_text(platform::build_arch(), platform::native_arch()))
      .str("channel", beta_updates ? "Beta" : "Stable")
      .boolean("file_drops", true)
      .str("os", "linux")
      .str("renderer", renderer_reason)
      .str("version", version)
      .write();
}

// Reads the update channel from the current settings; the overload above takes it and the version
// as arguments and touches no settings.
void log_startup_event(std::string_view renderer_reason) {
  log_startup_event(renderer_reason, settings::settings_snapshot()->beta_updates, app::version());
}

void log_export_event(std::uint64_t archive_bytes, std::uint64_t files, std::uint64_t items) {
  TemplateLine("export").num("archive_bytes", archive_bytes).num("files", files).num("items", items).write();
}

void log_mcp_event(std::string_view source, std::string_view tool, std::uint64_t arg_bytes,
                   std::uint64_t result_bytes, std::uint64_t ms, std::string_view outcome) {
  // The three texts are masked and shortened to 48 characters, so a tool named "my tool" appears
  // as "my_tool". Arguments and results appear only as byte counts.
  TemplateLine("mcp_call")
      .str("source", log_safe_token(source))
      .str("tool", log_safe_token(tool))
      .num("arg_bytes", arg_bytes)
      .num("result_bytes", result_bytes)
      .num("ms", ms)
      .str("outcome", log_safe_token(outcome))
      .write();
}

void log_fs_ledger_event(std::string_view stage, std::string_view kind, std::uint64_t records) {
  ObjectLine("fs_ledger").str("stage", stage).str("kind", kind).num("records", records).write();
}

void log_frame_panic_event(std::string_view action, std::optional<std::uint64_t> crash_note_secs,
                           std::string_view location, std::uint64_t in_window,
                           std::uint32_t session) {
  ObjectLine line("frame_panic");
  line.str("action", action);
  // A time of 1700000000 gives "crash-1700000000.json". Without one the key is still written, as
  // null, so every line of this event has the same members.
  if (crash_note_secs) line.str("crash_file", "crash-" + std::to_string(*crash_note_secs) + ".json");
  else line.null("crash_file");
  line.num("in_window", in_window).str("loc", location).num("session", session).write();
}

void log_retired_pin_event(std::string_view site, std::string_view pinned) {
  ObjectLine line("retired_pin");
  // The full length is recorded beside the cut text: a pin of 100 ASCII bytes gives stored_bytes
  // 100, its first 64 bytes under "was", and truncated true.
  line.str("site", site).num("stored_bytes", pinned.size());
  cut_event(line, "was", pinned);
  line.write();
}

void log_ui_degraded_event(std::string_view site) {
  // The search compares views, and the string is built only for a new site, so a call repeated
  // every frame costs a lock and a search. The site is recorded before its line is written.
  if (!ui_degraded_sites().first_time([&](const std::string& s) { return s == site; },
                                      [&] { return std::string(site); })) {
    return;
  }
  ObjectLine("ui_degraded").str("site", site).write();
}

void log_font_skipped_event(std::string_view list, std::uint64_t slot, std::uint64_t bytes) {
  if (!font_skipped_slots().first_time(
          [&](const auto& item) { return item.second == slot && item.first == list; },
          [&] { return std::pair<std::string, std::uint64_t>(std::string(list), slot); })) {
    return;
  }
  ObjectLine("font_skipped").num("bytes", bytes).str("list", list).num("slot", slot).write();
}

void log_syntax_check_event(std::string_view lang, std::string_view outcome, std::uint64_t ms) {
  ObjectLine("syntax_check").str("lang", lang).num("ms", ms).str("outcome", outcome).write();
}

void log_frame_breaker_event(std::string_view action) {
  ObjectLine("frame_breaker").str("action", action).write();
}

void log_renderer_crash_event(std::string_view action, std::string_view matched,
                              std::string_view via, std::string_view location) {
  ObjectLine("renderer_crash")
      .str("action", action)
      .str("loc", location)
      .str("matched", matched)
      .str("via", via)
      .write();
}

void log_renderer_error_event(std::string_view error_class, std::uint32_t seq) {
  ObjectLine("renderer_error").str("class", error_class).num("seq", seq).write();
}

void log_renderer_failed_event(std::string_view renderer_why, std::string_view error,
                               bool falling_back) {
  // The error text is masked but not shortened, unlike the texts that pass through log_safe_token.
  ObjectLine("renderer_failed")
      .str("error", core::redact_report_text(error, true).text)
      .boolean("falling_back", falling_back)
      .str("renderer_why", renderer_why)
      .write();
}

void log_renderer_wedged_event(std::uint32_t seq, bool marker) {
  ObjectLine("renderer_wedged").boolean("marker", marker).num("seq", seq).write();
}

void log_handoff_started_event(std::uint64_t arn_bytes) {
  // Only the length is logged, so the value itself stays out of the file.
  TemplateLine("handoff_started").num("arn_bytes", arn_bytes).write();
}

void log_handoff_rollback_event(std::string_view action, bool ok) {
  TemplateLine("handoff_rollback").str("action", action).boolean("ok", ok).write();
}

void log_keychain_refused_event(std::string_view op, std::string_view name,
                                std::string_view kind) {
  ObjectLine line("keychain_refused");
  line.str("kind", kind).str("op", op);
  // The name is cut to 64 bytes at a character boundary, and "truncated" tells whether any of it
  // is missing.
  cut_event(line, "name", name);
  line.write();
}

void log_checkpoint_failed_event(std::string_view stage, std::string_view kind,
                                 std::uint64_t bytes) {
  ObjectLine("checkpoint_failed").num("bytes", bytes).str("kind", kind).str("stage", stage).write();
}

void log_thumbnail_refused_event(std::uint64_t w, std::uint64_t h, std::uint64_t len) {
  ObjectLine("thumbnail_refused").num("h", h).num("len", len).num("w", w).write();
}

void log_conversation_save_failed_event(std::string_view stage, std::string_view kind,
                                        std::uint64_t bytes) {
  ObjectLine("conversation_save_failed")
      .num("bytes", bytes)
      .str("kind", kind)
      .str("stage", stage)
      .write();
}

void log_conversation_quarantined_event(std::uint64_t bytes, std::uint64_t line, std::uint64_t column) {
  // Only the size and the position go in, none of the conversation's text. The unreadable event
  // below has the same members and differs by name alone.
  ObjectLine("conversation_quarantined").num("bytes", bytes).num("line", line).num("column", column).write();
}

void log_conversation_unreadable_event(std::uint64_t bytes, std::uint64_t line, std::uint64_t column) {
  ObjectLine("conversation_unreadable").num("bytes", bytes).num("line", line).num("column", column).write();
}

// Empties both lists and lifts any poisoning, so the next report of each subject is written as if
// it were the first.
void reset_once_only_events_for_tests() {
  ui_degraded_sites().clear();
  font_skipped_slots().clear();
}

}  // namespace drav::logsink
