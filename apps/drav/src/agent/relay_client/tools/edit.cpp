/*
 * Replaces a piece of text in an existing file and answers with a one-line result or a refusal the
 * model can act on. edit_file_tool reads the file, works out the whole new content in memory, gets
 * the edit approved and only then writes. A harness flag picks the matcher: the tolerant one works
 * on text with LF breaks and falls back to comparing trimmed lines, the plain one compares the
 * bytes as they are. The file is checked for outside changes before matching and again after
 * approval, because the content in hand is the one read at the start. After the write the journal
 * takes note of the file's new state.
 */
#include "agent/relay_client/tools/edit.h"

#include <cstring>
#include <functional>
#include <set>

#include "agent/harness/flags.h"
#include "agent/harness/text_helpers.h"
#include "agent/relay_client/guards/tool_path.h"
#include "agent/relay_client/tools/fs.h"
#include "agent/relay_client/tools/edit_preview.h"
#include "agent/relay_client/tools/file_change_tools.h"
#include "agent/relay_client/tools/local_tools.h"
#include "agent/relay_client/tools/ssh_runner.h"
#include "agent/relay_client/tools/stale_check.h"
#include "drav/core/file_read.h"
#include "drav/core/sha256.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::relay {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Goes left to right and continues behind each hit, so hits do not overlap and inserted text is
// not searched again: "aa" to "b" in "aaa" gives "ba". The searched text must not be empty, or it
// would be found at the same spot without end.
std::string replace_all_of(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t hit = text.find(from, at);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(at, hit - at));
    out.append(to);
    at = hit + from.size();
  }
  out.append(text.substr(at));
  return out;
}

std::string not_found(std::string_view path) {
  return "<error: old_string was not found in \"" + shown_path(path) + "\">";
}

std::string matched_times(std::size_t n, std::string_view path) {
  return "<error: old_string matched " + std::to_string(n) + " times in \"" + shown_path(path) +
         "\"; provide a more specific old_string or set replace_all to true>";
}

// Pieces between "\n"; a final "\n" gives a final empty piece.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(at));
      return out;
    }
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
}

// Trimming with an ASCII fast path; a non-ASCII byte at either end goes to the Unicode trim.
std::string_view fast_trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  if (!s.empty() && (static_cast<unsigned char>(s.front()) >= 0x80 || static_cast<unsigned char>(s.back()) >= 0x80))
    return core::trim(s);
  return s;
}

// The trimmed line is a tail of the line, so the difference in size is the length of the
// indentation: "    x" is 5 long, 1 after trimming, which leaves the first 4.
std::string_view leading_space(std::string_view line) {
  return line.substr(0, line.size() - core::trim_start(line).size());
}

// How many words of `wanted` the line holds, as shared_word_count of the two word sets, without
// building the line's set.
std::size_t words_shared(const std::set<std::string, std::less<>>& wanted, std::vector<char>& seen,
                         std::string_view line) {
  // The marks are reused from line to line and have to be cleared first. There must be one for
  // each wanted word, since a word's position in the ordered set is its index here.
  std::fill(seen.begin(), seen.end(), 0);
  std::size_t count = 0;
  auto check = [&](std::string_view word) {
    const auto it = wanted.find(word);
    if (it == wanted.end()) return;
    char& mark = seen[static_cast<std::size_t>(std::distance(wanted.begin(), it))];
    // A word counts once however often the line repeats it: for the wanted words bar and foo, "foo
    // foo baz" scores 1.
    if (!mark) ++count;
    mark = 1;
  };
  std::size_t i = 0, run = std::string_view::npos;
  while (i < line.size()) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    bool word;
    std::size_t len = 1;
    if (c < 0x80) {
      word = c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    } else {
      const auto d = core::decode_utf8_char(line, i);
      // Bytes that do not decode end the word and are stepped over at least one at a time, so the
      // loop moves on even on broken text.
      len = d.length ? d.length : 1;
      word = d.valid && core::is_alphanumeric(d.code_point);
    }
    if (word && run == std::string_view::npos) run = i;
    if (!word && run != std::string_view::npos) {
      check(line.substr(run, i - run));
      run = std::string_view::npos;
    }
    i += len;
  }
  // A word that reaches the end of the line has no character after it to close it, so it is
  // checked here.
  if (run != std::string_view::npos) check(line.substr(run));
  return count;
}

