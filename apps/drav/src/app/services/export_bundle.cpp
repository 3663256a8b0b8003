/*
 * Builds the named text entries of a conversation export in memory. build_export_bundle parses the
 * saved bytes, redacts the parsed record when asked, and derives transcript, usage table and
 * metadata from that one record. The journal, kept-aside outputs and debug log are optional: the
 * export goes on without one that can't be read, while a saved record that doesn't parse ends it.
 * One ExportRedaction passes through the steps and carries the counts the guide prints, so the
 * guide comes after them. The plan name is process-wide state behind a mutex.
 */
#include "app/services/export_bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "agent/convo/saved_conversation.h"
#include "agent/harness/log.h"
#include "agent/harness/text_helpers.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/ui/helpers/text_format.h"
#include "app/chrome/window_surfaces.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/arch.h"
#include "settings/data_dirs.h"
#include "settings/evicted_files.h"
#include "settings/settings_store.h"
#include "version.h"

namespace drav::app {

namespace fs = std::filesystem;

namespace {

// Function-local statics here and in plan_slot are built on first use, so the plan can be set or
// read during another file's static initialisation. Touch the slot only with this mutex held.
std::mutex& plan_mutex() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& plan_slot() {
  static std::optional<std::string> plan;
  return plan;
}

// Quotes a cell only when it holds a comma or a quote, doubling inner quotes: a,"b" becomes
// "a,""b""". Line breaks are not tested for, because single_line is relied on to have removed
// them.
std::string csv_cell(std::string_view text) {
  std::string s = single_line(text);
  if (s.find_first_of(",\"") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// App leaves the switch and shares the final return with values outside the enum. Having no
// default lets the compiler warn when a new source is added without a word here.
std::string_view source_word(agent::ConversationSource s) {
  switch (s) {
    case agent::ConversationSource::Orchestrator: return "Orchestrator";
    case agent::ConversationSource::Worker: return "Worker";
    case agent::ConversationSource::Remote: return "Remote";
    case agent::ConversationSource::App: break;
  }
  return "App";
}

// Names both architectures when native_arch returns one, otherwise just the build's own.
std::string arch_text() {
  std::string arch(platform::build_arch());
  if (auto native = platform::native_arch()) arch = fmt::format("{} (emulated on {})", arch, *native);
  return arch;
}

// Expects the record after redaction, since the title is copied from it as it stands. The two
// flags are stored so a reader of the folder can tell what was altered.
std::string meta_json(const agent::SavedConversation& c, std::string_view id, bool mask, bool paths,
                      std::uint64_t exported_at, std::uint64_t items) {
  json::Value meta = json::Value::object();
  meta["app_version"] = std::string(version());
  meta["arch"] = arch_text();
  meta["channel"] = settings::settings_snapshot()->beta_updates ? "Beta" : "Stable";
  meta["conversation_id"] = std::string(id);
  meta["created_epoch"] = c.created_epoch;
  meta["exported_at_epoch"] = exported_at;
  meta["exported_at_utc"] = format_utc_timestamp(exported_at);
  meta["items"] = items;
  meta["options"] = json::Value::object();
  meta["options"]["mask_secrets"] = mask;
  meta["options"]["replace_paths"] = paths;
  meta["os"] = "linux";
  // An unknown plan is written as null rather than left out, so the key is present either way.
  if (auto plan = cached_plan_name()) meta["plan"] = *plan;
  else meta["plan"] = nullptr;
  meta["relay_url"] = relay::relay_base_url();
  meta["source"] = std::string(source_word(c.source));
  meta["title"] = c.title;
  meta["updated_at"] = c.updated_at;
  return json::write_value_text(meta, true);
}

// Reads the counts out of r, so call it after the last replacement; left_out is printed in the
// order given, and its section is dropped when the list is empty.
std::string readme_text(std::uint64_t exported_at, const std::vector<std::string>& left_out, const ExportRedaction& r) {
  std::string out = fmt::format("This folder is one Drav conversation, exported from your computer on {}.\n",
                                format_utc_day(exported_at));
  out +=
      "It is yours. Nothing here was uploaded; share it only if you choose to.\n"
      "conversation.json \u2014 the exact file Drav saved (every prompt, reply, thought, tool call and result).\n"
      "transcript.md \u2014 the same, readable, in order.\n"
      "usage.csv \u2014 one row per turn: model, why it was chosen, tokens, context used, tool calls, time.\n"
      "meta.json \u2014 Drav version, OS, server, plan, and the conversation id.\n"
      "evicted/ \u2014 full tool outputs Drav kept aside when they were large.\n"
      "Options you ticked are listed at the end of this file (masking, path replacement) with counts.\n"
      "Before sharing, read it: command output and file contents are included as they were, so a key or\n"
      "password that appeared on screen is in here too. Delete what you would not paste in an email.\n"
      "If Drav went in circles or forgot something, this folder is what shows us where \u2014 send it to\n"
      "support@drav.dev with one line about what you expected.\n";
  out += fmt::format("Made by Drav {}.\n", version());
  if (!left_out.empty()) {
    out += "\nLeft out because the bundle would have grown past 50 MB:\n";
    for (const std::string& l : left_out) out += "  " + l + "\n";
  }
  out += fmt::format(
      "\nOptions you ticked: mask secret-looking strings = {} ({} replaced); replace absolute paths and your home "
      "folder = {} ({} replaced).\n",
      r.mask_secrets ? "ON" : "off", r.masked, r.replace_paths ? "ON" : "off", r.replaced);
  return out;
}

// The journal read without changing it: lines that do not read are skipped.
std::optional<std::vector<relay::JournalLine>> read_journal_records(const fs::path& path) {
  // None means the file could not be read; a readable file without one usable record gives an
  // empty list. The caller treats both as having no journal.
  auto bytes = core::read_whole_file(path);
  if (!bytes) return std::nullopt;
  std::vector<relay::JournalLine> records;
  std::string_view rest(*bytes);
  while (!rest.empty()) {
    // Without a line feed nl is npos: substr then takes the whole rest and the next statement
    // empties it, so an unterminated last line is still parsed and the loop ends.
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (core::trim(line).empty() || !core::is_valid_utf8(line)) continue;
    auto parsed = relay::parse_journal_line(line);
    if (parsed.kind == relay::LineParseKind::Record && parsed.record) records.push_back(std::move(*parsed.record));
  }
  return records;
}

std::string_view io_description(const Error& e) { return io_kind_description(e.kind); }

}  // namespace

// Returns a copy made under the lock, so no reference to the shared slot outlives it.
std::optional<std::string> cached_plan_name() {
  std::lock_guard lock(plan_mutex());
  return plan_slot();
}

void set_cached_plan_name(std::optional<std::string> plan) {
  std::lock_guard lock(plan_mutex());
  plan_slot() = std::move(plan);
}

// Writes one row per assistant item that carries usage; the others are skipped. The turn number
// counts the user messages seen so far, so two such replies after the same prompt share a number.
std::string write_usage_csv(const agent::SavedConversation& c) {
  std::string out =
      "turn,ended_at,model,route_reason,legs,tool_calls,prompt_tokens,completion_tokens,cached_tokens,"
      "context_used_pct,budget_capped,ttft_ms,total_ms,commands_executed,files_changed\n";
  std::uint64_t users = 0;
  for (const auto& item : c.items) {
    if (item.is_user()) ++users;
    const auto* a = item.as<agent::chat::Assistant>();
    if (!a || !a->usage) continue;
    const agent::UsageView& u = *a->usage;
    // A reply ahead of the first user message counts as turn 1, not 0. Only the model and the
    // route reason are free text and need csv_cell.
    out += fmt::format("{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}\n", users == 0 ? 1 : users,
                       format_utc_timestamp(u.ended_at_epoch), csv_cell(u.model), csv_cell(u.route_reason), u.legs,
                       u.tool_calls, u.prompt_tokens, u.completion_tokens, u.cached_tokens,
                       agent::format_fixed(u.context_used_pct, 1), u.budget_capped ? "true" : "false",
                       u.time_to_first_token_ms, u.total_ms, u.commands_executed, u.files_changed);
  }
  return out;
}

// The name and arguments come from the caller, which looks them up by call id for tool results; a
// null pointer leaves the key out. Role and content are written even when empty.
std::string wire_message_line(const relay::WireMessage& m, const std::string* call_name,
                              const std::string* call_arguments) {
  json::Value v = json::Value::object();
  v["role"] = m.role;
  v["content"] = m.content;
  if (m.tool_call_id) v["tool_call_id"] = *m.tool_call_id;
  if (!m.tool_calls.empty()) {
    json::Value calls = json::Value::array();
    for (const auto& c : m.tool_calls) calls.push_back({{"id", c.id}, {"name", c.name}, {"arguments", c.arguments}});
    v["tool_calls"] = std::move(calls);
  }
  if (!m.images.empty()) {
    json::Value images = json::Value::array();
    for (const auto& i : m.images) images.push_back({{"media_type", i.media_type}, {"data_b64", i.data_b64}});
    v["images"] = std::move(images);
  }
  if (!m.files.empty()) {
    json::Value files = json::Value::array();
    for (const auto& f : m.files)
      files.push_back({{"media_type", f.media_type}, {"data_b64", f.data_b64}, {"name", f.name}});
    v["files"] = std::move(files);
  }
  // Only these two outcomes are spelled out; for others the key is absent. The same goes for the
  // source below.
  if (m.outcome == relay::ToolOutcome::Failed) v["outcome"] = "failed";
  else if (m.outcome == relay::ToolOutcome::Denied) v["outcome"] = "denied";
  if (m.source == relay::MsgSource::HarnessProjection) v["source"] = "harness_projection";
  if (call_name) v["name"] = *call_name;
  if (call_arguments) v["arguments"] = *call_arguments;
  return json::write_value_text(v);
}

// Gives one group per user message, in order, so a group's index matches its turn. User, calls A
// and B, user, call C yields {A, B} and {C}; a turn without calls yields an empty group, which
// keeps later indexes aligned. With no user message the result is empty.
TurnToolCalls tool_calls_by_turn(const std::vector<relay::JournalLine>& records) {
  TurnToolCalls out;
  std::vector<std::pair<std::string, std::string>> group;
  bool seen_user = false;
  for (const auto& r : records) {
    if (std::holds_alternative<relay::se::UserMessage>(r.event)) {
      // A group is closed when the next user message arrives. At the first one nothing is pushed,
      // so calls recorded before it stay in the group and count towards the first turn.
      if (seen_user) out.push_back(std::exchange(group, {}));
      seen_user = true;
    } else if (const auto* a = std::get_if<relay::se::AssistantMessage>(&r.event)) {
      for (const auto& c : a->calls) group.emplace_back(c.name, c.arguments);
    }
  }
  // The last turn has no following user message to close it.
  if (seen_user) out.push_back(std::move(group));
  return out;
}

std::optional<std::string> debug_log_tail(const std::string& path, std::size_t lines) {
  constexpr std::uint64_t kWindow = 16ULL << 20;
  constexpr std::size_t kChunk = 1 << 16;
  // O_NONBLOCK keeps the open from hanging on a FIFO with no writer; the regular-file check below
  // then turns such a path away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  // Declared right after the open so that each early return below closes the descriptor.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The size is taken once: lines appended while reading are ignored, and a file that shrinks
  // makes pread return 0, which ends in none.
  const std::uint64_t size = std::uint64_t(st.st_size);
  // Backwards in chunks until one more line feed than lines are kept, the start, or the window.
  std::string window;
  std::uint64_t start = size;
  std::size_t feeds = 0;
  bool enough = false;
  while (start > 0 && size - start < kWindow && !enough) {
    // Bounded by the chunk, by the bytes left before start, and by what remains of the window, so
    // start can't drop below zero and no more than 16 MiB is read.
    const std::size_t n = std::size_t(std::min<std::uint64_t>({kChunk, start, kWindow - (size - start)}));
    std::string piece(n, '\0');
    std::size_t got = 0;
    // pread may return fewer bytes than asked, so the piece is filled in a loop.
    while (got < n) {
      const ssize_t r = ::pread(fd, piece.data() + got, n - got, off_t(start - n + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return std::nullopt;
      got += std::size_t(r);
    }
    // One feed more than lines is sought because a log usually ends in a feed. With lines = 2 and
    // "a\nb\nc\nd\n", the third feed from the end is at offset 3, so the window is "\nc\nd\n" and
    // start is 3. Below, the text up to that feed is dropped, leaving c and d.
    for (std::size_t i = n; i-- > 0;) {
      if (piece[i] == '\n' && ++feeds > lines) {
        piece.erase(0, i);  // keep from that line feed on
        start -= n - i;
        enough = true;
        break;
      }
    }
    if (!enough) start -= n;
    // Pieces are read from the end towards the start, so each goes in front of the earlier ones.
    window.insert(0, piece);
  }
  std::string_view text(window);
  if (start > 0) {
    // A window cut inside a line: its partial first line goes.
    const std::size_t nl = text.find('\n');
    // With no line feed in the window, the cut may have fallen inside a UTF-8 character. Dropping
    // the leading continuation bytes (10xxxxxx) keeps that from failing the validity check below.
    if (nl != std::string_view::npos) text.remove_prefix(nl + 1);
    else
      while (!text.empty() && (static_cast<unsigned char>(text.front()) & 0xC0) == 0x80) text.remove_prefix(1);
  }
  if (!core::is_valid_utf8(text)) return std::nullopt;
  std::vector<std::string_view> all;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (nl == std::string_view::npos) {
      all.push_back(line);
      break;
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    all.push_back(line);
    text.remove_prefix(nl + 1);
  }
  // A file without a final line feed leaves one line too many: for "a\nb\nc\nd" and lines = 2 the
  // window holds b, c and d, and this skips b.
  const std::size_t from = all.size() > lines ? all.size() - lines : 0;
  std::string out;
  for (std::size_t i = from; i < all.size(); ++i) {
    if (i > from) out += '\n';
    out.append(all[i]);
  }
  return out;
}

// The id is used to find the evicted folder and the journal, so it must be the one the
// conversation was stored under. Failure comes from parsing the saved bytes or from writing the
// redacted record.
Result<ExportBundle> build_export_bundle(std::string_view saved_bytes, std::string_view id,
                                         bool mask_secrets, bool replace_paths,
                                         std::uint64_t exported_at) {
  // 1. The saved record.
  auto parsed = agent::read_saved_conversation_bytes(saved_bytes);
  if (!parsed) return fail(parsed.error().text());
  agent::SavedConversation convo = std::move(*parsed);
  // 2–3. The context, and the saved file as it goes out.
  ExportRedaction r = current_user_name(mask_secrets, replace_paths);
  std::string conversation_json;
  if (mask_secrets || replace_paths) {
    // Redacts the record in place, before the transcript, usage table and metadata are derived
    // from it. Moving this later would let the original text into them.
    redact_conversation(r, convo);
    auto written = agent::write_saved_conversation(convo);
    if (!written) return std::unexpected(written.error());
    conversation_json = std::move(*written);
  } else {
    // With no option ticked the saved bytes go out untouched, not parsed and written again, so the
    // entry is byte for byte the saved file.
    conversation_json = std::string(saved_bytes);
  }

  // 4. Kept-aside tool outputs, smallest first within the budget.
  ExportEntries evicted;
  std::vector<std::string> left_out;
  {
    std::error_code ec;
    fs::directory_iterator listing(relay::evicted_dir_for_session(id), ec);
    // A folder that can't be listed, for instance because nothing was set aside, simply adds no
    // entries.
    if (!ec) {
      std::vector<settings::FolderFile> files = settings::list_folder_files(std::move(listing));
      std::sort(files.begin(), files.end(), settings::file_size_then_name);
      std::uint64_t total = 0;
      for (const auto& f : files) {
        // Sizes of 10, 20 and 30 MiB against the 50 MiB budget: the first two bring the total to
        // 30, and the third would make 60, so it is named in the guide instead. Sizes are those
        // from the listing, before replacement.
        if (total + f.size > kEvictedBudget) {
          left_out.push_back(fmt::format("evicted/{} ({})", f.name, export_size_text(f.size)));
          continue;
        }
        auto text = core::read_utf8_file(f.path);
        if (!text) {
          left_out.push_back(fmt::format("evicted/{} (unreadable: {})", f.name, io_description(text.error())));
          continue;
        }
        evicted["evicted/" + f.name] = replace_home_paths(r, *text);
        // Counted only after a successful read, so an unreadable file uses up no budget.
        total += f.size;
      }
    }
  }

  // 5. The journal's messages and per-turn calls.
  std::optional<std::string> wire;
  std::optional<TurnToolCalls> calls;
  {
    // Adding ".json" first gives replace_extension something to replace. For the id "a.b" the
    // result is "a.b.events.jsonl"; without it the ".b" would be taken for the extension and lost.
    const fs::path journal = (settings::account_conversations_dir() / (std::string(id) + ".json")).replace_extension("events.jsonl");
    auto records = read_journal_records(journal);
    if (records && !records->empty()) {
      calls = tool_calls_by_turn(*records);
      // Maps call ids to name and arguments, so a tool result's line can show the call it answers.
      // If an id repeats, the last call wins.
      std::unordered_map<std::string, std::pair<std::string, std::string>> table;
      for (const auto& rec : *records)
        if (const auto* a = std::get_if<relay::se::AssistantMessage>(&rec.event))
          for (const auto& c : a->calls) table[c.call_id] = {c.name, c.arguments};
      std::string lines;
      for (const relay::WireMessage& m : relay::journal_to_messages(*records)) {
        // Points into the table, which is not changed after it is filled, so the pointer stays
        // valid for this message.
        const std::pair<std::string, std::string>* call = nullptr;
        if (m.role == "tool" && m.tool_call_id && !table.empty()) {
          auto it = table.find(*m.tool_call_id);
          if (it != table.end()) call = &it->second;
        }
        // Replacement works on the finished JSON line, and the line feed is added afterwards to
        // keep one message per line.
        lines += replace_home_paths(r, wire_message_line(m, call ? &call->first : nullptr, call ? &call->second : nullptr));
        lines += '\n';
      }
      // Set only when the journal had records; otherwise wire.jsonl is left out and the transcript
      // gets no per-turn calls.
      wire = std::move(lines);
    }
  }

  ExportBundle bundle;
  bundle.item_count = convo.items.size();
  auto& e = bundle.entries;
  e["conversation.json"] = std::move(conversation_json);
  e["transcript.md"] = render_transcript_markdown(convo, id, exported_at, calls);
  e["usage.csv"] = write_usage_csv(convo);
  e["meta.json"] = meta_json(convo, id, mask_secrets, replace_paths, exported_at, bundle.item_count);
  if (wire) e["wire.jsonl"] = std::move(*wire);
  for (auto& [name, text] : evicted) e[name] = std::move(text);

  // 12. The debug log's tail.
  if (const char* log = std::getenv("DRAV_DEBUG_LOG")) {
    const std::string path(core::trim(log));
    if (!path.empty())
      if (auto tail = debug_log_tail(path)) e["debug-log-tail.txt"] = replace_home_paths(r, *tail);
  }

  // Listing order was by size; sorting the text makes the guide's list alphabetical.
  std::sort(left_out.begin(), left_out.end());
  // Built after the last replace_home_paths call, because it prints the totals held in r.
  e["README.txt"] = readme_text(exported_at, left_out, r);
  // Runs on the complete map, guide included, so an entry added after this line would miss it.
  insert_secret_placeholders(e);
  return bundle;
}

}  // namespace drav::app
