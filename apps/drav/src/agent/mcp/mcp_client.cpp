/*
 * Lets an agent list, read and call what MCP servers and connectors offer, and turns the outcome,
 * failures included, into text the agent can read. A request resolves the server name through
 * find, goes out through connect_mcp_source, and has its reply shaped into text, cut to
 * kMcpTextBudget characters by cap_mcp_text and logged with its duration and outcome. Tool calls
 * also pick and check a place for audio before anything is sent, and AudioSaver later writes the
 * audio items of the reply there. Failure texts start with fixed prefixes that mcp_outcome_word
 * reads back to name the outcome in the log. One shared client sits behind a mutex at the end,
 * created on first use and replaceable.
 */
#include "agent/mcp/mcp_client.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "agent/context/classify.h"
#include "agent/mcp/sources.h"
#include "agent/relay_client/guards/url_check.h"
#include "drav/core/atomic_file.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "logsink/events.h"

namespace drav::mcp {
namespace fs = std::filesystem;
using Json = json::Value;
namespace am = agent::mcp;

namespace {

// Largest decoded audio in bytes that gets written: 12 * 1024 * 1024.
constexpr std::uint64_t kAudioCeiling = 12582912;
// Left open, without its ">", because the message goes on after it. Both the note that reports a
// turned-off server and mcp_outcome_word use this constant, so the log keeps recognising the note
// when the wording changes.
constexpr std::string_view kTurnedOff = "<mcp: turned off";
constexpr std::string_view kOffPlace = "Settings \xE2\x96\xB8 Library";

std::string lower_trim(std::string_view s) { return core::to_lower(core::trim(s)); }

std::string pretty(const Json& v) { return json::write_value_text(v, true); }

std::uint64_t ms_since(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// Passes on only the size of the text and, when ok is false, the outcome word drawn from its
// prefix; the text itself is not logged. Call it with the final, capped text so that the size
// matches what the caller receives.
void log_event(std::string_view source, std::string_view tool, std::uint64_t arg_bytes, const std::string& text,
               std::chrono::steady_clock::time_point start, bool ok) {
  logsink::log_mcp_event(source, tool, arg_bytes, text.size(), ms_since(start), ok ? "ok" : mcp_outcome_word(text));
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// Lexical normal form: "." dropped, ".." removes the part before it.
fs::path lexical(const fs::path& p) { return p.lexically_normal(); }

// Compares whole path components, so /w/project is not inside /w/pro although the strings share a
// prefix. A path equal to the folder counts as inside. It looks at names alone: both paths must be
// normalised first, or a ".." would be compared as an ordinary part, and links have to be resolved
// by the caller.
bool inside(const fs::path& path, const fs::path& folder) {
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// Ignores ASCII case, so "name.MP3" passes. A file called just ".mp3" does not, since
// std::filesystem sees that as a stem with no extension.
bool audio_extension(const fs::path& p) {
  std::string ext = core::ascii_lower(p.extension().string());
  if (ext.empty()) return false;
  ext.erase(0, 1);
  for (const char* e : {"mp3", "wav", "ogg", "oga", "opus", "m4a", "aac", "flac", "webm"})
    if (ext == e) return true;
  return false;
}

// A missing member, one that is not a string and a value that is not an object all give the empty
// string, so callers need no type checks of their own but cannot tell these cases from a member
// that is really empty.
std::string text_member(const Json& v, const char* key) {
  if (!v.is_object()) return {};
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

std::string one_decimal(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
  return buf;
}

// Writes the audio items of one tool reply, one save call per item in reply order. Failures come
// back as text too, which becomes a line of the answer, so one bad item does not lose the rest.
// output and cwd are expected in normal form, as mcp_call_tool prepares them.
struct AudioSaver {
  fs::path output;
  fs::path cwd;
  // Items that got as far as the write, whether or not it succeeded; it numbers the file names.
  int count = 0;
  // The first item actually saved, the only one handed back in the answer's audio field; later
  // ones show up in the text alone.
  std::optional<SavedAudio> first;

  std::string save(const Json& item) {
    std::string mime = text_member(item, "mimeType");
    if (mime.empty() || !item.contains("mimeType") || !item["mimeType"].is_string()) mime = "audio/mpeg";
    const std::string data = text_member(item, "data");
    // Turns away oversized data before spending memory on decoding. Base64 packs 3 bytes into 4
    // characters, so 16777216 characters hold at most exactly the ceiling, while 16777220 stand
    // for 12582915 bytes, or 12582913 with two padding characters. The estimate ignores padding
    // and can be up to 2 bytes high.
    if (data.size() >= 16777220) {
      const std::uint64_t estimate = data.size() / 4 * 3;
      return "<the audio was " + std::to_string(estimate) + " bytes, over Drav's " + std::to_string(kAudioCeiling) +
             "-byte ceiling, so nothing was saved. Ask for a shorter piece of text or a smaller output_format.>";
    }
    std::string bytes;
    if (!agent::decode_base64(data, bytes)) return "<the audio could not be decoded and nothing was saved.>";
    // Still needed after the length test, which is only an estimate made from the encoded text.
    if (bytes.size() > kAudioCeiling)
      return "<the audio was " + std::to_string(bytes.size()) + " bytes, over Drav's " + std::to_string(kAudioCeiling) +
             "-byte ceiling, so nothing was saved.>";
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The content decides, not the declared mime type: either an "ID3" tag at the front or 0xFF
    // followed by one of the listed second bytes. The size tests come first so that short data is
    // never indexed past its end.
    const bool mp3 = (bytes.size() >= 3 && bytes.compare(0, 3, "ID3") == 0) ||
                     (bytes.size() >= 2 && b(0) == 0xFF &&
                      (b(1) == 0xF2 || b(1) == 0xF3 || b(1) == 0xF9 || b(1) == 0xFA || b(1) == 0xFB));
    if (!mp3)
      return "<what arrived was not an MP3, so nothing was saved. This is a bug in the connector, not something to "
             "retry.>";
    ++count;
    fs::path path = output;
    // The first item takes the chosen name and later ones get a number before the extension, so
    // items of one reply do not overwrite each other: audio/name.mp3, then audio/name-2.mp3.
    if (count > 1) {
      std::string name = output.stem().string() + "-" + std::to_string(count);
      if (output.has_extension()) name += output.extension().string();
      path = output.parent_path() / name;
    }
    if (auto w = core::replace_file_atomically(path, bytes); !w)
      return "<the audio arrived but could not be saved to " + path.string() + ": SaveErr { stage: " +
             std::string(core::write_stage_name(w.error().stage)) + ", kind: " +
             std::string(drav::io_kind_name(w.error().kind)) + " }>";
    // Assumed bytes per second, used only for the estimate shown to the user: 32000 bytes at 16000
    // give 2.0 s. The declared mime type picks the rate, so a wrong type skews the length but not
    // the saved file.
    const double rate = (mime.find("wav") != std::string::npos || mime.find("pcm") != std::string::npos) ? 176400 : 16000;
    SavedAudio a;
    a.path = path.string();
    // Shown relative to the workspace where possible: /w/p/audio/a.mp3 with cwd /w/p becomes
    // audio/a.mp3.
    a.display_path = inside(path, cwd) ? path.lexically_relative(cwd).string() : path.string();
    a.mime_type = mime;
    a.bytes = bytes.size();
    a.seconds_est = static_cast<float>(static_cast<double>(bytes.size()) / rate);
    if (!first) first = a;
    return "Saved audio to " + a.display_path + " (" + std::to_string(bytes.size() / 1024) + " kB, ~" +
           one_decimal(a.seconds_est) +
           " s). Drav shows it in this conversation as an audio card the user can play right there (and open in their "
           "own player from the card).";
  }
};

std::optional<am::McpSource> find(std::string_view name) { return am::find_mcp_source(name); }

}  // namespace

// Counts characters, not bytes. The marker is added after the cut, so a shortened text ends up 13
// characters over the budget; code that must stay within it, such as tools_listing_text, has to
// leave room itself.
std::string cap_mcp_text(std::string text) {
  if (core::char_count(text) <= kMcpTextBudget) return text;
  std::string out(core::truncate_chars(text, kMcpTextBudget));
  out += "\n\xE2\x80\xA6[truncated]";
  return out;
}

// Lowercases ASCII letters, keeps digits and turns each run of anything else into one hyphen:
// "Hello, world!" gives "hello-world". The hyphen is held back until another letter or digit
// follows, so none leads. Text without ASCII letters or digits gives an empty slug, which the
// caller must leave out of the name.
std::string file_slug(std::string_view text, std::size_t max_bytes) {
  std::string out;
  bool gap = false;
  for (unsigned char c : text) {
    if (out.size() >= max_bytes) break;
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum) {
      if (gap && !out.empty()) {
        out += '-';
        // The hyphen may have used the last byte. With a limit of 3, "ab cd" reaches "ab-" and
        // stops here; the loop at the end then trims it to "ab".
        if (out.size() >= max_bytes) break;
      }
      gap = false;
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else if ((c & 0xC0) != 0x80) {
      gap = true;  // a non-ASCII character counts once, not per byte
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// Meant for texts of requests that failed. It relies on the exact openings of the messages, so
// rewording "<no MCP" in mcp_source_not_found_note means changing it here as well.
std::string mcp_outcome_word(std::string_view text) {
  if (text.starts_with("<mcp: needs reconnect")) return "needs_reconnect";
  if (text.starts_with(kTurnedOff)) return "turned_off";
  if (text.starts_with("<no MCP")) return "unknown_source";
  return "failed";
}

// Uses given, the name as the caller typed it, in failure texts and label in the heading and the
// suggested call. ok turns true only for a non-empty tool array, and stays true when the list has
// to be shortened. An over-long list is cut between tools, so what remains is still a well-formed
// JSON array followed by a note.
std::string tools_listing_text(const std::string& label, const std::string& given, const Json& r, bool& ok) {
  std::string text;
  ok = false;
  auto tools = r.is_object() ? r.find("tools") : r.end();
  if (!r.is_object() || tools == r.end() || !tools->is_array()) text = "<mcp: '" + given + "' returned no tool list>";
  else if (tools->empty()) text = "<mcp: '" + given + "' exposes no tools>";
  else {
    ok = true;
    const std::string heading = "Tools on '" + label + "' \xE2\x80\x94 call one with call_mcp_tool(server=\"" +
                                label + "\", tool=\xE2\x80\xA6, arguments={\xE2\x80\xA6}):\n\n";
    text = heading + pretty(*tools);
    if (core::char_count(text) > kMcpTextBudget) {
      const std::size_t n = tools->size();
      const std::size_t heading_chars = core::char_count(heading);
      // Each tool's pretty form inside the array, measured once, so the search adds sizes.
      std::vector<std::string> bodies;
      bodies.reserve(n);
      std::vector<std::size_t> prefix(n + 1, 0);
      for (std::size_t i = 0; i < n; ++i) {
        std::string one = pretty((*tools)[i]);
        // Shifts the tool by the two spaces it has as an array element. Line breaks inside JSON
        // strings are written as escapes, so the newlines met here are layout only and no string
        // content changes.
        std::string indented = "  ";
        for (char c : one) {
          indented += c;
          if (c == '\n') indented += "  ";
        }
        // prefix[k] is the character count of the first k tools without separators, so the size of
        // any shortened list follows from one look-up.
        prefix[i + 1] = prefix[i] + core::char_count(indented);
        bodies.push_back(std::move(indented));
      }
      // Must match the layout built below, character for character. For three tools it is
      // prefix[3] + 2 + 4 + 2: the opening, two separators and the closing.
      auto body_chars = [&](std::size_t k) -> std::size_t {
        if (k == 0) return 2;  // "[]"
        return prefix[k] + 2 /* "[\n" */ + (k - 1) * 2 /* ",\n" */ + 2 /* "\n]" */;
      };
      auto note = [&](std::size_t k) {
        return "\n\n\xE2\x80\xA6[showing " + std::to_string(k) + " of " + std::to_string(n) + " tools on '" +
               label + "'; " + std::to_string(n - k) + " omitted because the full list is over " +
               std::to_string(kMcpTextBudget) +
               " characters. Ask the connector's owner to enable fewer actions, or say which of the listed tools to "
               "use.]";
      };
      auto fits = [&](std::size_t k) { return heading_chars + body_chars(k) + core::char_count(note(k)) <= kMcpTextBudget; };
      // Finds the largest number of tools that fits with heading and note. It works because each
      // added tool lengthens the body by more than the note can shrink when its omitted count
      // loses a digit. low is either 0, which is not tested, or a count known to fit.
      std::size_t low = 0, high = n;
      while (low < high) {
        // Rounded up so the search always moves: with low 4 and high 5 it tries 5, where rounding
        // down would try 4 again and loop forever if that fits.
        const std::size_t mid = (low + high + 1) / 2;
        if (fits(mid)) low = mid;
        else high = mid - 1;
      }
      std::string body = "[]";
      if (low > 0) {
        body = "[\n";
        for (std::size_t i = 0; i < low; ++i) body += (i ? ",\n" : "") + bodies[i];
        body += "\n]";
      }
      text = heading + body + note(low);
    }
  }
  return text;
}

std::optional<McpSource> SourcesMcpClient::find_mcp_source(std::string_view name) {
  auto s = find(name);
  if (!s) return std::nullopt;
  std::string host;
  // The host is filled in only for custom servers reached over HTTP; for connectors and other
  // transports it stays empty.
  if (const auto* http = std::get_if<am::HttpTransport>(&s->transport); http && !s->is_connector)
    host = relay::url_host(http->url);
  return McpSource{s->name, s->label, s->is_connector, std::move(host)};
}

// Turned-off servers are checked first, ignoring case and outer spaces, so the agent learns that
// the server exists but only the person can enable it. Otherwise the text depends on what is
// there: names that are on, with any turned-off ones added, only turned-off ones, or nothing at
// all.
std::string SourcesMcpClient::mcp_source_not_found_note(std::string_view given) {
  const std::string want = lower_trim(given);
  const auto off = am::turned_off_mcp_sources();
  for (const auto& name : off)
    if (core::to_lower(name) == want)
      return std::string(kTurnedOff) + " \xE2\x80\x94 the MCP server \"" + name +
             "\" is set up on this computer but turned off. Only the person can turn it on, in " + std::string(kOffPlace) +
             "; you cannot. Do the work without it, and tell them it is off.>";
  std::vector<std::string> labels;
  for (auto& s : am::collect_mcp_sources(false).sources) labels.push_back(std::move(s.label));
  const std::string off_note = off.empty() ? std::string()
                                           : " Turned off (only the person can turn one on, in " + std::string(kOffPlace) +
                                                 "): " + joined(off) + ".";
  const std::string g(given);
  if (!labels.empty()) return "<no MCP server named \"" + g + "\". Configured: " + joined(labels) + "." + off_note + ">";
  if (!off.empty()) return "<no MCP server named \"" + g + "\", and none is on." + off_note + ">";
  return "<no MCP server named \"" + g + "\", and none is configured or connected.>";
}

std::string SourcesMcpClient::mcp_list_tools(std::string_view server) {
  const auto start = std::chrono::steady_clock::now();
  // A blank server name asks which sources exist, not for one server's tools. Turned-off servers
  // are listed too, and the introduction changes when nothing is on.
  if (core::trim(server).empty()) {
    am::ensure_connector_registry();
    const auto list = am::collect_mcp_sources(true);
    const auto off = am::turned_off_mcp_sources();
    std::string text;
    if (list.sources.empty() && off.empty()) {
      text = "<no MCP sources: nothing in ~/.drav/mcp.json and no connector connected. Connectors are connected in "
             "Settings \xE2\x96\xB8 Connectors.>";
    } else {
      std::vector<std::string> lines;
      for (const auto& s : list.sources)
        lines.push_back(s.is_connector ? "- " + s.label + " (connector, id \"" + s.name + "\")"
                                       : "- " + s.label + " (custom server)");
      for (const auto& n : off)
        lines.push_back("- " + n + " (turned off \xE2\x80\x94 only the person can turn it on, in " + std::string(kOffPlace) +
                        ")");
      text = list.sources.empty()
                 ? "No MCP source is on. These are set up on this computer but turned off; only the person can turn one "
                   "on, in Settings \xE2\x96\xB8 Library \xE2\x80\x94 you cannot. Tell them which one the task needs:"
                 : "MCP sources \xE2\x80\x94 call mcp_list_tools(server=\"\xE2\x80\xA6\") with one of these names to see "
                   "its tools:";
      text += "\n\n";
      for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    }
    text = cap_mcp_text(std::move(text));
    log_event("-", "tools/list", 0, text, start, false);
    return text;
  }
  const std::string given(server);
  auto source = find(server);
  if (!source) {
    std::string text = cap_mcp_text(mcp_source_not_found_note(server));
    log_event(given, "tools/list", 0, text, start, false);
    return text;
  }
  auto result = am::connect_mcp_source(*source, "tools/list", Json::object());
  std::string text;
  bool ok = false;
  if (!result) text = result.error().message;
  else text = tools_listing_text(source->label, given, result->get(), ok);
  // A shortened listing is already sized for the budget; this mainly bounds error messages and
  // replies quoting a long name.
  text = cap_mcp_text(std::move(text));
  log_event(source->name, "tools/list", 0, text, start, ok);
  return text;
}

std::string SourcesMcpClient::mcp_resources(std::string_view server, std::string_view uri) {
  const auto start = std::chrono::steady_clock::now();
  const std::string given(server);
  // A blank uri selects listing; otherwise the uri is sent on as given, untrimmed.
  const bool listing = core::trim(uri).empty();
  const char* method = listing ? "resources/list" : "resources/read";
  auto source = find(server);
  if (!source) {
    std::string text = cap_mcp_text(mcp_source_not_found_note(server));
    log_event(given, "resources/list", 0, text, start, false);
    return text;
  }
  std::string text;
  bool ok = false;
  if (listing) {
    auto r = am::connect_mcp_source(*source, method, Json::object());
    if (!r) text = r.error().message;
    else if (const Json& v = r->get(); v.is_object() && v.contains("resources") && v["resources"].is_array() &&
                                        !v["resources"].empty()) {
      text = pretty(v["resources"]);
      ok = true;
    } else {
      text = "<mcp: '" + given + "' exposes no resources>";
    }
  } else {
    auto r = am::connect_mcp_source(*source, method, Json{{"uri", std::string(uri)}});
    if (!r) text = r.error().message;
    else {
      ok = true;
      const Json& v = r->get();
      if (v.is_object() && v.contains("contents") && v["contents"].is_array()) {
        bool first = true;
        for (const auto& item : v["contents"]) {
          // Only items with a string "text" are shown; others, such as binary ones, are skipped.
          // Joining depends on first rather than on text being empty, so an empty first item still
          // gets its line break.
          if (!item.is_object() || !item.contains("text") || !item["text"].is_string()) continue;
          text += (first ? "" : "\n") + item["text"].get<std::string>();
          first = false;
        }
      } else {
        text = pretty(v);
      }
    }
  }
  text = cap_mcp_text(std::move(text));
  log_event(source->name, method, listing ? 0 : uri.size(), text, start, ok);
  return text;
}

McpCallAnswer SourcesMcpClient::mcp_call_tool(std::string_view server, std::string_view tool,
                                              std::string_view arguments_json, const fs::path& cwd) {
  const auto start = std::chrono::steady_clock::now();
  McpCallAnswer a;
  // Every early return below is a failure, so the flag starts true and is replaced only once a
  // reply has arrived.
  a.is_error = true;
  const std::string given(server);
  auto source = find(server);
  if (!source) {
    a.text = cap_mcp_text(mcp_source_not_found_note(server));
    log_event(given, tool, 0, a.text, start, false);
    return a;
  }
  if (core::trim(tool).empty()) {
    a.text = "<mcp: tool name must not be empty \xE2\x80\x94 use mcp_list_tools first>";
    return a;
  }
  // Arguments that do not parse become a default value and the call still goes ahead. The byte
  // count below is taken from the value written out again, not from the caller's raw text.
  const Json args = json::parse_value(arguments_json).value_or(Json());
  const std::uint64_t arg_bytes = json::write_value_text(args).size();
  const fs::path folder = lexical(cwd);
  fs::path output;
  const std::string out_arg(core::trim(text_member(args, "output_path")));
  if (!out_arg.empty()) {
    const fs::path given_path(out_arg);
    // Normalising before the check is what exposes "..": with cwd /w/p, "../x.mp3" becomes
    // /w/x.mp3 and is refused, while "audio/../x.mp3" becomes /w/p/x.mp3 and is accepted. All
    // checks on the path run before the request, so a refused name never reaches the server.
    output = lexical(given_path.is_absolute() ? given_path : cwd / given_path);
    bool outside = !inside(output, folder);
    if (!outside) {
      // The deepest folder that exists must also be inside once links are followed.
      std::error_code ec;
      // The target's folders may not exist yet, so this climbs to the nearest one that does; the
      // root, being its own parent, ends the loop. If /w/p/link points to /data, then
      // link/new/a.mp3 looks inside by name, but the probe stops at link and resolves to /data.
      fs::path probe = output.parent_path();
      while (!probe.empty() && !fs::exists(probe, ec) && probe != probe.parent_path()) probe = probe.parent_path();
      const fs::path real_probe = fs::weakly_canonical(probe, ec);
      const fs::path real_folder = fs::weakly_canonical(folder, ec);
      if (!ec && !inside(real_probe, real_folder)) outside = true;
    }
    if (outside) {
      a.text = "<output_path \"" + out_arg +
               "\" points outside this workspace, so nothing was saved. Give a path inside the working directory, e.g. "
               "\"audio/name.mp3\".>";
      log_event(source->name, tool, arg_bytes, a.text, start, false);
      return a;
    }
    if (!audio_extension(output)) {
      a.text = "<output_path \"" + out_arg +
               "\" is not an audio file name, so nothing was saved. Give a name ending in .mp3 (or another audio "
               "extension), e.g. \"audio/name.mp3\".>";
      log_event(source->name, tool, arg_bytes, a.text, start, false);
      return a;
    }
  } else {
    // Without an output_path the name is built from the UTC time, the voice and the start of the
    // text, for example a stamp followed by "-voice-hello-world.mp3" for the text "Hello, world!"
    // and no voice_id. It is prepared for every call, but a file appears only if the reply holds
    // audio.
    std::string voice = text_member(args, "voice_id");
    std::string name = utc_stamp();
    const std::string vslug = file_slug(voice.empty() ? "voice" : voice, 16);
    const std::string tslug = file_slug(text_member(args, "text"), 40);
    if (!vslug.empty()) name += "-" + vslug;
    if (!tslug.empty()) name += "-" + tslug;
    output = folder / "drav-audio" / (name + ".mp3");
  }
  Json params = {{"name", std::string(tool)}, {"arguments", args}};
  auto result = am::connect_mcp_source(*source, "tools/call", params);
  if (!result) {
    a.text = cap_mcp_text(result.error().message);
    log_event(source->name, tool, arg_bytes, a.text, start, false);
    return a;
  }
  const Json& r = result->get();
  // The server's own verdict: a missing isError, or one that is not a boolean, counts as success.
  // Audio that could not be saved does not change it and is told in the text only.
  a.is_error = r.is_object() && r.contains("isError") && r["isError"].is_boolean() && r["isError"].get<bool>();
  std::vector<std::string> lines;
  AudioSaver saver{output, folder, 0, std::nullopt};
  if (r.is_object() && r.contains("content") && r["content"].is_array()) {
    for (const auto& item : r["content"]) {
      if (!item.is_object() || !item.contains("type") || !item["type"].is_string()) continue;
      const std::string type = item["type"].get<std::string>();
      if (type == "text") {
        const std::string t = text_member(item, "text");
        if (!t.empty()) lines.push_back(t);
      } else if (type == "audio") {
        lines.push_back(saver.save(item));
      } else {
        // Leaves a trace of content the agent cannot be shown here, such as images, so the reply
        // does not look complete without it.
        lines.push_back("<" + type + " content omitted>");
      }
    }
  }
  if (!lines.empty()) {
    for (std::size_t i = 0; i < lines.size(); ++i) a.text += (i ? "\n" : "") + lines[i];
  } else {
    // With no usable line the whole reply is shown as JSON, so the agent still sees structured
    // results or an empty content list.
    a.text = pretty(r);
  }
  a.text = cap_mcp_text(std::move(a.text));
  a.audio = saver.first;
  log_event(source->name, tool, arg_bytes, a.text, start, !a.is_error);
  return a;
}

namespace {
// Guards the slot only, not the client's own work, which runs after the lock is released.
std::mutex g_client_mu;
std::shared_ptr<McpClient>& client_slot() {
  static std::shared_ptr<McpClient> c;
  return c;
}
}  // namespace

// Creates the default client on first use, and again if the slot was set to null. Callers share
// ownership, so one obtained earlier stays valid after a replacement.
std::shared_ptr<McpClient> mcp_client() {
  std::lock_guard lock(g_client_mu);
  auto& c = client_slot();
  if (!c) c = std::make_shared<SourcesMcpClient>();
  return c;
}

// Affects later mcp_client calls only. The replaced client may be destroyed here with the mutex
// held, so its destructor must not call either of these functions.
void set_mcp_client(std::shared_ptr<McpClient> client) {
  std::lock_guard lock(g_client_mu);
  client_slot() = std::move(client);
}

}  // namespace drav::mcp