// Second try after no exact hit: looks for a run of file lines equal to the old lines once both
// are trimmed. Exactly one such run is replaced. Several are refused, and replace_all does not
// reach this method, so it changes nothing about that. With none, the refusal names the closest
// line if one is close enough. All texts must already have LF breaks.
EditMatch line_fallback(std::string_view t, std::string_view o, std::string_view n, std::string_view path) {
  std::vector<std::string_view> old_lines = split_lines(o);
  // "x\n" splits into "x" and an empty piece. The empty piece is only the end of the last line and
  // would otherwise demand a blank line in the file.
  if (o.ends_with('\n')) old_lines.pop_back();
  const std::vector<std::string_view> file_lines = split_lines(t);
  std::size_t k = 0;
  while (k < old_lines.size() && core::trim(old_lines[k]).empty()) ++k;
  // Old text of nothing but blank lines would match blank lines anywhere, so it counts as not
  // found. Otherwise k is the first line with content, which later supplies the indentation and
  // the words for the closest line.
  if (k == old_lines.size()) return {std::nullopt, not_found(path)};

  std::vector<std::size_t> windows;
  if (file_lines.size() >= old_lines.size()) {
    // Trim and hash every line once; a window is compared by hash before by text.
    std::vector<std::string_view> ft(file_lines.size()), ot(old_lines.size());
    std::vector<std::size_t> fh(file_lines.size()), oh(old_lines.size());
    const std::hash<std::string_view> h;
    for (std::size_t i = 0; i < file_lines.size(); ++i) fh[i] = h(ft[i] = fast_trim(file_lines[i]));
    for (std::size_t i = 0; i < old_lines.size(); ++i) oh[i] = h(ot[i] = fast_trim(old_lines[i]));
    for (std::size_t s = 0; s + old_lines.size() <= file_lines.size(); ++s) {
      bool same = true;
      // Equal hashes do not prove equal lines, so the text is still compared. Windows may overlap:
      // old lines "a", "a" in a file of three "a" lines match at 0 and at 1, which makes the place
      // ambiguous.
      for (std::size_t i = 0; i < old_lines.size() && same; ++i) same = fh[s + i] == oh[i] && ft[s + i] == ot[i];
      if (same) windows.push_back(s);
    }
  }
  if (windows.size() == 1) {
    const std::size_t s = windows[0];
    // The same line k is taken from both sides: its indentation as the model wrote it and as the
    // file has it. The new lines are shifted from the one to the other, so a snippet sent without
    // its outer indentation still lands at the right depth.
    std::vector<std::string> new_lines =
        reindent_lines(n, leading_space(old_lines[k]), leading_space(file_lines[s + k]));
    // The old text's final empty piece was dropped above, so the new text's has to go too.
    // Replacing "x\n" by "y\n" would otherwise leave an extra blank line.
    if (o.ends_with('\n') && n.ends_with('\n')) new_lines.pop_back();
    std::string out;
    bool first = true;
    auto add = [&](std::string_view line) {
      if (!first) out += '\n';
      out.append(line);
      first = false;
    };
    // Lines outside the window are copied untouched, with their own white space. Joining with
    // breaks between the pieces also restores a final newline, because split_lines gave an empty
    // last piece for it.
    for (std::size_t i = 0; i < s; ++i) add(file_lines[i]);
    for (const auto& line : new_lines) add(line);
    for (std::size_t i = s + old_lines.size(); i < file_lines.size(); ++i) add(file_lines[i]);
    return {std::move(out), {}};
  }
  if (windows.size() > 1)
    return {std::nullopt, "<error: old_string was not found exactly in \"" + shown_path(path) + "\", and it matches " +
                              std::to_string(windows.size()) +
                              " places once whitespace is ignored; include more of the surrounding lines so it "
                              "names one>"};
  const auto wanted = word_set(old_lines[k]);
  std::vector<char> seen(wanted.size());
  std::size_t best = 0, best_line = 0;
  for (std::size_t i = 0; i < file_lines.size() && !wanted.empty(); ++i) {
    const std::size_t score = words_shared(wanted, seen, file_lines[i]);
    // Only a higher score replaces the best, so among equal lines the first one in the file is
    // named.
    if (score > best) {
      best = score;
      best_line = i;
    }
  }
  // At least half of the wanted words must be on the line: of 5 words 3 are needed, of 4 words 2.
  // Below that a hint would more likely mislead. The line number shown counts from 1.
  if (best >= 1 && 2 * best >= wanted.size())
    return {std::nullopt, "<error: old_string was not found in \"" + shown_path(path) + "\". The closest line is " +
                              std::to_string(best_line + 1) + ": `" + std::string(core::trim(file_lines[best_line])) +
                              "` \xE2\x80\x94 read that part of the file again and copy old_string from it exactly.>"};
  return {std::nullopt, not_found(path)};
}

// The system's own wording is used when there is an error number, the message carried by the error
// otherwise.
std::string system_error_text(const Error& e) {
  if (e.os_code != 0) return std::strerror(e.os_code);
  return e.message;
}

// Brings content held in memory to the same short form as FileVersion::hash64, so that a remote
// write can be compared with what was sent.
std::uint64_t hash64_of(std::string_view bytes) {
  const auto d = core::sha256(bytes);
  return hash64_of_digest(d.data());
}

void settle(std::uint8_t& outcome, const ToolRunState& state, std::uint8_t value) {
  end_tool_card(outcome, state.sender, value);
}

}  // namespace

// Finds the file's BOM and its main line break, and gives the text without either peculiarity.
// restore_text_style is the way back.
StyledText detect_text_style(std::string_view text) {
  StyledText out;
  if (text.size() >= 3 && text.starts_with(kBom)) {
    out.style.has_bom = true;
    text.remove_prefix(3);
  }
  std::size_t crlf = 0, cr = 0, lf = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++crlf;
        // The "\n" of a pair is skipped so that it is not counted as a lone LF as well.
        ++i;
      } else {
        ++cr;
      }
    } else if (text[i] == '\n') {
      ++lf;
    }
  }
  // CRLF needs more hits than LF, and a tie goes to LF: 3 CRLF and 1 LF give CRLF, 2 and 2 give
  // LF. Only one style is kept, so a file with mixed breaks is written back with the winning one
  // throughout.
  if (crlf > lf && crlf >= cr) out.style.line_ending = LineEnding::Crlf;
  else if (cr > lf && cr > crlf) out.style.line_ending = LineEnding::Cr;
  // Pairs go first. With lone "\r" replaced first, "a\r\nb" would become "a\n\nb" and gain a line.
  out.text = replace_all_of(replace_all_of(text, "\r\n", "\n"), "\r", "\n");
  return out;
}

std::string normalize_newlines(std::string_view text) {
  if (text.size() >= 3 && text.starts_with(kBom)) text.remove_prefix(3);
  return replace_all_of(replace_all_of(text, "\r\n", "\n"), "\r", "\n");
}

// Expects text with LF breaks only; a "\r\n" already in it would come out as "\r\r\n" in the CRLF
// style. The BOM is put in last, in front of the converted text.
std::string restore_text_style(const TextStyle& style, std::string_view text) {
  std::string out = style.line_ending == LineEnding::Crlf ? replace_all_of(text, "\n", "\r\n")
                    : style.line_ending == LineEnding::Cr ? replace_all_of(text, "\n", "\r")
                                                          : std::string(text);
  if (style.has_bom) out.insert(0, kBom);
  return out;
}

// Gives the length and the hash as 16 hex digits, padded with zeros: length 12 and hash 255 make "
// @v12:00000000000000ff". The buffer holds those 16 digits and the closing zero byte.
std::string version_label(const std::optional<FileVersion>& v) {
  if (!v) return " @vnew";
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(v->hash64));
  return " @v" + std::to_string(v->len) + ":" + hex;
}

// Matches with BOM and break style taken out of all three texts, so an old_string with LF fits a
// CRLF file. Exact hits win; line_fallback runs only when there are none.
EditMatch tolerant_edit(std::string_view content, std::string_view old_string, std::string_view new_string,
                        bool replace_all, std::string_view path) {
  const StyledText t = detect_text_style(content);
  const std::string o = normalize_newlines(old_string);
  const std::string n = normalize_newlines(new_string);
  const std::size_t count = count_occurrences(t.text, o);
  EditMatch m;
  if (count == 1) {
    const std::size_t at = t.text.find(o);
    m.content = t.text.substr(0, at) + n + t.text.substr(at + o.size());
  } else if (count > 1) {
    if (!replace_all) return {std::nullopt, matched_times(count, path)};
    m.content = replace_all_of(t.text, o, n);
  } else {
    m = line_fallback(t.text, o, n, path);
    if (!m.content) return m;
  }
  // Runs for exact and fallback edits alike, so the inserted lines take the file's break style
  // too. A refusal has left before this, as it has no content to convert.
  m.content = restore_text_style(t.style, *m.content);
  return m;
}

// Compares bytes without any normalizing: "a\nb" is not found in a file that holds "a\r\nb". More
// than one hit is refused unless replace_all is set.
EditMatch plain_edit(std::string_view content, std::string_view old_string, std::string_view new_string,
                     bool replace_all, std::string_view path) {
  const std::size_t count = count_occurrences(content, old_string);
  if (count == 0) return {std::nullopt, not_found(path)};
  if (count > 1 && !replace_all) return {std::nullopt, matched_times(count, path)};
  if (count > 1) return {replace_all_of(content, old_string, new_string), {}};
  const std::size_t at = content.find(old_string);
  return {std::string(content.substr(0, at)) + std::string(new_string) +
              std::string(content.substr(at + old_string.size())),
          {}};
}

std::string edit_file_tool(std::string_view call_id, const ToolArgs& args, ToolRunState& state,
                           const ToolCallSite& site, std::uint8_t& outcome) {
  ToolCallContext& env = state.ctx;
  const std::string path = text_arg(args, "path");
  const std::string old_string = text_arg(args, "old_string");
  const std::string new_string = text_arg(args, "new_string");
  const bool replace_all = flag_arg(args, "replace_all");
  const bool tools = harness_flag(env.harness).tools;
  const bool remote = env.remote.has_value();
  const std::filesystem::path resolved = resolve_tool_path(path, env.cwd);
  open_tool_card(state.sender, "Edit", path);
  // Each way out below goes through finish or fail, so the card opened above is closed exactly
  // once. finish keeps the outcome as it stands, fail sets a given one.
  auto finish = [&](std::string text) {
    settle(outcome, state, outcome);
    return text;
  };
  auto fail = [&](std::uint8_t value, std::string text) {
    // The card shows why a refused edit failed; a denial already has its row.
    if (value == kOutcomeFailed) agent::post_event(state.sender, agent::event::ToolOutput{text});
    settle(outcome, state, value);
    return text;
  };

  std::optional<std::string> content;
  std::string read_error;
  if (remote) {
    // The "--" keeps a path that begins with a dash from being read as an option, and the quoting
    // keeps the remote shell from splitting it. The path goes out as sent; the locally resolved
    // one is used only for local files.
    std::string answer = run_ssh_command(*env.remote, "cat -- " + shell_single_quote(path) + " 2>/dev/null", std::nullopt);
    if (answer.size() >= 4 && answer.starts_with("<ssh")) read_error = "ssh read failed";
    else content = std::move(answer);
  } else if (auto r = core::read_utf8_file(resolved)) {
    content = std::move(*r);
  } else {
    read_error = system_error_text(r.error());
  }
  const std::optional<TargetKey> key = tool_target_key(args, env);
  if (!content) return finish("<error reading " + shown_path(path) + ": " + read_error + ">");
  if (old_string.empty()) return finish("<error: old_string must not be empty>");

  if (remote) {
    // A host that cannot be asked is refused too: ssh's own complaint may be what was read.
    const FileStat st = stat_file_for_tool(path, env);
    // Sizes must agree before anything is written back. If 4000 bytes arrived of a file the host
    // reports as 10000, writing the edited text would lose the other 6000.
    if (!st.version() || st.version()->len != content->size())
      return fail(kOutcomeFailed, "<error: " + shown_path(path) + " could not be read whole \xE2\x80\x94 the remote read returned " +
                                      std::to_string(content->size()) +
                                      " bytes of a file the host reports differently, so editing it would truncate "
                                      "what is there. Read it in windows with read_file, or edit it on the host.>");
  }
  SessionJournal* ledger = state.journal ? &state.journal->journal : nullptr;
  const StaleCheck first = check_file_unchanged(ledger, key, path, env, false);
  if (auto* refused = std::get_if<stale::Error>(&first)) return fail(kOutcomeFailed, refused->text);

  EditMatch m = tools ? tolerant_edit(*content, old_string, new_string, replace_all, path)
                      : plain_edit(*content, old_string, new_string, replace_all, path);
  if (!m.content) return finish(std::move(m.refusal));
  const std::string& updated = *m.content;

  // The preview is built only when the user really has to be asked; an edit already granted skips
  // that work.
  if (!edit_granted(state, call_id)) {
    auto preview = std::make_shared<EditPreview>(build_edit_preview(path, std::string_view(*content), updated));
    if (!ask_edit(state, site, path, std::move(preview))) return fail(kOutcomeDenied, "<the user denied this edit>");
  }

  // The user may take a while to answer, and the file can change meanwhile. The new content was
  // made from the earlier read, so writing it without this second check could wipe out that
  // change.
  const StaleCheck again = check_file_unchanged(ledger, key, path, env, true);
  if (auto* refused = std::get_if<stale::Error>(&again)) return fail(kOutcomeFailed, refused->text);
  const auto* base = std::get_if<FileVersion>(&again);
  const std::string label = version_label(base ? std::optional<FileVersion>(*base) : std::nullopt);

  if (remote) {
    const std::string answer = run_ssh_command(*env.remote, "cat > " + shell_single_quote(path), updated);
    const FileStat st = stat_file_for_tool(path, env);
    const FileVersion* v = st.version();
    // The answer of the remote shell alone proves little, so the file is looked up again. Its
    // length must match, and its hash too unless that is 0, in which case the length decides
    // alone.
    const bool confirmed = !answer.starts_with("<ssh") && v && v->len == updated.size() &&
                           (v->hash64 == 0 || v->hash64 == hash64_of(updated));
    if (!confirmed)
      return fail(kOutcomeFailed, "<error writing " + shown_path(path) + ": the remote write could not be confirmed>");
  } else if (auto w = write_file_atomic(resolved, updated); !w) {
    // Both regimes write through the safe writer, so a failure leaves the old file whole.
    return finish("<error writing " + shown_path(path) + ": " + system_error_text(w.error()) + ">");
  }

  const LineDiffCounts counts = line_diff_counts(*content, updated);
  tally_edit_diff(state, path, *content, updated);
  // Has to come after the write, since it is the written file that is to be noted as the state
  // known to the agent.
  observe_file_after_access(ledger, key, path, env, call_id);
  const std::string note = syntax_check_note(env, false, path, {EarlierContent::Kind::Text, *content}, updated);
  return finish("<edited " + path + ": +" + std::to_string(counts.added) + " -" + std::to_string(counts.removed) +
                " lines>" + label + note);
}

void add_edit_tool(ToolDispatcher& tools) {
  tools["edit_file"] = [](ToolCall& call) {
    return edit_file_tool(call.id, call.args, call.state, call.site, call.outcome);
  };
}

}  // namespace drav::relay
